// The real shell's floating windows under Xvfb + openbox, driven from its
// pages and read back from the X server.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { NUDGE_STEP, framed, logicalArea, onScreen, presetPlace } from "./frames.mjs";
import { invokeFrom, recordEvents, recordedEvents } from "./pages.mjs";
import { startSession, waitFor } from "./rig.mjs";
import {
  frameExtents,
  frameOf,
  isMapped,
  netWmState,
  settlesAt,
  settlesMapped,
  shellWindow,
  shellWindowsTitled,
  sizeHints,
  TITLES,
  watchNewWindows,
  windowDepth,
  workArea,
  x,
} from "./x11.mjs";

async function labels(shell) {
  return (await shell.windows()).map((w) => w.label).sort();
}

// The session, the shell in it and the work area it frames against.
function withShell({ env = {}, scale = 1, beforeLaunch } = {}) {
  const rig = {};
  before(async () => {
    rig.session = await startSession();
    rig.env = rig.session.env;
    await beforeLaunch?.(rig);
    rig.shell = await rig.session.launch({ env });
    rig.area = logicalArea(await workArea(rig.env), scale);
    await rig.shell.waitForPage("main");
  });
  after(async () => {
    await rig.shell?.stop();
    await rig.session?.stop();
  });
  return rig;
}

async function expectFloatingFrame(rig, id, kind, frame, scale = 1) {
  await settlesAt(rig.env, id, onScreen(frame, scale), kind);
}

describe("floating windows of the real shell", () => {
  const rig = withShell();
  let details;
  const placeDetails = (preset, offsetX = 0, offsetY = 0) =>
    invokeFrom(rig.shell, "details-ord-41", "place_floating_window", { label: "details-ord-41", preset, offsetX, offsetY });

  it("the launcher strip is fixed in size, frameless, on top and transparent; its page places it left", async () => {
    const launcher = await shellWindow(rig.env, "launcher");
    // Built at its default frame; the page then applies its stored placement (none: "left").
    await rig.shell.waitForPage("launcher");
    await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher", presetPlace(rig.area, "launcher", "left")));
    assert.ok(await isMapped(rig.env, launcher));
    assert.deepEqual(await sizeHints(rig.env, launcher), { min: { width: 132, height: 300 }, max: { width: 132, height: 300 } });
    const state = await netWmState(rig.env, launcher);
    for (const atom of ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"]) assert.ok(state.includes(atom), state.join());
    assert.deepEqual(await frameExtents(rig.env, launcher), [0, 0, 0, 0]);
    assert.equal(await windowDepth(rig.env, launcher), 32, "an alpha visual");
  });

  it("show_details opens details-<id> at its clamped default frame, frameless, on top, resizable within the work area", async () => {
    const watch = await watchNewWindows(rig.env);
    assert.deepEqual(await invokeFrom(rig.shell, "main", "show_details", { orderId: "ord-41" }), { value: null });
    details = await shellWindow(rig.env, "details");
    const frame = framed(rig.area, "details");
    try {
      const first = await waitFor(() => watch.firstFrame(details), Boolean, { interval: 40, what: "the first frame of details" });
      assert.deepEqual(first, onScreen(frame), "built at its default frame");
    } finally {
      watch.stop();
    }
    // Its page then applies the stored placement (none: "left").
    await expectFloatingFrame(rig, details, "details", framed(rig.area, "details", presetPlace(rig.area, "details", "left")));
    assert.ok(await isMapped(rig.env, details));
    assert.deepEqual(await sizeHints(rig.env, details), {
      min: { width: 360, height: 320 },
      max: { width: frame.maxWidth, height: frame.maxHeight },
    });
    const state = await netWmState(rig.env, details);
    for (const atom of ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"]) assert.ok(state.includes(atom), state.join());
    assert.deepEqual(await frameExtents(rig.env, details), [0, 0, 0, 0]);

    await rig.shell.waitForPage("details-ord-41");
    assert.equal(await rig.shell.evalIn("details-ord-41", "return location.search;"), "?window=details&orderId=ord-41");
  });

  it("show_details for an open order only shows it again: one window, no reload", async () => {
    await rig.shell.evalIn("details-ord-41", "window.__e2eSameDocument = true; return true;");
    assert.deepEqual(await invokeFrom(rig.shell, "main", "show_details", { orderId: "ord-41" }), { value: null });
    assert.deepEqual(await shellWindowsTitled(rig.env, TITLES.details), [details]);
    assert.equal(await rig.shell.evalIn("details-ord-41", "return window.__e2eSameDocument === true;"), true);
  });

  const placements = [
    ["right", 0, 0],
    ["right", 100, 0],
    ["left", 56, -28],
    ["bottom-left", 0, -28],
    ["bottom-right", 0, 0],
    ["center", 0, 0],
    ["top", 0, -200],
    ["Top", 0, 0],
  ];
  for (const [preset, offsetX, offsetY] of placements) {
    it(`place_floating_window "${preset}" with (${offsetX}, ${offsetY}) lands where the preset says, clamped`, async () => {
      assert.deepEqual(await placeDetails(preset, offsetX, offsetY), { value: null });
      const base = presetPlace(rig.area, "details", preset);
      await expectFloatingFrame(rig, details, "details", framed(rig.area, "details", { x: base.x + offsetX, y: base.y + offsetY }));
    });
  }

  it("a nudge moves the window by 28 per step, and not past the margin", async () => {
    await placeDetails("right");
    await expectFloatingFrame(rig, details, "details", framed(rig.area, "details", presetPlace(rig.area, "details", "right")));
    const start = await frameOf(rig.env, details);

    const nudge = (dx, dy) => invokeFrom(rig.shell, "details-ord-41", "nudge_floating_window", { label: "details-ord-41", dx, dy });
    assert.deepEqual(await nudge(-1, 1), { value: null });
    await settlesAt(rig.env, details, { ...start, x: start.x - NUDGE_STEP, y: start.y + NUDGE_STEP });
    await nudge(0.5, 0);
    await settlesAt(rig.env, details, { ...start, x: start.x - NUDGE_STEP / 2, y: start.y + NUDGE_STEP });
    await nudge(3, 0);
    await settlesAt(rig.env, details, { ...start, y: start.y + NUDGE_STEP }, "held at the right margin");
  });

  it("reset_floating_layout gives every floating window its default frame and tells every page", async () => {
    const { env, shell } = rig;
    const main = await shellWindow(env, "main");
    const launcher = await shellWindow(env, "launcher");
    const mainBefore = await frameOf(env, main);
    for (const [label, preset] of [
      ["launcher", "bottom-left"],
      ["create", "right"],
    ]) {
      await shell.waitForPage(label);
      assert.deepEqual(await invokeFrom(shell, label, "place_floating_window", { label, preset, offsetX: 0, offsetY: 0 }), { value: null });
    }
    await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher", presetPlace(rig.area, "launcher", "bottom-left")));

    const pages = await labels(shell);
    assert.deepEqual(pages, ["active", "create", "details-ord-41", "launcher", "main"]);
    for (const label of pages) {
      await shell.waitForPage(label);
      await recordEvents(shell, label, "floating-layout-reset");
    }

    assert.deepEqual(await invokeFrom(shell, "launcher", "reset_floating_layout"), { value: null });
    await expectFloatingFrame(rig, details, "details", framed(rig.area, "details"));
    await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher"));
    for (const label of pages) {
      const heard = await waitFor(() => recordedEvents(shell, label, "floating-layout-reset"), (events) => events?.length > 0, {
        what: `the reset event in ${label}`,
      });
      assert.deepEqual(heard, [null], `${label} heard the reset once, with null`);
    }
    assert.deepEqual(await frameOf(env, main), mainBefore, "main is not framed");

    // The hidden panel was framed too, and stayed hidden until shown.
    const create = await shellWindow(env, "create");
    assert.equal(await isMapped(env, create), false);
    assert.deepEqual(await invokeFrom(shell, "main", "show_create"), { value: null });
    await expectFloatingFrame(rig, create, "create", framed(rig.area, "create"));
  });

  it("show_phone_keypad puts the keypad beside create without taking create's focus; presses reach create only", async () => {
    const { env, shell } = rig;
    const create = await shellWindow(env, "create");
    await settlesMapped(env, create, true, "create");
    assert.deepEqual(await invokeFrom(shell, "create", "show_phone_keypad"), { value: null });
    const keypad = await shellWindow(env, "phone-keypad");
    const c = await frameOf(env, create);
    const beside = { x: c.x + c.width + 10, y: c.y + (c.height - 318) * 0.64 };
    await expectFloatingFrame(rig, keypad, "phone-keypad", framed(rig.area, "phone-keypad", beside));
    assert.deepEqual(await sizeHints(env, keypad), { min: { width: 228, height: 318 }, max: { width: 228, height: 318 } });

    // Shown again while it exists: placed again, and create keeps the keyboard.
    await invokeFrom(shell, "create", "hide_phone_keypad");
    await settlesMapped(env, keypad, false, "the keypad");
    await invokeFrom(shell, "main", "show_create");
    const activeWindow = async () => Number((await x(env, "xprop", "-root", "_NET_ACTIVE_WINDOW")).split("#")[1]);
    await waitFor(activeWindow, (id) => id === Number(create), { what: "create to hold the focus" });
    await invokeFrom(shell, "create", "show_phone_keypad");
    await settlesMapped(env, keypad, true, "the keypad");
    assert.equal(await activeWindow(), Number(create), "create keeps the focus");

    await shell.waitForPage("phone-keypad");
    for (const label of ["create", "main"]) await recordEvents(shell, label, "phone-keypad-press");
    for (const action of ["7", "backspace", "not an action"]) {
      assert.deepEqual(await invokeFrom(shell, "phone-keypad", "phone_keypad_press", { action }), { value: null });
    }
    const heard = await waitFor(() => recordedEvents(shell, "create", "phone-keypad-press"), (events) => events.length === 3, {
      what: "three presses in create",
    });
    assert.deepEqual(heard, ["7", "backspace", "not an action"]);
    assert.deepEqual(await recordedEvents(shell, "main", "phone-keypad-press"), []);

    assert.deepEqual(await invokeFrom(shell, "main", "hide_protected_windows"), { value: null });
    await settlesMapped(env, create, false, "create");
    await settlesMapped(env, keypad, false, "the keypad");
  });

  it("a page places and nudges its own window only; naming another moves nothing", async () => {
    const { env, shell } = rig;
    const main = await shellWindow(env, "main");
    const launcher = await shellWindow(env, "launcher");
    await shell.waitForPage("launcher");
    const frames = async () => [await frameOf(env, main), await frameOf(env, launcher)];
    const before = await frames();
    for (const [from, command, args] of [
      ["launcher", "place_floating_window", { label: "main", preset: "center", offsetX: 0, offsetY: 0 }],
      ["launcher", "nudge_floating_window", { label: "main", dx: 3, dy: 3 }],
      ["main", "place_floating_window", { label: "launcher", preset: "right", offsetX: 0, offsetY: 0 }],
      ["main", "nudge_floating_window", { label: "launcher", dx: 2, dy: 2 }],
    ]) {
      assert.deepEqual(await invokeFrom(shell, from, command, args), { value: null }, `${from} ${command} ${args.label}`);
    }
    // Its own placement, sent after the others, has landed once the launcher stands there.
    await invokeFrom(shell, "launcher", "place_floating_window", { label: "launcher", preset: "bottom-left", offsetX: 0, offsetY: 0 });
    await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher", presetPlace(rig.area, "launcher", "bottom-left")));
    assert.deepEqual(await frameOf(env, main), before[0], "main did not move");
    await invokeFrom(shell, "launcher", "place_floating_window", { label: "launcher", preset: "left", offsetX: 0, offsetY: 0 });
    await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher", presetPlace(rig.area, "launcher", "left")));
  });

  it("rejects bad commands and arguments with the shell's texts, and moves nothing", async () => {
    const launcher = await shellWindow(rig.env, "launcher");
    const before = await frameOf(rig.env, launcher);
    const cases = [
      ["show_details", {}, /^invalid args `orderId` for command `show_details`: command show_details missing required key orderId$/],
      ["show_details", { orderId: 7 }, /^invalid args `orderId` for command `show_details`: invalid type: integer `7`, expected a string$/],
      ["nudge_floating_window", { label: "launcher", dx: 1.5, dy: null }, /^invalid args `dy` for command `nudge_floating_window`: invalid type: null, expected a 64-bit float$/],
      // The shell's services read their arguments with the same words.
      ["plugin:window|set_title", { title: 7 }, /^invalid args `title` for command `plugin:window\|set_title`: invalid type: integer `7`, expected a string$/],
      ["plugin:notification|notify", { body: "x" }, /^invalid args `title` for command `plugin:notification\|notify`: command plugin:notification\|notify missing required key title$/],
      ["plugin:process|exit", { code: 1.5 }, /^invalid args `code` for command `plugin:process\|exit`: invalid type: floating point `1.5`, expected an integer from -2147483648 to 2147483647$/],
      ["place_floating_window", { label: "launcher", preset: "top", offsetX: "10", offsetY: 0 }, /^invalid args `offsetX` for command `place_floating_window`: ./],
      ["place_floating_window", { label: "launcher", preset: "top", offsetX: 0 }, /^invalid args `offsetY` for command `place_floating_window`: command place_floating_window missing required key offsetY$/],
      ["Show_main", {}, /^Command Show_main not found$/],
      ["show_main ", {}, /^Command show_main  not found$/],
    ];
    for (const [command, args, error] of cases) {
      const answer = await invokeFrom(rig.shell, "main", command, args);
      assert.match(answer.error ?? "", error, `${command} ${JSON.stringify(args)}`);
    }
    assert.deepEqual(await frameOf(rig.env, launcher), before);
  });

  for (const label of ["main", "details-ord-41"]) {
    it(`refuses a not-granted window command (maximise) from ${label}; the window stays as it was`, async () => {
      const { env, shell } = rig;
      const id = await shellWindow(env, label === "main" ? "main" : "details");
      const before = await frameOf(env, id);
      const answer = await invokeFrom(shell, label, "plugin:window|maximize", {});
      assert.deepEqual(answer, { error: "Command plugin:window|maximize not allowed by ACL" });

      // A later command that does reach the window system has landed first.
      const launcher = await shellWindow(env, "launcher");
      const to = label === "main" ? "top" : "center";
      await invokeFrom(shell, "launcher", "place_floating_window", { label: "launcher", preset: to, offsetX: 0, offsetY: 0 });
      await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher", presetPlace(rig.area, "launcher", to)));

      assert.deepEqual(await frameOf(env, id), before);
      const state = await netWmState(env, id);
      assert.ok(!state.some((atom) => atom.startsWith("_NET_WM_STATE_MAXIMIZED")), state.join());
    });
  }

  it("show_details with an id that is no window label opens nothing and answers null", async () => {
    const { env, shell } = rig;
    const labelsBefore = await labels(shell);
    for (const orderId of [" ", "a b", "&", "x&window=main", ".", "..", "#", "?", "%", "a\nb"]) {
      assert.deepEqual(await invokeFrom(shell, "main", "show_details", { orderId }), { value: null }, JSON.stringify(orderId));
    }
    // A good id opened afterwards is the only new window, in the shell and on the screen.
    assert.deepEqual(await invokeFrom(shell, "main", "show_details", { orderId: "ord-42" }), { value: null });
    await waitFor(() => shellWindowsTitled(env, TITLES.details), (ids) => ids.length === 2, { what: "the second details window" });
    assert.deepEqual(await labels(shell), [...labelsBefore, "details-ord-42"].sort());
  });

  it("show_details with an empty id shows the active-orders panel", async () => {
    const active = await shellWindow(rig.env, "active");
    assert.equal(await isMapped(rig.env, active), false);
    assert.deepEqual(await invokeFrom(rig.shell, "main", "show_details", { orderId: "" }), { value: null });
    await settlesMapped(rig.env, active, true, "active");
    await expectFloatingFrame(rig, active, "active", framed(rig.area, "active"));
    assert.equal((await labels(rig.shell)).filter((l) => l.startsWith("details-")).length, 2);
  });
});

describe("floating windows at scale 2", () => {
  const scale = 2;
  const rig = withShell({ env: { GDK_SCALE: String(scale) }, scale });

  it("frames in logical pixels against the logical work area", async () => {
    const watch = await watchNewWindows(rig.env);
    assert.deepEqual(await invokeFrom(rig.shell, "main", "show_details", { orderId: "hidpi" }), { value: null });
    const details = await shellWindow(rig.env, "details");
    const frame = framed(rig.area, "details");
    try {
      const first = await waitFor(() => watch.firstFrame(details), Boolean, { interval: 40, what: "the first frame of details" });
      assert.deepEqual(first, onScreen(frame, scale), "built at its default frame");
    } finally {
      watch.stop();
    }
    await expectFloatingFrame(rig, details, "details", framed(rig.area, "details", presetPlace(rig.area, "details", "left")), scale);
    assert.deepEqual(await sizeHints(rig.env, details), {
      min: { width: 360 * scale, height: 320 * scale },
      max: { width: frame.maxWidth * scale, height: frame.maxHeight * scale },
    });

    await rig.shell.waitForPage("details-hidpi");
    const place = (preset) => invokeFrom(rig.shell, "details-hidpi", "place_floating_window", { label: "details-hidpi", preset, offsetX: 0, offsetY: 0 });
    await place("right");
    const right = framed(rig.area, "details", presetPlace(rig.area, "details", "right"));
    await expectFloatingFrame(rig, details, "details", right, scale);
    await invokeFrom(rig.shell, "details-hidpi", "nudge_floating_window", { label: "details-hidpi", dx: -1, dy: 0 });
    await expectFloatingFrame(rig, details, "details", { ...right, x: right.x - NUDGE_STEP }, scale);
  });
});

describe("floating windows with a dock on the left edge", () => {
  const rig = withShell({
    beforeLaunch: async ({ session, env }) => {
      session.spawn("trayer", ["--SetDockType", "true", "--SetPartialStrut", "true", "--edge", "left"]);
      await waitFor(() => workArea(env), (area) => area.x > 0, { what: "the dock to reserve the left edge" });
    },
  });

  it("keeps the margin from the work area's own origin", async () => {
    assert.ok(rig.area.x > 0, JSON.stringify(rig.area));
    const launcher = await shellWindow(rig.env, "launcher");
    await rig.shell.waitForPage("launcher");
    await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher", presetPlace(rig.area, "launcher", "left")));
    assert.equal((await frameOf(rig.env, launcher)).x, rig.area.x + 16);

    await invokeFrom(rig.shell, "launcher", "place_floating_window", { label: "launcher", preset: "right", offsetX: 0, offsetY: 0 });
    await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher", presetPlace(rig.area, "launcher", "right")));
    assert.deepEqual(await invokeFrom(rig.shell, "main", "reset_floating_layout"), { value: null });
    await expectFloatingFrame(rig, launcher, "launcher", framed(rig.area, "launcher"));
  });
});
