// Sign-in and the panel windows in the real shell under Xvfb, against the stand-in back end on
// the test build's loopback addresses.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { promisify } from "node:util";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { signInScript } from "./pages.mjs";
import { startShell, waitFor } from "./rig.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const screenshotDir = path.join(repoRoot, "build", "screenshots");
const MARGIN = 16;
const run = promisify(execFile);

/**
 * Presses the left button at (x, y), moves by (dx, dy) in small steps, releases. The window
 * manager takes the move over only after the page's request has reached it, so the window
 * follows only part of the way: the tests check the direction, not the distance.
 */
async function dragWithMouse(x, y, dx, dy) {
  const xdotool = (...args) => run("xdotool", args.map(String), { env: shell.session.env });
  await xdotool("mousemove", x, y);
  await xdotool("mousedown", 1);
  // The page asks the shell to start the move, which hands it to the window manager.
  await new Promise((resolve) => setTimeout(resolve, 500));
  const steps = 20;
  for (let step = 1; step <= steps; step += 1) {
    await xdotool("mousemove", Math.round(x + (dx * step) / steps), Math.round(y + (dy * step) / steps));
    await new Promise((resolve) => setTimeout(resolve, 60));
  }
  await xdotool("mouseup", 1);
}

let stack;
let shell;

// Page scripts run as the body of an async function in the window's page.
const page = {
  signIn: signInScript,
  has: (selector) => `return document.querySelector(${JSON.stringify(selector)}) !== null;`,
  click: (selector) => `document.querySelector(${JSON.stringify(selector)}).click(); return true;`,
  clickText: (text) => `
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(text)});
    button.click();
    return true;`,
  mark: `window.__sameDocument = true; return true;`,
  marked: `return window.__sameDocument === true;`,
  invoke: (command) => `await window.__drovikaShell.invoke(${JSON.stringify(command)}, {}); return true;`,
};

/** Lets the window paint what its page now holds before a screenshot. */
async function settle(label) {
  await shell.evalIn(label, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await new Promise((resolve) => setTimeout(resolve, 700));
}

async function waitIn(label, script, what) {
  return waitFor(() => shell.evalIn(label, script), Boolean, { what });
}

async function waitForWindow(label, accept, what) {
  return waitFor(() => shell.window(label), (w) => w !== undefined && accept(w), { what });
}

before(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  // The test build bakes these addresses into its pages.
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  shell = await startShell();
  for (const label of ["main", "create", "active"]) await shell.waitForPage(label);
});

after(async () => {
  await shell?.stop();
  await stack?.close();
});

describe("sign-in in the shell", () => {
  it("the main window offers sign-in in French; the panels ask for it", async () => {
    await waitIn("main", page.has("main.login input.credential-input"), "the sign-in form");
    assert.equal(await shell.evalIn("main", "return document.documentElement.lang"), "fr");
    for (const label of ["create", "active"]) {
      await waitIn(label, page.has("main.panel"), `the sign-in panel of ${label}`);
      const text = await shell.evalIn(label, "return document.querySelector('.panel-body').textContent");
      assert.match(text, /Ouvrez l'application et connectez-vous pour continuer\./);
    }
    await settle("main");
    await shell.session.screenshot(path.join(screenshotDir, "shell-signin-fr.png"));
  });

  it("signing in in main gives create and active their content without a reload, titled by the operator", async () => {
    await shell.evalIn("create", page.mark);
    await shell.evalIn("active", page.mark);
    await shell.evalIn("main", page.signIn(DEMO_ACCOUNTS.main));
    await waitIn("main", page.has("main.main .action-grid"), "the home");
    await waitIn("create", page.has(".create-flow"), "the new-delivery content");
    await waitIn("active", page.has(".panel-body .order-list.floating-list"), "the active-orders content");
    assert.equal(await shell.evalIn("create", page.marked), true);
    assert.equal(await shell.evalIn("active", page.marked), true);
    const titled = await waitFor(
      () => shell.windows(),
      (windows) => ["main", "create", "active", "launcher"].every((label) => windows.find((w) => w.label === label)?.title === "Sahel Express Merchant"),
      { what: "every window titled by the operator" },
    );
    assert.ok(titled);
  });

  it("signing out hides the panels", async () => {
    await shell.evalIn("main", page.invoke("show_create"));
    await shell.evalIn("main", page.invoke("show_active"));
    await waitForWindow("create", (w) => w.visible, "create shown");
    await waitForWindow("active", (w) => w.visible, "active shown");
    await shell.evalIn("main", page.click(".header-actions button"));
    await waitIn("main", page.has(".side-drawer"), "the home's drawer");
    await shell.evalIn("main", page.clickText("Déconnexion"));
    await waitForWindow("create", (w) => !w.visible, "create hidden after sign-out");
    await waitForWindow("active", (w) => !w.visible, "active hidden after sign-out");
    await waitIn("main", page.has("main.login input.credential-input"), "the sign-in form again");
    await waitIn("create", page.has("main.panel .empty"), "the sign-in panel again");
  });

  it("Arabic mirrors the sign-in screen in the shell", async () => {
    await shell.evalIn("main", page.click("button.language-switch"));
    await waitIn("main", page.has(".side-drawer"), "the drawer");
    await shell.evalIn("main", page.click(".side-drawer .drawer-item"));
    await waitIn("main", "return document.documentElement.dir === 'rtl'", "the page to turn right to left");
    await shell.evalIn("main", page.click(".drawer-backdrop"));
    await waitIn("main", "return document.querySelector('.side-drawer') === null", "the drawer to close");
    const sides = await shell.evalIn(
      "main",
      `const box = document.querySelector(".login-box").getBoundingClientRect();
       const menu = document.querySelector("button.language-switch").getBoundingClientRect();
       const phone = document.querySelector("input.credential-input");
       return { menuOnLeft: menu.right < box.left + box.width / 2, phoneDirection: getComputedStyle(phone).direction };`,
    );
    assert.deepEqual(sides, { menuOnLeft: true, phoneDirection: "ltr" });
    await settle("main");
    await shell.session.screenshot(path.join(screenshotDir, "shell-signin-ar.png"));
    // Back to French for the following tests.
    await shell.evalIn("main", page.click("button.language-switch"));
    await waitIn("main", page.has(".side-drawer"), "the drawer");
    await shell.evalIn("main", page.click(".side-drawer .drawer-item"));
    await shell.evalIn("main", page.click(".drawer-backdrop"));
  });

  it("a preset chosen in a panel's controls moves that window and is re-applied after a restart", async () => {
    await shell.evalIn("main", page.signIn(DEMO_ACCOUNTS.main));
    await waitIn("create", page.has(".create-flow"), "the new-delivery content");
    await shell.evalIn("main", page.invoke("show_create"));
    await waitForWindow("create", (w) => w.visible, "create shown");

    await shell.evalIn("create", page.click("button.floating-control-trigger"));
    await waitIn("create", page.has(".floating-control-menu"), "the position menu");
    await shell.evalIn("create", page.click('.preset-grid button[aria-label="Bas droite"]'));
    const isBottomRight = (w) => w.outer && w.outer.x + w.outer.width === 1920 - MARGIN && w.outer.y + w.outer.height === 1080 - MARGIN;
    const placed = await waitForWindow("create", isBottomRight, "create at the bottom-right corner");
    // The page closes its menu once the placement call has answered, which may be after the move.
    await waitFor(() => shell.evalIn("create", page.has(".floating-control-menu")), (open) => open === false, {
      what: "the menu closes",
    });

    shell = await shell.restart();
    await shell.waitForPage("create");
    const replaced = await waitForWindow("create", isBottomRight, "create placed bottom-right again after the restart");
    assert.deepEqual(replaced.outer, placed.outer);
  });

  it("the panel frame drags from its bar and closes by hiding", async () => {
    await shell.evalIn("main", page.invoke("show_create"));
    const start = (await waitForWindow("create", (w) => w.visible && w.outer, "create shown")).outer;

    // The title in the bar: between the drag button and the floating controls.
    await dragWithMouse(start.x + 150, start.y + 25, -300, -200);
    const moved = (await waitForWindow("create", (w) => w.outer.x <= start.x - 60, "create dragged to the left")).outer;
    assert.ok(moved.y <= start.y - 40, "and up");
    assert.equal(moved.width, start.width);

    await shell.evalIn("create", page.click('.panel-bar button[aria-label="Fermer"]'));
    await waitForWindow("create", (w) => !w.visible, "create hidden by its close button");
    assert.ok(await shell.evalIn("create", page.has(".create-flow")), "hidden, not destroyed");
  });
});
