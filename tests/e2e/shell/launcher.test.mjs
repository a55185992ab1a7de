// The launcher strip and the phone keypad in the real shell under Xvfb, against the stand-in back
// end: real pointer input through xdotool, window states read back from the shell.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { startShell, waitFor } from "./rig.mjs";
import { recordEvents, recordedEvents, signInScript, signOutScript } from "./pages.mjs";
import { activeOrderCount, refusePublicOrders } from "../standin.mjs";
import { clickIn, element, pointIn, screenshotWindow } from "./desk.mjs";
import { x } from "./x11.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const screenshotDir = path.join(repoRoot, "build", "screenshots");
const ACTIVE_COUNT_KEY = "drovika_merchant_desktop_active_count";

let stack;
let shell;

const waitIn = (label, script, what) => waitFor(() => shell.evalIn(label, script), Boolean, { what });
const windowState = (label) => shell.window(label);
const xdotool = (...args) => x(shell.session.env, "xdotool", ...args.map(String));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const pointOf = (selector) => pointIn(shell, "launcher", element(selector));
const clickOn = (selector) => clickIn(shell, "launcher", element(selector));

/** Presses at the point, moves 60 pixels down and right in steps, releases. */
async function pressAndMove(point) {
  await xdotool("mousemove", point.x, point.y, "mousedown", 1);
  await pause(400);
  for (let step = 1; step <= 15; step += 1) {
    await xdotool("mousemove", point.x + step * 4, point.y + step * 4);
    await pause(40);
  }
  await xdotool("mouseup", 1);
  await pause(500);
}

const badge = `return document.querySelector(".bubble-badge")?.textContent ?? null;`;

before(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  shell = await startShell();
  for (const label of ["main", "create", "active", "launcher"]) await shell.waitForPage(label);
  await waitIn("launcher", `return document.querySelector(".launcher .bubble-big") !== null;`, "the launcher's bubbles");
});

after(async () => {
  await shell?.stop();
  await stack?.close();
});

describe("launcher and keypad in the shell", () => {
  it("signed out, the big and middle bubbles bring main forward and open nothing", async () => {
    await shell.evalIn("main", `await window.__drovikaShell.invoke("plugin:window|hide", {}); return true;`);
    await waitFor(() => windowState("main"), (w) => !w.visible, { what: "main hidden" });
    await clickOn(".bubble-big");
    await waitFor(() => windowState("main"), (w) => w.visible, { what: "main brought forward" });
    await shell.evalIn("main", `await window.__drovikaShell.invoke("plugin:window|hide", {}); return true;`);
    await waitFor(() => windowState("main"), (w) => !w.visible, { what: "main hidden again" });
    await clickOn(".bubble-mid");
    await waitFor(() => windowState("main"), (w) => w.visible, { what: "main brought forward by the middle bubble" });
    await pause(500);
    assert.equal((await windowState("create")).visible, false);
    assert.equal((await windowState("active")).visible, false);
    assert.equal(await shell.evalIn("launcher", badge), null);
  });

  it("signed in, the badge counts the active orders and follows the count another window stores", async () => {
    // Waiting public orders would bring the active-orders panel forward over the strip.
    assert.ok((await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main)) > 0);
    const expected = await activeOrderCount(stack.production.url, DEMO_ACCOUNTS.main);
    assert.ok(expected > 0);
    await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
    await waitFor(() => shell.evalIn("launcher", badge), (text) => text === String(expected), { what: `badge ${expected}` });
    await shell.evalIn(
      "main",
      `localStorage.setItem(${JSON.stringify(ACTIVE_COUNT_KEY)}, JSON.stringify({ count: 142, updatedAt: Date.now() })); return true;`,
    );
    // The stand-in has no 142 active orders: the badge took the stored count over without a request.
    await waitFor(() => shell.evalIn("launcher", badge), (text) => text === "99+", { what: "badge 99+" });
    await xdotool("mousemove", 1900, 1000); // no tooltip in the picture
    await screenshotWindow(shell, "launcher", path.join(screenshotDir, "shell-launcher-badge.png"));
  });

  it("a press on a bubble never drags; a press on the empty strip does", async () => {
    const start = (await windowState("launcher")).outer;
    await pressAndMove(await pointOf(".bubble-small"));
    assert.deepEqual((await windowState("launcher")).outer, start);
    const small = await pointOf(".bubble-small");
    await pressAndMove({ x: small.x, y: small.bottom + 12 });
    const moved = await waitFor(() => windowState("launcher"), (w) => w.outer.x > start.x && w.outer.y > start.y, {
      what: "the launcher dragged down and right",
    });
    assert.ok(moved.outer.x > start.x);
  });

  it("the big bubble opens create; the keypad window forwards its keys to it", async () => {
    await shell.evalIn("create", `window.__shownAt = null;
      document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "visible") requestAnimationFrame(() => (window.__shownAt = Date.now()));
      });
      return true;`);
    const clickedAt = Date.now();
    await clickOn(".bubble-big");
    await waitFor(() => windowState("create"), (w) => w.visible && w.focused, { what: "create shown and focused" });
    const shownAt = await waitFor(() => shell.evalIn("create", "return window.__shownAt"), Boolean, { what: "create's first frame" });
    console.log(`big bubble click to create's first frame: ${shownAt - clickedAt} ms (includes xdotool start)`);

    await recordEvents(shell, "create", "phone-keypad-press");
    await shell.evalIn("main", `await window.__drovikaShell.invoke("show_phone_keypad", {}); return true;`);
    await shell.waitForPage("phone-keypad");
    await waitFor(() => windowState("phone-keypad"), (w) => w.visible, { what: "the keypad shown" });
    // A loaded page has not always drawn its keys yet.
    await waitFor(() => shell.evalIn("phone-keypad", `return document.querySelectorAll(".keypad-grid button").length;`), (n) => n === 12, {
      what: "the keypad's keys",
    });
    for (const name of ["1", "2", "Effacer", "0", "Supprimer"]) {
      await shell.evalIn(
        "phone-keypad",
        `[...document.querySelectorAll(".keypad-grid button")].find((b) => (b.getAttribute("aria-label") ?? b.textContent) === ${JSON.stringify(name)}).click(); return true;`,
      );
    }
    await waitFor(() => recordedEvents(shell, "create", "phone-keypad-press"), (seen) => seen?.length === 5, { what: "five key events" });
    assert.deepEqual(await recordedEvents(shell, "create", "phone-keypad-press"), ["1", "2", "clear", "0", "backspace"]);
    await screenshotWindow(shell, "phone-keypad", path.join(screenshotDir, "shell-phone-keypad.png"));
    await shell.evalIn("phone-keypad", `document.querySelector(".phone-keypad-bar button[aria-label='Fermer']").click(); return true;`);
    await waitFor(() => windowState("phone-keypad"), (w) => !w.visible, { what: "the keypad hidden by its close button" });
  });

  it("signing out in main clears the badge and brings main forward", async () => {
    await shell.evalIn("main", `await window.__drovikaShell.invoke("plugin:window|hide", {}); return true;`);
    await waitFor(() => windowState("main"), (w) => !w.visible, { what: "main hidden" });
    await shell.evalIn("main", signOutScript);
    await waitFor(() => shell.evalIn("launcher", badge), (text) => text === null, { what: "the badge gone" });
    await waitFor(() => windowState("main"), (w) => w.visible, { what: "main brought forward by the launcher" });
  });
});
