// The real shell's tray icon, tray menu and close handling under Xvfb +
// openbox with trayer as the tray host, driven with real clicks and keys.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { framed, logicalArea, onScreen, presetPlace } from "./frames.mjs";
import { invokeFrom, recordEvents, recordedEvents } from "./pages.mjs";
import { startSession, waitFor } from "./rig.mjs";
import { centre, clickAt, frameOf, isMapped, openPopups, settlesAt, settlesMapped, shellWindow, trayIcon, tree, workArea, x } from "./x11.mjs";

const FLOATING = ["launcher", "create", "active", "phone-keypad"];
const MENU_ITEMS = 4; // "Ouvrir Drovika", "Afficher / masquer les boutons", "Replacer les fenêtres", "Quitter"

describe("tray icon, tray menu and closing windows of the real shell", () => {
  let session;
  let shell;
  let firstShell;
  let env;
  let icon;
  let area;

  before(async () => {
    session = await startSession({ tray: true });
    env = session.env;
    shell = await session.launch();
    firstShell = shell;
    await shell.waitForPage("main");
    area = logicalArea(await workArea(env));
  });
  after(async () => {
    await shell?.stop();
    await session?.stop();
  });

  const running = () => !shell.process.exited;

  // Visibility of the floating windows as the X server maps them.
  async function mappedFloating() {
    const mapped = {};
    for (const kind of FLOATING) {
      mapped[kind] = (await shell.window(kind)) ? await isMapped(env, await shellWindow(env, kind)) : false;
    }
    return mapped;
  }

  async function expectFloating(expected) {
    const wanted = Object.fromEntries(FLOATING.map((kind) => [kind, expected.includes(kind)]));
    await waitFor(mappedFloating, (mapped) => JSON.stringify(mapped) === JSON.stringify(wanted), {
      interval: 40,
      what: `the mapped floating windows to be ${JSON.stringify(wanted)}`,
    });
  }

  async function mainMapped() {
    return isMapped(env, await shellWindow(env, "main"));
  }

  // Two presses within the desktop's double-click time (GTK: 400 ms) make a double click, which
  // toggles once; separate clicks keep further apart.
  let lastLeftClick = 0;
  const leftClickTray = async () => {
    const wait = lastLeftClick + 500 - performance.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    await clickAt(env, centre(icon), 1);
    lastLeftClick = performance.now();
  };

  const activeWindow = async () => Number((await x(env, "xprop", "-root", "_NET_ACTIVE_WINDOW")).split("#")[1]);

  // Closes the window through the window manager's close key, once the
  // window manager has made it the active window.
  async function closeWithKey(kind) {
    const id = await shellWindow(env, kind);
    await x(env, "xdotool", "windowactivate", "--sync", id);
    await waitFor(activeWindow, (active) => active === Number(id), { interval: 40, what: `${kind} to be active` });
    await x(env, "xdotool", "key", "--clearmodifiers", "alt+F4");
  }

  it("puts its icon into the tray host", async () => {
    icon = await waitFor(() => trayIcon(env), Boolean, { what: "the tray icon" });
    assert.ok(icon, "an embedded icon window of the shell in trayer's panel");
    assert.ok(icon.width >= 16 && icon.height >= 16, JSON.stringify(icon));
    assert.deepEqual(await shell.trays(), ["drovika-merchant"]);
    // trayer is an XEmbed tray and no StatusNotifierWatcher runs here.
    assert.deepEqual(await shell.trayKinds(), { "drovika-merchant": "XEmbed" });
  });

  it("a left click hides the launcher strip when it is visible, and the next one brings it back alone", async () => {
    await expectFloating(["launcher"]);
    await leftClickTray();
    await expectFloating([]);
    await leftClickTray();
    await expectFloating(["launcher"]);
    assert.ok(await mainMapped(), "main is never touched by the toggle");
    assert.deepEqual(await openPopups(env), [], "a left click opens no menu");

    // A middle click does nothing: the left click after it still hides the strip.
    await clickAt(env, centre(icon), 2);
    await leftClickTray();
    await expectFloating([]);
    await leftClickTray();
    await expectFloating(["launcher"]);
  });

  it("a double click toggles once", async () => {
    await expectFloating(["launcher"]);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await x(env, "xdotool", "mousemove", String(centre(icon).x), String(centre(icon).y), "click", "--repeat", "2", "--delay", "80", "1");
    lastLeftClick = performance.now();
    await expectFloating([]);
    await new Promise((resolve) => setTimeout(resolve, 800));
    await expectFloating([]);
    await leftClickTray();
    await expectFloating(["launcher"]);
  });

  it("a left click hides launcher, create, active and the keypad when one of them is visible", async () => {
    for (const command of ["show_create", "show_phone_keypad", "show_active"]) {
      assert.deepEqual(await invokeFrom(shell, "main", command), { value: null });
    }
    await expectFloating(FLOATING);
    await leftClickTray();
    await expectFloating([]);
    await leftClickTray();
    await expectFloating(["launcher"]);
  });

  it("a visible keypad alone counts as nothing visible: the launcher opens and the keypad stays", async () => {
    await leftClickTray();
    await expectFloating([]);
    assert.deepEqual(await invokeFrom(shell, "main", "show_phone_keypad"), { value: null });
    await expectFloating(["phone-keypad"]);
    await leftClickTray();
    await expectFloating(["launcher", "phone-keypad"]);
    await invokeFrom(shell, "main", "hide_phone_keypad");
    await expectFloating(["launcher"]);
  });

  it("the menu's toggle and reset items do what they say; an id in another case does nothing", async () => {
    await shell.menuEvent("toggle_floating");
    await expectFloating([]);
    await shell.menuEvent("toggle_floating");
    await expectFloating(["launcher"]);

    const launcher = await shellWindow(env, "launcher");
    const center = framed(area, "launcher", presetPlace(area, "launcher", "center"));
    await invokeFrom(shell, "launcher", "place_floating_window", { label: "launcher", preset: "center", offsetX: 0, offsetY: 0 });
    await settlesAt(env, launcher, onScreen(center), "the launcher");
    await recordEvents(shell, "main", "floating-layout-reset");
    await shell.menuEvent("reset_floating");
    await settlesAt(env, launcher, onScreen(framed(area, "launcher")), "the launcher");
    const heard = await waitFor(() => recordedEvents(shell, "main", "floating-layout-reset"), (e) => e?.length > 0, { what: "the reset event" });
    assert.deepEqual(heard, [null]);

    for (const id of ["Quit", "QUIT", "quit ", "Toggle_floating", ""]) await shell.menuEvent(id);
    await expectFloating(["launcher"]);
    assert.ok(await mainMapped());
    assert.equal(running(), true, "still running");
  });

  it("closing main with the close key hides it; the process goes on and the menu shows it again", async () => {
    const main = await shellWindow(env, "main");
    const before = await frameOf(env, main);
    await closeWithKey("main");
    await settlesMapped(env, main, false, "main");
    assert.equal((await shell.window("main")).visible, false);
    assert.equal(running(), true, "still running");
    await expectFloating(["launcher"]);

    await shell.menuEvent("show_app");
    await settlesMapped(env, main, true, "main");
    assert.deepEqual(await frameOf(env, main), before, "shown again where it was");
    assert.equal(await shell.evalIn("main", "return document.readyState;"), "complete");
  });

  it("a right click opens the tray menu, whose first item shows main again", async () => {
    await closeWithKey("main");
    const main = await shellWindow(env, "main");
    await settlesMapped(env, main, false, "main");

    await clickAt(env, centre(icon), 3);
    const [menu] = await waitFor(() => openPopups(env), (found) => found.length === 1, { what: "one open menu" });
    assert.ok(menu.height >= MENU_ITEMS * 16 && menu.height < MENU_ITEMS * 60, JSON.stringify(menu));

    // The items share the menu's height; click the middle of the first.
    await clickAt(env, { x: menu.x + Math.floor(menu.width / 2), y: menu.y + Math.floor(menu.height / (2 * MENU_ITEMS)) });
    await settlesMapped(env, main, true, "main");
    await waitFor(() => openPopups(env), (found) => found.length === 0, { what: "the menu to close" });
    await expectFloating(["launcher"]);
  });

  it("closing create hides it and the keypad; closing active hides only active", async () => {
    for (const command of ["show_create", "show_phone_keypad", "show_active"]) await invokeFrom(shell, "main", command);
    await expectFloating(FLOATING);
    await closeWithKey("create");
    await expectFloating(["launcher", "active"]);
    await closeWithKey("active");
    await expectFloating(["launcher"]);
    assert.ok(await shell.window("create"), "create is kept");
    assert.ok(await shell.window("active"), "active is kept");
    assert.equal(running(), true, "still running");
  });

  it("a page closing its own window is a close request: create hides with the keypad, a details panel ends", async () => {
    for (const command of ["show_create", "show_phone_keypad"]) await invokeFrom(shell, "main", command);
    await invokeFrom(shell, "main", "show_details", { orderId: "ord-6" });
    await expectFloating(["launcher", "create", "phone-keypad"]);
    await shell.waitForPage("create");
    assert.deepEqual(await invokeFrom(shell, "create", "plugin:window|close"), { value: null });
    await expectFloating(["launcher"]);
    assert.ok(await shell.window("create"), "create is kept");

    await shell.waitForPage("details-ord-6");
    const details = await shellWindow(env, "details");
    // The page goes with its window, so the call may get no answer.
    await invokeFrom(shell, "details-ord-6", "plugin:window|close").catch(() => {});
    await waitFor(() => shell.window("details-ord-6"), (w) => w === undefined, { what: "details-ord-6 to end" });
    await waitFor(() => tree(env), (windows) => !windows.some((w) => w.id === details), { what: "its X window to go" });
  });

  it("closing the launcher or a details panel ends it; the next left click builds a new launcher", async () => {
    await invokeFrom(shell, "main", "show_details", { orderId: "ord-7" });
    // Signed out, the page brings main forward and places its window: let it settle first.
    await shell.waitForPage("details-ord-7");
    const left = onScreen(framed(area, "details", presetPlace(area, "details", "left")));
    await settlesAt(env, await shellWindow(env, "details"), left, "details-ord-7");
    const main = Number(await shellWindow(env, "main"));
    await waitFor(activeWindow, (active) => active === main, { what: "main to be active" });
    await closeWithKey("details");
    await waitFor(() => shell.window("details-ord-7"), (w) => w === undefined, { what: "details-ord-7 to end" });

    const first = await shellWindow(env, "launcher");
    await closeWithKey("launcher");
    await waitFor(() => shell.window("launcher"), (w) => w === undefined, { what: "the launcher to end" });
    await leftClickTray();
    const rebuilt = await shellWindow(env, "launcher");
    assert.notEqual(rebuilt, first, "a new window");
    // Built at its default frame; its page then puts it where the stored layout says (none: "left").
    await settlesAt(env, rebuilt, onScreen(framed(area, "launcher", presetPlace(area, "launcher", "left"))), "the new launcher");
    await expectFloating(["launcher"]);
    assert.equal(running(), true, "still running");
  });

  it('"Quitter" ends the process with status 0, and local storage written just before survives the restart', async () => {
    const value = randomUUID();
    await shell.evalIn("main", `localStorage.setItem("e2e-kept", ${JSON.stringify(value)}); return true;`);
    await shell.menuEvent("quit");
    assert.equal(await shell.process.done, 0);

    shell = await session.launch();
    await shell.waitForPage("main");
    assert.equal(await shell.evalIn("main", 'return localStorage.getItem("e2e-kept");'), value);
    assert.ok(await waitFor(() => trayIcon(env), Boolean, { what: "the tray icon after the restart" }));
  });

  it("neither start logged a GTK or GLib critical while the tray host embedded its icon", async () => {
    await shell.evalIn("main", "return true");
    for (const [which, run] of [["first", firstShell], ["second", shell]]) {
      assert.doesNotMatch(run.output(), /-CRITICAL \*\*/, `the ${which} start's output`);
    }
  });
});
