import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ANSWER_LIMIT } from "../test/answerLimit";
import * as bridge from "./bridge";
import { FakeShell, installFakeShell, isGrantedServiceKey, PROGRAM_COMMANDS } from "../test/fakeShell";

type Case = [name: string, run: () => Promise<unknown>, cmd: string, args: Record<string, unknown>];

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 255]);
const PNG_BASE64 = "iVBORw0KGgoA/w==";

// Every wrapper with exactly what it must send.
const commandWrappers: Case[] = [
  ["showMainWindow", () => bridge.showMainWindow(), "show_main", {}],
  ["openWindow create", () => bridge.openWindow("create"), "show_create", {}],
  ["openWindow active", () => bridge.openWindow("active"), "show_active", {}],
  ["openWindow details", () => bridge.openWindow("details", { orderId: "o-42" }), "show_details", { orderId: "o-42" }],
  ["openWindow details without id", () => bridge.openWindow("details"), "show_details", { orderId: "" }],
  ["openWindow details with empty id", () => bridge.openWindow("details", { orderId: "" }), "show_details", { orderId: "" }],
  ["hidePhoneKeypad", () => bridge.hidePhoneKeypad(), "hide_phone_keypad", {}],
  ["sendKeypadPress", () => bridge.sendKeypadPress("backspace"), "phone_keypad_press", { action: "backspace" }],
  ["hideProtectedWindows", () => bridge.hideProtectedWindows(), "hide_protected_windows", {}],
  [
    "placeFloatingWindow with offsets",
    () => bridge.placeFloatingWindow({ label: "active", preset: "bottom-right", offsetX: -28, offsetY: 56 }),
    "place_floating_window",
    { label: "active", preset: "bottom-right", offsetX: -28, offsetY: 56 },
  ],
  [
    "placeFloatingWindow without offsets",
    () => bridge.placeFloatingWindow({ label: "details-7", preset: "left" }),
    "place_floating_window",
    { label: "details-7", preset: "left", offsetX: 0, offsetY: 0 },
  ],
  ["nudgeFloatingWindow", () => bridge.nudgeFloatingWindow("launcher", 0.5, -1), "nudge_floating_window", { label: "launcher", dx: 0.5, dy: -1 }],
  ["requestFloatingReset", () => bridge.requestFloatingReset(), "reset_floating_layout", {}],
];

const windowOperations: Case[] = [
  ["hideCurrentWindow", () => bridge.hideCurrentWindow(), "plugin:window|hide", {}],
  ["startWindowDrag", () => bridge.startWindowDrag(), "plugin:window|start_dragging", {}],
  ["startWindowResize default", () => bridge.startWindowResize(), "plugin:window|start_resize_dragging", { direction: "SouthEast" }],
  ["startWindowResize West", () => bridge.startWindowResize("West"), "plugin:window|start_resize_dragging", { direction: "West" }],
  ["setCurrentWindowTitle", () => bridge.setCurrentWindowTitle("Acme Merchant"), "plugin:window|set_title", { title: "Acme Merchant" }],
  ["setCurrentWindowIcon", () => bridge.setCurrentWindowIcon(PNG), "plugin:window|set_icon", { bytes: PNG_BASE64 }],
  ["setTrayTooltip", () => bridge.setTrayTooltip("drovika-merchant", "Acme Merchant"), "plugin:tray|set_tooltip", { id: "drovika-merchant", tooltip: "Acme Merchant" }],
  ["setTrayIcon", () => bridge.setTrayIcon("drovika-merchant", PNG), "plugin:tray|set_icon", { id: "drovika-merchant", bytes: PNG_BASE64 }],
  ["findTrayIcon", () => bridge.findTrayIcon("drovika-merchant"), "plugin:tray|get_by_id", { id: "drovika-merchant" }],
  ["restartApp", () => bridge.restartApp(), "plugin:process|restart", {}],
];

const everyOperation: Array<[string, () => Promise<unknown>]> = [
  ...commandWrappers,
  ...windowOperations,
  ["closeCurrentWindow", () => bridge.closeCurrentWindow()],
  ["ensureAutostart", () => bridge.ensureAutostart()],
  ["listenShellEvent", () => bridge.listenShellEvent("floating-layout-reset", () => {})],
].map(([name, run]) => [name, run] as [string, () => Promise<unknown>]);

function expectOnlyKnownKeys(fake: FakeShell) {
  for (const { cmd } of fake.calls) {
    const known = cmd.startsWith("plugin:") ? isGrantedServiceKey(cmd) : (PROGRAM_COMMANDS as readonly string[]).includes(cmd);
    expect(known, `${cmd} is neither granted nor a program command`).toBe(true);
  }
}

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  consoleError.mockRestore();
  window.history.replaceState(null, "", "/");
});

describe("inside the shell", () => {
  it.each(commandWrappers)("%s sends its command with exactly its arguments", async (_name, run, cmd, args) => {
    const fake = installFakeShell();
    await expect(run()).resolves.toBeUndefined();
    expect(fake.calls).toEqual([{ cmd, args }]);
    expectOnlyKnownKeys(fake);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it.each(windowOperations)("%s sends the granted key with its arguments", async (_name, run, cmd, args) => {
    const fake = installFakeShell();
    await run();
    expect(fake.calls).toEqual([{ cmd, args }]);
    expectOnlyKnownKeys(fake);
  });

  it.each(commandWrappers)("%s logs a refused command and resolves", async (_name, run, cmd) => {
    const fake = installFakeShell().fail(cmd, `Command ${cmd} not found`);
    await expect(run()).resolves.toBeUndefined();
    expect(consoleError).toHaveBeenCalledTimes(1);
    expect(consoleError.mock.calls[0]?.[0]).toBe(`${cmd} failed`);
    expect((consoleError.mock.calls[0]?.[1] as Error).message).toBe(`Command ${cmd} not found`);
    expect(fake.calls).toHaveLength(1);
  });

  it.each(windowOperations)("%s passes a failure on without logging", async (_name, run, cmd) => {
    installFakeShell().fail(cmd, "window is gone");
    await expect(run()).rejects.toThrow("window is gone");
    expect(consoleError).not.toHaveBeenCalled();
  });

  it.each(["launcher", "phone-keypad", "main", "", "Create"])("openWindow(%j) sends nothing", async (name) => {
    const fake = installFakeShell();
    await bridge.openWindow(name, { orderId: "x" });
    expect(fake.calls).toEqual([]);
  });

  it("closeCurrentWindow in create hides the keypad first and waits for it", async () => {
    const fake = installFakeShell("create");
    let releaseKeypad!: () => void;
    fake.answer("hide_phone_keypad", () => new Promise<null>((resolve) => (releaseKeypad = () => resolve(null))));
    const closing = bridge.closeCurrentWindow();
    await vi.waitFor(() => expect(fake.commandNames()).toEqual(["hide_phone_keypad"]), ANSWER_LIMIT);
    releaseKeypad();
    await closing;
    expect(fake.calls).toEqual([
      { cmd: "hide_phone_keypad", args: {} },
      { cmd: "plugin:window|close", args: {} },
    ]);
  });

  it("closeCurrentWindow in create still closes when hiding the keypad fails", async () => {
    const fake = installFakeShell("create").fail("hide_phone_keypad");
    await bridge.closeCurrentWindow();
    expect(fake.commandNames()).toEqual(["hide_phone_keypad", "plugin:window|close"]);
    expect(consoleError.mock.calls[0]?.[0]).toBe("hide_phone_keypad failed");
  });

  it.each(["main", "active", "details-9", "launcher"])("closeCurrentWindow in %s only closes", async (label) => {
    const fake = installFakeShell(label);
    await bridge.closeCurrentWindow();
    expect(fake.calls).toEqual([{ cmd: "plugin:window|close", args: {} }]);
  });

  it("closeCurrentWindow passes a refused close on", async () => {
    installFakeShell("active").fail("plugin:window|close", "not allowed by ACL");
    await expect(bridge.closeCurrentWindow()).rejects.toThrow("not allowed by ACL");
  });

  it.each([
    ["enabled", true, ["plugin:autostart|is_enabled"]],
    ["disabled", false, ["plugin:autostart|is_enabled", "plugin:autostart|enable"]],
    ["unknown answer", null, ["plugin:autostart|is_enabled", "plugin:autostart|enable"]],
  ])("ensureAutostart when %s", async (_name, enabled, expected) => {
    const fake = installFakeShell().answer("plugin:autostart|is_enabled", enabled);
    await bridge.ensureAutostart();
    expect(fake.commandNames()).toEqual(expected);
    expect(fake.calls.every((call) => Object.keys(call.args).length === 0)).toBe(true);
  });

  it.each(["plugin:autostart|is_enabled", "plugin:autostart|enable"])("ensureAutostart is silent when %s fails", async (cmd) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    installFakeShell().fail(cmd);
    await expect(bridge.ensureAutostart()).resolves.toBeUndefined();
    expect(consoleError).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it.each([
    ["drovika-merchant", "drovika-merchant"],
    [null, null],
    ["", null],
  ])("findTrayIcon answers %j as %j", async (answer, expected) => {
    installFakeShell().answer("plugin:tray|get_by_id", answer);
    await expect(bridge.findTrayIcon("drovika-merchant")).resolves.toBe(expected);
  });

  it("encodes large icons without overflowing the call stack", async () => {
    const fake = installFakeShell();
    const bytes = new Uint8Array(300_000).map((_, i) => (i * 7) % 256);
    await bridge.setCurrentWindowIcon(bytes);
    const sent = fake.calls[0]?.args.bytes as string;
    expect(Buffer.from(sent, "base64").equals(Buffer.from(bytes))).toBe(true);
  });

  it("listenShellEvent delivers payloads until unlistened", async () => {
    const fake = installFakeShell("create");
    const heard: unknown[] = [];
    const unlisten = await bridge.listenShellEvent("phone-keypad-press", (payload) => heard.push(payload));
    fake.emit("phone-keypad-press", "7");
    await unlisten();
    fake.emit("phone-keypad-press", "8");
    expect(heard).toEqual(["7"]);
    expect(fake.commandNames()).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
  });

  it("knows its window by the shell's label", () => {
    installFakeShell("details-abc");
    window.history.replaceState(null, "", "/?window=details&orderId=abc");
    expect(bridge.isDesktopShell()).toBe(true);
    expect(bridge.currentWindowLabel()).toBe("details-abc");
    expect(bridge.readWindowName()).toBe("details");
  });

  it("refuses to send a service key the shell does not grant", async () => {
    const fake = installFakeShell();
    await expect(bridge.invokeService("window", "set_size", { width: 1 })).rejects.toThrow("not granted");
    await expect(bridge.invokeService("fs", "read_file")).rejects.toThrow("not granted");
    expect(fake.calls).toEqual([]);
  });
});

describe("outside the shell", () => {
  it.each(everyOperation)("%s resolves without effect", async (_name, run) => {
    await expect(run()).resolves.not.toThrow();
    expect(bridge.isDesktopShell()).toBe(false);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("its unlisten does nothing", async () => {
    const unlisten = await bridge.listenShellEvent("floating-layout-reset", () => {});
    await expect(unlisten()).resolves.toBeUndefined();
  });

  it.each([
    ["/", "main"],
    ["/?window=", "main"],
    ["/?window=create", "create"],
    ["/?window=details&orderId=5", "details"],
    ["/?orderId=5&window=phone-keypad", "phone-keypad"],
    ["/?window=unknown", "unknown"],
  ])("at %s the window name and label are %j", (url, name) => {
    window.history.replaceState(null, "", url);
    expect(bridge.readWindowName()).toBe(name);
    expect(bridge.currentWindowLabel()).toBe(name);
  });

  it("the page's window name is read once, at load", () => {
    expect(bridge.currentWindowName).toBe("main");
  });
});
