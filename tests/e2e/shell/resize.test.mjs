// The panel frame's resize grip in the real shell under Xvfb + openbox: a real mouse drag from the
// grip grows a signed-in panel within the sizes it gave the window manager.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { signInScript } from "./pages.mjs";
import { startShell, waitFor } from "./rig.mjs";
import { shellWindow, sizeHints, windowInfo, x } from "./x11.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let stack;
let shell;
/** The X window of `create`, once found. */
let createWindow;

const xdotool = (...args) => x(shell.session.env, "xdotool", ...args.map(String));

// Records the grip's pointer-downs, so a drag moves only once the page has seen its press.
const watchGrip = `
  if (window.__gripPresses === undefined) {
    document.querySelector(".resize-grip").addEventListener("pointerdown", () => { window.__gripPresses += 1; });
  }
  window.__gripPresses = 0;
  return true;`;

/**
 * Presses the left button on the grip at (x0, y0), waits until the page has seen the press (a
 * freshly shown page can take a while to take input under Xvfb), moves by (dx, dy) in small
 * steps, releases.
 */
async function dragGrip(x0, y0, dx, dy) {
  await shell.evalIn("create", watchGrip);
  await xdotool("mousemove", x0, y0);
  await xdotool("mousedown", 1);
  try {
    await waitFor(() => shell.evalIn("create", "return window.__gripPresses"), (n) => n === 1, { what: "the page to see the press on its grip" });
    // The shell hands the drag to the window manager right after the page's request.
    await sleep(200);
    const steps = 20;
    for (let step = 1; step <= steps; step += 1) {
      await xdotool("mousemove", Math.max(0, Math.round(x0 + (dx * step) / steps)), Math.max(0, Math.round(y0 + (dy * step) / steps)));
      await sleep(40);
    }
  } finally {
    await xdotool("mouseup", 1);
  }
}

const has = (selector) => `return document.querySelector(${JSON.stringify(selector)}) !== null;`;

// The grip's centre in the page's own pixels (the rig's screen has scale 1).
const gripCentre = `
  const box = document.querySelector(".resize-grip").getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`;

before(async () => {
  // The test build bakes these addresses into its pages.
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  shell = await startShell();
  for (const label of ["main", "create"]) await shell.waitForPage(label);
});

after(async () => {
  await shell?.stop();
  await stack?.close();
});

describe("the panel's resize grip", () => {
  it("a mouse drag from the grip grows the signed-in create panel within its min and max sizes", async () => {
    const env = shell.session.env;
    // Found by its title before sign-in retitles every window after the operator.
    createWindow = shellWindow(env, "create");
    const id = await createWindow;
    await waitFor(() => shell.evalIn("main", has("main.login input.credential-input")), Boolean, { what: "the sign-in form" });
    await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
    await waitFor(() => shell.evalIn("create", has(".create-flow")), Boolean, {
      what: "the new-delivery content",
    });
    await shell.evalIn("main", "await window.__drovikaShell.invoke('show_create', {}); return true;");
    await waitFor(() => windowInfo(env, id), (info) => info.mapped, { what: "create mapped" });
    await sleep(300);

    const start = await windowInfo(env, id);
    const hints = await sizeHints(env, id);
    assert.deepEqual(hints.min, { width: 420, height: 360 }, "the panel's minimum size");
    assert.ok(hints.max, "and a maximum");
    const grip = await shell.evalIn("create", gripCentre);
    const dx = Math.min(120, hints.max.width - start.width);
    const dy = Math.min(90, hints.max.height - start.height);
    assert.ok(dx > 20 && dy > 20, `room to grow: ${JSON.stringify({ start, hints })}`);

    await dragGrip(start.x + Math.round(grip.x), start.y + Math.round(grip.y), dx, dy);
    const grown = await waitFor(
      () => windowInfo(env, id),
      (info) => info.width === start.width + dx && info.height === start.height + dy,
      { what: `create to grow from ${start.width}x${start.height}` },
    );
    assert.deepEqual({ x: grown.x, y: grown.y }, { x: start.x, y: start.y }, "the top-left corner stays put");
    assert.ok(grown.width <= hints.max.width && grown.height <= hints.max.height, "within the maximum size");
    const reported = await waitFor(() => shell.window("create"), (w) => w.inner.width === grown.width, { what: "the shell to see the new size" });
    assert.deepEqual(reported.inner, { width: grown.width, height: grown.height });
  });

  it("a drag from the grip far towards the top-left stops at the minimum size", async () => {
    const env = shell.session.env;
    const id = await createWindow;
    const start = await windowInfo(env, id);
    const hints = await sizeHints(env, id);
    // The page lays out at the size the last drag left.
    await waitFor(() => shell.evalIn("create", "return [innerWidth, innerHeight]"), ([w, h]) => w === start.width && h === start.height, {
      what: "the page to take the window's size",
    });
    const grip = await shell.evalIn("create", gripCentre);
    await dragGrip(start.x + Math.round(grip.x), start.y + Math.round(grip.y), -start.width, -start.height);
    const shrunk = await waitFor(
      () => windowInfo(env, id),
      (info) => info.width === hints.min.width && info.height === hints.min.height,
      { what: `create to shrink to ${hints.min.width}x${hints.min.height}` },
    );
    assert.deepEqual({ x: shrunk.x, y: shrunk.y }, { x: start.x, y: start.y }, "the top-left corner stays put");
  });

  it("a resize asked for with no mouse button held is refused and leaves the pointer free", async () => {
    const env = shell.session.env;
    const id = await createWindow;
    const before = await windowInfo(env, id);
    const answer = await shell.evalIn(
      "create",
      `try { await window.__drovikaShell.invoke("plugin:window|start_resize_dragging", { direction: "SouthEast" }); return "ok"; }
       catch (error) { return String(error?.message ?? error); }`,
    );
    assert.match(answer, /no mouse button is held down/);
    // Were the window manager resizing, these moves would grow the window.
    for (const step of [1, 2, 3]) await xdotool("mousemove", before.x + before.width + 40 * step, before.y + before.height + 30 * step);
    await sleep(300);
    assert.deepEqual(await windowInfo(env, id), before);
  });
});
