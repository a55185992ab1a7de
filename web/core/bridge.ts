// The one place where pages talk to the desktop shell. Outside the shell every
// operation does nothing, so the same pages run unchanged in a plain browser.
import grants from "../../desktop/config/grants.json";

export type ShellEventHandler = (payload: unknown) => void;
export type ShellUnlisten = () => Promise<void>;

/** The page interface that the shell injects into every window before any page script runs. */
export interface DrovikaShell {
  /** The label of the window this page runs in, written by the shell. */
  readonly label: string;
  /** Resolves with the command's JSON answer; rejects with an Error carrying the shell's text. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Listens to a shell event from any source; the handler receives the event's payload. */
  listen(event: string, handler: ShellEventHandler): Promise<ShellUnlisten>;
}

declare global {
  interface Window {
    __drovikaShell?: DrovikaShell;
  }
}

export type WindowView = "main" | "create" | "active" | "details" | "launcher" | "phone-keypad";
export type KeypadAction =
  | "0" | "1" | "2" | "3" | "4" | "5" | "6" | "7" | "8" | "9"
  | "clear"
  | "backspace";
export type FloatingPreset = "top" | "left" | "right" | "center" | "bottom-left" | "bottom-right";
export type ResizeDirection =
  | "East" | "North" | "NorthEast" | "NorthWest"
  | "South" | "SouthEast" | "SouthWest" | "West";

export interface FloatingPlacementRequest {
  label: string;
  preset: FloatingPreset | string;
  offsetX?: number;
  offsetY?: number;
}

function shell(): DrovikaShell | undefined {
  return typeof window === "undefined" ? undefined : (window.__drovikaShell ?? undefined);
}

/** True inside the desktop shell: it injects its page interface before any page script runs. */
export function isDesktopShell(): boolean {
  return shell() !== undefined;
}

/** The page's view from the query member `window`; "main" when absent or empty. */
export function readWindowName(): string {
  if (typeof window === "undefined") return "main";
  const name = new URLSearchParams(window.location.search).get("window");
  return name ? name : "main";
}

/** Read once when the page script loads; it never changes during the page's life. */
export const currentWindowName: string = readWindowName();

/** The shell's label of this window; outside the shell the view from the URL. */
export function currentWindowLabel(): string {
  return shell()?.label ?? readWindowName();
}

// Service keys are taken from the grant data the shell compiles in, so the pages
// can only ask for what the shell grants.
const grantedServices: Readonly<Record<string, readonly string[]>> = grants.commands;

export function serviceKey(service: string, command: string): string {
  if (!grantedServices[service]?.includes(command)) {
    throw new Error(`plugin:${service}|${command} is not granted to the pages`);
  }
  return `plugin:${service}|${command}`;
}

/** Invokes a granted platform service command; failures reach the caller. */
export async function invokeService(
  service: string,
  command: string,
  args: Record<string, unknown> = {},
): Promise<unknown> {
  const target = shell();
  if (!target) return undefined;
  return target.invoke(serviceKey(service, command), args);
}

// Program commands: awaited by the caller, but a failure is only logged.
async function runCommand(command: string, args: Record<string, unknown> = {}): Promise<void> {
  const target = shell();
  if (!target) return;
  try {
    await target.invoke(command, args);
  } catch (error) {
    console.error(`${command} failed`, error);
  }
}

export function showMainWindow(): Promise<void> {
  return runCommand("show_main");
}

export function openWindow(name: string, options: { orderId?: string | null } = {}): Promise<void> {
  switch (name) {
    case "create":
      return runCommand("show_create");
    case "active":
      return runCommand("show_active");
    case "details":
      return runCommand("show_details", { orderId: options.orderId || "" });
    default:
      return Promise.resolve();
  }
}

export function hidePhoneKeypad(): Promise<void> {
  return runCommand("hide_phone_keypad");
}

export function sendKeypadPress(action: KeypadAction): Promise<void> {
  return runCommand("phone_keypad_press", { action });
}

export function hideProtectedWindows(): Promise<void> {
  return runCommand("hide_protected_windows");
}

export function placeFloatingWindow({ label, preset, offsetX = 0, offsetY = 0 }: FloatingPlacementRequest): Promise<void> {
  return runCommand("place_floating_window", { label, preset, offsetX, offsetY });
}

export function nudgeFloatingWindow(label: string, dx: number, dy: number): Promise<void> {
  return runCommand("nudge_floating_window", { label, dx, dy });
}

export function requestFloatingReset(): Promise<void> {
  return runCommand("reset_floating_layout");
}

// Current-window operations: the shell acts on the caller's own window, and
// failures are passed on to the caller.
async function onCurrentWindow(command: string, args: Record<string, unknown> = {}): Promise<void> {
  await invokeService("window", command, args);
}

export async function closeCurrentWindow(): Promise<void> {
  if (!isDesktopShell()) return;
  // The keypad belongs to the new-delivery panel and must not outlive it on screen.
  if (currentWindowLabel() === "create") await hidePhoneKeypad();
  await onCurrentWindow("close");
}

export function hideCurrentWindow(): Promise<void> {
  return onCurrentWindow("hide");
}

export function startWindowDrag(): Promise<void> {
  return onCurrentWindow("start_dragging");
}

export function startWindowResize(direction: ResizeDirection = "SouthEast"): Promise<void> {
  return onCurrentWindow("start_resize_dragging", { direction });
}

export function setCurrentWindowTitle(title: string): Promise<void> {
  return onCurrentWindow("set_title", { title });
}

/** Encoded image bytes (PNG, ICO...) as fetched; the shell decodes them. */
export function setCurrentWindowIcon(bytes: Uint8Array): Promise<void> {
  return onCurrentWindow("set_icon", { bytes: toBase64(bytes) });
}

/** The tray icon's id when the shell has a tray icon under it, else null. */
export async function findTrayIcon(id: string): Promise<string | null> {
  const found = await invokeService("tray", "get_by_id", { id });
  return typeof found === "string" && found ? found : null;
}

export async function setTrayTooltip(id: string, tooltip: string): Promise<void> {
  await invokeService("tray", "set_tooltip", { id, tooltip });
}

export async function setTrayIcon(id: string, bytes: Uint8Array): Promise<void> {
  await invokeService("tray", "set_icon", { id, bytes: toBase64(bytes) });
}

/** A newer release that the shell's updater offers. */
export interface UpdateOffer {
  version: string;
  currentVersion?: string;
  notes?: string;
  date?: string;
}

/** What the shell reports while it downloads an update, in this order. */
export type UpdateDownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const UPDATE_PROGRESS_EVENT = "update-download-progress";

/** Asks the shell's updater for a newer release; null when there is none (or outside the shell). */
export async function checkForUpdate(timeoutMs: number): Promise<UpdateOffer | null> {
  const answer = await invokeService("updater", "check", { timeout: timeoutMs });
  if (answer === null || answer === undefined) return null;
  const version = (answer as { version?: unknown }).version;
  if (typeof answer !== "object" || typeof version !== "string" || !version) {
    throw new Error("the updater's offer carries no version");
  }
  return answer as UpdateOffer;
}

function readDownloadEvent(payload: unknown): UpdateDownloadEvent | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { event, data } = payload as { event?: unknown; data?: Record<string, unknown> };
  if (event === "Finished") return { event };
  if (event === "Started") {
    const length = data?.contentLength;
    return { event, data: typeof length === "number" && Number.isFinite(length) && length >= 0 ? { contentLength: length } : {} };
  }
  if (event === "Progress" && typeof data?.chunkLength === "number" && Number.isFinite(data.chunkLength)) {
    return { event, data: { chunkLength: data.chunkLength } };
  }
  return null;
}

/** Downloads and installs the offered update; resolves once it is installed. */
export async function downloadAndInstallUpdate(onEvent: (event: UpdateDownloadEvent) => void): Promise<void> {
  const unlisten = await listenShellEvent(UPDATE_PROGRESS_EVENT, (payload) => {
    const event = readDownloadEvent(payload);
    if (event) onEvent(event);
  });
  try {
    await invokeService("updater", "download_and_install");
  } finally {
    await unlisten().catch(() => {});
  }
}

export async function restartApp(): Promise<void> {
  await invokeService("process", "restart");
}

/** Listens to a shell event; outside the shell nothing is heard and the unlisten does nothing. */
export async function listenShellEvent(event: string, handler: ShellEventHandler): Promise<ShellUnlisten> {
  const target = shell();
  if (!target) return async () => {};
  return target.listen(event, handler);
}

/** Turns start at login on when it is off; silent on any failure. */
export async function ensureAutostart(): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    const enabled = await invokeService("autostart", "is_enabled");
    if (enabled !== true) await invokeService("autostart", "enable");
  } catch {
    // Start at login is a convenience; the page goes on without it.
  }
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}
