// The new-delivery panel in the real shell under Xvfb, against the stand-in back end: the keypad
// window's keys reach its phone field through the shell, and a creation hides the keypad and
// the panel and brings the active-orders panel forward, in that order.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { signInScript } from "./pages.mjs";
import { startShellWithPages, waitFor } from "./rig.mjs";
import { shellWindow, shellWindows, topLevelOf, watchRoot, x } from "./x11.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const screenshotDir = path.join(repoRoot, "build", "screenshots");

let stack;
let shell;
// Client window ids, read from the X server.
const clients = {};

const js = JSON.stringify;
const page = {
  has: (selector) => `return document.querySelector(${js(selector)}) !== null;`,
  click: (selector) => `document.querySelector(${js(selector)}).click(); return true;`,
  clickText: (selector, text) => `
    const found = [...document.querySelectorAll(${js(selector)})].find((el) => el.textContent.trim() === ${js(text)});
    if (!found) throw new Error("nothing reads " + ${js(text)});
    found.click();
    return true;`,
};

const waitIn = (label, script, what) => waitFor(() => shell.evalIn(label, script), Boolean, { what });
const waitForWindow = (label, accept, what) =>
  waitFor(() => shell.window(label), (w) => w !== undefined && accept(w), { what });

async function settle(label) {
  await shell.evalIn(label, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await new Promise((resolve) => setTimeout(resolve, 700));
}

before(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  // The test build bakes these addresses into its pages.
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  shell = await startShellWithPages();
  await waitIn("main", page.has("main.login input.credential-input"), "the sign-in form");
  // Found by their titles before sign-in retitles every window after the operator.
  clients.create = await shellWindow(shell.session.env, "create");
  clients.active = await shellWindow(shell.session.env, "active");
  clients.known = await shellWindows(shell.session.env);
  await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
  await waitIn("create", page.has(".create-flow"), "the new-delivery form");
});

after(async () => {
  await shell?.stop();
  await stack?.close();
});

describe("the new-delivery panel in the shell", () => {
  it("the keypad window's keys type into the panel's phone field through the shell", async () => {
    await shell.evalIn("main", "await window.__drovikaShell.invoke('show_create', {}); return true;");
    await waitForWindow("create", (w) => w.visible, "create shown");
    await shell.evalIn("create", page.clickText('[data-section="area"] button', "Sakiet Ezzit"));
    await waitIn("create", page.has("input.phone-input"), "the phone field");
    // No page opens the keypad window; the shell places it beside the panel on request.
    await shell.evalIn("create", "await window.__drovikaShell.invoke('show_phone_keypad', {}); return true;");
    await waitForWindow("phone-keypad", (w) => w.visible, "the keypad window shown");
    clients.keypad = await waitFor(
      async () => (await shellWindows(shell.session.env)).find((id) => !clients.known.includes(id)),
      Boolean,
      { what: "the keypad's X window" },
    );
    await shell.waitForPage("phone-keypad");
    await waitIn("phone-keypad", page.has(".keypad-grid button"), "the keypad's keys");
    for (const key of ["2", "2", "3", "3", "4", "4", "5", "9", "9"]) {
      await shell.evalIn("phone-keypad", page.clickText(".keypad-grid button", key));
    }
    await shell.evalIn("phone-keypad", page.click('.keypad-grid button[aria-label="Supprimer"]'));
    await waitIn("create", `return document.querySelector("input.phone-input").value === "22334459";`, "the keys in the phone field");
    await shell.evalIn("phone-keypad", page.click('.keypad-grid button[aria-label="Effacer"]'));
    await waitIn("create", `return document.querySelector("input.phone-input").value === "";`, "the phone cleared");
    for (const key of ["9", "8", "7", "6", "5", "4", "3", "2"]) {
      await shell.evalIn("phone-keypad", page.clickText(".keypad-grid button", key));
    }
    await waitIn("create", `return document.querySelector("input.phone-input").value === "98765432";`, "the new number");
    await waitIn("create", page.has(".fee strong"), "the estimate");
    await settle("create");
    await shell.session.screenshot(path.join(screenshotDir, "shell-new-delivery-fr.png"));
  });

  it("a creation hides the keypad window, then the panel, then shows and focuses the active panel", async () => {
    const env = shell.session.env;
    // The public-order watcher may have brought the active panel forward already: close (hide) it.
    if ((await shell.window("active"))?.visible) {
      await shell.closeRequest("active");
      await waitForWindow("active", (w) => !w.visible, "the active panel hidden");
    }
    const frames = {
      keypad: await topLevelOf(env, clients.keypad),
      create: await topLevelOf(env, clients.create),
      active: await topLevelOf(env, clients.active),
    };
    const root = await watchRoot(env);
    await shell.evalIn(
      "active",
      `window.__focusedAt = null;
       window.addEventListener("focus", () => (window.__focusedAt ??= performance.timeOrigin + performance.now()), { once: true });
       return true;`,
    );
    const pressedAt = await shell.evalIn(
      "create",
      `document.querySelector(".sticky-actions button.primary").click(); return performance.timeOrigin + performance.now();`,
    );
    await waitForWindow("create", (w) => !w.visible, "the panel hidden");
    await waitForWindow("active", (w) => w.visible && w.focused, "the active panel in front");
    const [keypad, create] = [await shell.window("phone-keypad"), await shell.window("create")];
    assert.equal(keypad?.visible ?? false, false, "the keypad window is hidden");
    assert.equal(create.visible, false, "the panel is hidden");
    const activeId = async () => (await x(env, "xprop", "-root", "_NET_ACTIVE_WINDOW")).match(/(0x[0-9a-f]+)/)?.[1];
    await waitFor(activeId, (id) => Number(id) === Number(clients.active), { what: "the active panel focused" });
    // What the X server saw, in its order: openbox unframes a hidden window (its frame is
    // unmapped) and frames a shown one anew (the client is reparented, the new frame mapped).
    const seen = [];
    const newFrames = {};
    for (const e of root.events()) {
      const kind = Object.keys(frames).find((k) => Number(frames[k]) === Number(e.window));
      if (e.type === "UnmapNotify" && kind) seen.push(`hide ${kind}`);
      if (e.type === "ReparentNotify" && Number(e.window) === Number(clients.active)) newFrames[Number(e.parent)] = "active";
      if (e.type === "MapNotify" && newFrames[Number(e.window)]) seen.push(`show ${newFrames[Number(e.window)]}`);
      if (e.atom === "_NET_ACTIVE_WINDOW") seen.push("focus");
    }
    root.stop();
    const firstOf = (step) => seen.indexOf(step);
    assert.ok(firstOf("hide keypad") >= 0 && firstOf("hide keypad") < firstOf("hide create"), seen.join(", "));
    assert.ok(firstOf("hide create") < firstOf("show active"), seen.join(", "));
    assert.ok(seen.lastIndexOf("focus") > firstOf("show active"), seen.join(", "));
    // The form shows its field again once the shell has answered the last of its steps.
    await waitIn("create", `return document.querySelector("input.phone-input")?.value === "";`, "the phone emptied");

    const [order] = (await (await fetch(`${stack.production.url}/__test/created-orders?merchant=20000001`)).json()).data;
    assert.equal(order.thirdParty.phone, "98765432");
    const selected = await shell.evalIn("active", "return localStorage.getItem('drovika_merchant_desktop_select_order');");
    assert.equal(JSON.parse(selected).orderId, order._id);

    // The figure: from the press to the active panel showing the new order, when it lists orders.
    const shownAt = await waitFor(
      () =>
        shell.evalIn(
          "active",
          `return document.body.textContent.includes(${js(order.reference)}) ? performance.timeOrigin + performance.now() : null;`,
        ),
      Boolean,
      { timeout: 5000, interval: 20, what: "the new order in the active panel" },
    ).catch(() => null);
    const focusedAt = await shell.evalIn("active", "return window.__focusedAt;");
    console.log(`create press to the active panel focused: ${Math.round(focusedAt - pressedAt)} ms`);
    console.log(
      shownAt
        ? `create press to the active panel showing ${order.reference}: ${Math.round(shownAt - pressedAt)} ms`
        : "the active panel does not list orders in this build",
    );
    await settle("active");
    await shell.session.screenshot(path.join(screenshotDir, "shell-after-create-fr.png"));
  });
});
