// The phone keypad in the real shell under Xvfb: the merchant types in the new-delivery panel,
// so the keypad never takes the keyboard focus from it: not when it is first built, not when it
// is shown again, and not when its keys are clicked. Focus is read from the X server.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { invokeFrom, recordEvents, recordedEvents } from "./pages.mjs";
import { startShell, waitFor } from "./rig.mjs";
import { centre, clickAt, isMapped, shellWindow, topLevelOf, x } from "./x11.mjs";

let shell;
let env;
const clients = {};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  shell = await startShell();
  env = shell.session.env;
  await shell.waitForPage("main");
  // Signed out, the launcher brings main forward once its page is up.
  await shell.waitForPage("launcher");
  await waitFor(() => shell.evalIn("launcher", 'return document.querySelector(".launcher") !== null;'), Boolean, { what: "the launcher drawn" });
  await sleep(1000);
  clients.create = await shellWindow(env, "create");
  assert.deepEqual(await invokeFrom(shell, "main", "show_create"), { value: null });
  await shell.waitForPage("create");
  await createHasFocus("create to take the focus");
});

after(async () => {
  await shell?.stop();
});

// The frame of the window that holds the X input focus, and the window manager's active window.
async function focus() {
  const input = (await x(env, "xdotool", "getwindowfocus")).trim();
  const active = (await x(env, "xprop", "-root", "_NET_ACTIVE_WINDOW")).match(/(0x[0-9a-f]+)/)?.[1];
  return { input: Number(await topLevelOf(env, `0x${Number(input).toString(16)}`)), active: Number(active) };
}

async function createHasFocus(what) {
  const frame = Number(await topLevelOf(env, clients.create));
  await waitFor(focus, (now) => now.input === frame && now.active === Number(clients.create), { what });
}

// The keypad has had the time to take the focus if it were to.
async function keypadShown() {
  await waitFor(() => shell.window("phone-keypad"), (w) => w?.visible, { what: "the keypad shown" });
  clients.keypad ??= await shellWindow(env, "phone-keypad");
  await waitFor(() => isMapped(env, clients.keypad), Boolean, { what: "the keypad mapped" });
  await sleep(800);
}

// What the keypad tells every window manager: never give it the focus (WM_HINTS input false);
// first mapped, it also asks for none (a user time of 0). Shown again, its user time is that of
// the last click on its keys, which the input hint overrules.
async function assertKeypadAsksNoFocus(when, { firstMap }) {
  const hints = await x(env, "xprop", "-id", clients.keypad, "WM_HINTS", "_NET_WM_USER_TIME");
  assert.match(hints, /accepts input or input focus: False/, `the keypad accepts no input focus ${when}: ${hints}`);
  if (firstMap) assert.match(hints, /_NET_WM_USER_TIME\(CARDINAL\) = 0\b/, `the keypad is mapped without focus ${when}: ${hints}`);
}

async function assertCreateKeepsFocus(when) {
  const frame = Number(await topLevelOf(env, clients.create));
  assert.deepEqual(await focus(), { input: frame, active: Number(clients.create) }, `create has the focus ${when}`);
  const create = await shell.window("create");
  assert.equal(create.focused, true, `create's page has the focus ${when}`);
  assert.equal((await shell.window("phone-keypad")).focused, false, `the keypad has no focus ${when}`);
}

describe("the phone keypad and the focus", () => {
  it("the keypad, first built, leaves the focus in create", async () => {
    // The merchant is at work in create: a real click there, so the window system knows when
    // the user last acted, as it would when the keypad appears.
    const client = await shell.xwininfo("Nouvelle livraison");
    const spot = { x: 30, y: client.height - 30 };
    const under = await shell.evalIn("create", `return document.elementFromPoint(${spot.x}, ${spot.y}).closest("button, a, input") ? "control" : "plain";`);
    assert.equal(under, "plain", "the click lands on no control");
    await clickAt(env, { x: client.x + spot.x, y: client.y + spot.y });
    await createHasFocus("create to keep the focus after the click");
    assert.equal(await shell.window("phone-keypad"), undefined, "no keypad yet");
    assert.deepEqual(await invokeFrom(shell, "create", "show_phone_keypad"), { value: null });
    await keypadShown();
    await assertKeypadAsksNoFocus("when first built", { firstMap: true });
    await assertCreateKeepsFocus("after the keypad was built");
  });

  it("clicking the keypad's keys leaves the focus in create", async () => {
    await recordEvents(shell, "create", "phone-keypad-press");
    await shell.waitForPage("phone-keypad");
    const key = await shell.evalIn(
      "phone-keypad",
      `const r = [...document.querySelectorAll(".keypad-grid button")].find((b) => b.textContent.trim() === "7").getBoundingClientRect();
       return { x: r.x, y: r.y, width: r.width, height: r.height };`,
    );
    const client = await shell.xwininfo("Clavier telephone");
    await clickAt(env, centre({ ...key, x: client.x + key.x, y: client.y + key.y }));
    await waitFor(() => recordedEvents(shell, "create", "phone-keypad-press"), (seen) => seen?.length === 1, { what: "the key in create" });
    assert.deepEqual(await recordedEvents(shell, "create", "phone-keypad-press"), ["7"]);
    await sleep(500);
    await assertCreateKeepsFocus("after a click on a key");
  });

  it("the keypad shown again leaves the focus in create", async () => {
    assert.deepEqual(await invokeFrom(shell, "create", "hide_phone_keypad"), { value: null });
    await waitFor(() => shell.window("phone-keypad"), (w) => !w.visible, { what: "the keypad hidden" });
    await createHasFocus("create to keep the focus");
    assert.deepEqual(await invokeFrom(shell, "create", "show_phone_keypad"), { value: null });
    await keypadShown();
    await assertKeypadAsksNoFocus("when shown again", { firstMap: false });
    await assertCreateKeepsFocus("after the keypad was shown again");
  });
});
