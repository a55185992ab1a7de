// Reading the shell's windows back from the X server, and real input through
// xdotool. Every helper takes the rig's environment (DISPLAY and the rest).
import { spawn } from "node:child_process";
import { isDeepStrictEqual } from "node:util";
import { runTool, waitFor } from "./rig.mjs";

export async function x(env, command, ...args) {
  const { stdout } = await runTool(command, args, { env, encoding: "utf8" });
  return stdout;
}

// What the X server answers about a window that is no longer there (xwininfo and xprop word it
// differently). Windows come and go while the tests look: such an answer means "gone".
const WINDOW_GONE = /Bad ?Window|Bad ?Drawable|No such window|Can't (get|query) /;

/** `x` about one window: null when the window is gone. */
async function xAbout(env, command, ...args) {
  try {
    return await x(env, command, ...args);
  } catch (error) {
    if (WINDOW_GONE.test(String(error.stderr))) return null;
    throw error;
  }
}

// The window titles the shell gives each kind of window.
export const TITLES = {
  main: "Drovika Merchant",
  create: "Nouvelle livraison",
  active: "Commandes actives",
  details: "Détails de la commande",
  launcher: "Drovika",
  "phone-keypad": "Clavier telephone",
};

const SHELL_CLASS = '("drovika-merchant" "Drovika-merchant")';

// The work area of the current desktop, as the window manager publishes it.
export async function workArea(env) {
  const desktop = Number((await x(env, "xprop", "-root", "_NET_CURRENT_DESKTOP")).match(/= (\d+)/)?.[1] ?? 0);
  const text = await x(env, "xprop", "-root", "_NET_WORKAREA");
  if (!text.includes("=")) throw new Error("the window manager has published no work area");
  const values = text.split("=")[1].split(",").map(Number);
  const [left, top, width, height] = values.slice(desktop * 4, desktop * 4 + 4);
  return { x: left, y: top, width, height };
}

// One line of `xwininfo -tree`: id, name, class text, and client geometry.
function parseTreeLine(line) {
  const match = line.match(/^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): (\(.*?\))\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+)$/);
  if (!match) return null;
  const [, indent, id, name = "", cls, width, height, absX, absY] = match;
  return { depth: indent.length, id, name, cls, width: +width, height: +height, x: +absX, y: +absY };
}

// The walk is not atomic: one that met a window closing on its way is walked again, and the
// window is gone by then. A screen whose windows keep coming and going may take a few walks.
const TREE_WALKS = 20;

/** `xwininfo -tree` of the root, or of window `id`: null once that window itself is gone. */
async function walkTree(env, id = null) {
  for (let walk = 1; ; walk++) {
    const text = await xAbout(env, "xwininfo", "-tree", ...(id === null ? ["-root"] : ["-id", id]));
    if (text !== null) return text;
    if (id !== null && (await windowInfo(env, id)) === null) return null;
    if (walk === TREE_WALKS) throw new Error(`windows came and went through ${TREE_WALKS} walks of the window tree`);
  }
}

export async function tree(env) {
  return (await walkTree(env)).split("\n").map(parseTreeLine).filter(Boolean);
}

// The shell's client windows (mapped or not) whose title is `title`.
export async function shellWindowsTitled(env, title) {
  return (await tree(env)).filter((w) => w.cls === SHELL_CLASS && w.name === title).map((w) => w.id);
}

// The one X window of the shell with the title of `kind`.
export async function shellWindow(env, kind) {
  const ids = await waitFor(() => shellWindowsTitled(env, TITLES[kind]), (found) => found.length === 1, {
    interval: 40,
    what: `one X window titled ${TITLES[kind]}`,
  });
  return ids[0];
}

// Client-area geometry and state of a window, from `xwininfo -id`; null once it is gone.
export async function windowInfo(env, id) {
  const text = await xAbout(env, "xwininfo", "-id", id);
  if (text === null) return null;
  const field = (name) => text.match(new RegExp(`${name}:\\s+(.*)`))?.[1].trim();
  return {
    x: Number(field("Absolute upper-left X")),
    y: Number(field("Absolute upper-left Y")),
    width: Number(field("Width")),
    height: Number(field("Height")),
    mapped: field("Map State") === "IsViewable",
    overrideRedirect: field("Override Redirect State") === "yes",
  };
}

export async function windowDepth(env, id) {
  const text = await xAbout(env, "xwininfo", "-id", id);
  return text === null ? null : Number(text.match(/Depth: (\d+)/)?.[1]);
}

/** Null once the window is gone. */
export async function frameOf(env, id) {
  const info = await windowInfo(env, id);
  if (info === null) return null;
  const { x: left, y: top, width, height } = info;
  return { x: left, y: top, width, height };
}

/** A window that is gone is not mapped. */
export async function isMapped(env, id) {
  return (await windowInfo(env, id))?.mapped ?? false;
}

// The minimum and maximum client sizes the program gave the window manager; null once it is gone.
export async function sizeHints(env, id) {
  const text = await xAbout(env, "xprop", "-id", id, "WM_NORMAL_HINTS");
  if (text === null) return null;
  const size = (kind) => {
    const match = text.match(new RegExp(`program specified ${kind} size: (\\d+) by (\\d+)`));
    return match ? { width: +match[1], height: +match[2] } : null;
  };
  return { min: size("minimum"), max: size("maximum") };
}

export async function netWmState(env, id) {
  const text = await xAbout(env, "xprop", "-id", id, "_NET_WM_STATE");
  if (text === null) return null;
  return (text.split("=")[1] ?? "").split(",").map((atom) => atom.trim()).filter(Boolean);
}

export async function frameExtents(env, id) {
  const text = await xAbout(env, "xprop", "-id", id, "_NET_FRAME_EXTENTS");
  if (text === null) return null;
  return (text.split("=")[1] ?? "").split(",").map(Number);
}

// Listens to the root window's children (map, unmap, configure) and its properties (the active
// window among them), in the order the X server sends them.
export async function watchRoot(env) {
  const xev = spawn("xev", ["-root", "-event", "substructure", "-event", "property"], { env, stdio: ["ignore", "pipe", "ignore"] });
  let text = "";
  xev.stdout.on("data", (chunk) => (text += chunk));
  const probe = `_DROVIKA_E2E_${process.pid}`;
  await waitFor(
    async () => {
      await x(env, "xprop", "-root", "-f", probe, "8s", "-set", probe, "ready");
      return text.includes(probe);
    },
    Boolean,
    { interval: 50, what: "xev to listen" },
  );
  return {
    /**
     * Every event so far: { type, window, parent, atom, text }: `window` the child the event is
     * about (xev names the root first), `parent` a reparented child's new parent, `atom` the
     * property changed.
     */
    events() {
      return text
        .split(/\n\s*\n/)
        .map((event) => event.replace(/\s+/g, " ").trim())
        .filter(Boolean)
        .map((event) => ({
          type: event.split(" ")[0],
          window: [...event.matchAll(/ window (0x[0-9a-f]+)/g)].at(-1)?.[1] ?? null,
          parent: event.match(/ parent (0x[0-9a-f]+)/)?.[1] ?? null,
          atom: event.match(/ atom 0x[0-9a-f]+ \(([^)]+)\)/)?.[1] ?? null,
          text: event,
        }));
    },
    stop: () => xev.kill("SIGTERM"),
  };
}

// Watches the root window's children: the frame each window was first
// configured with, before the window manager framed it or a page moved it.
export async function watchNewWindows(env) {
  const root = await watchRoot(env);
  return {
    firstFrame(id) {
      for (const { text } of root.events()) {
        const match = text.match(/^ConfigureNotify event.* window (0x[0-9a-f]+), \((-?\d+),(-?\d+)\), width (\d+), height (\d+)/);
        if (match && Number(match[1]) === Number(id)) return { x: +match[2], y: +match[3], width: +match[4], height: +match[5] };
      }
      return null;
    },
    stop: root.stop,
  };
}

// The root's child that holds a client window: its window manager frame; null once it is gone.
export async function topLevelOf(env, id) {
  let current = id;
  for (;;) {
    const text = await walkTree(env, current);
    if (text === null) return null;
    const root = text.match(/Root window id: (0x[0-9a-f]+)/)?.[1];
    const parent = text.match(/Parent window id: (0x[0-9a-f]+)/)?.[1];
    if (!parent || Number(parent) === Number(root)) return current;
    current = parent;
  }
}

// The ids of the shell's client windows, mapped or not.
export async function shellWindows(env) {
  return (await tree(env)).filter((w) => w.cls === SHELL_CLASS).map((w) => w.id);
}

// The shell's icon embedded in the tray host's panel.
export async function trayIcon(env) {
  const windows = await tree(env);
  const panel = windows.findIndex((w) => w.cls === '("panel" "trayer")');
  if (panel < 0) return null;
  for (const w of windows.slice(panel + 1)) {
    if (w.depth <= windows[panel].depth) break;
    if (w.cls.startsWith('("drovika-merchant"') && w.width > 1 && w.height > 1) return w;
  }
  return null;
}

// Mapped override-redirect windows of the shell: its open popup menus.
export async function openPopups(env) {
  const candidates = (await tree(env)).filter((w) => w.depth === 5 && w.cls === SHELL_CLASS && w.width > 10);
  const popups = [];
  for (const w of candidates) {
    // A menu that closed since the walk is no open menu.
    const info = await windowInfo(env, w.id);
    if (info?.mapped && info.overrideRedirect) popups.push({ id: w.id, ...info });
  }
  return popups;
}

export async function clickAt(env, point, button = 1) {
  await x(env, "xdotool", "mousemove", String(point.x), String(point.y), "click", String(button));
}

/** A real drag with the left button: press at `from`, move there in small steps, release at `to`. */
export async function dragWithPointer(env, from, to, steps = 20) {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  await x(env, "xdotool", "mousemove", String(from.x), String(from.y));
  await pause(100);
  await x(env, "xdotool", "mousedown", "1");
  for (let i = 1; i <= steps; i++) {
    const at = (a, b) => String(Math.round(a + ((b - a) * i) / steps));
    await x(env, "xdotool", "mousemove", at(from.x, to.x), at(from.y, to.y));
    await pause(30);
  }
  // The drop target answers the last position before the release counts.
  await pause(300);
  await x(env, "xdotool", "mouseup", "1");
}

export function centre(rect) {
  return { x: Math.floor(rect.x + rect.width / 2), y: Math.floor(rect.y + rect.height / 2) };
}

// Waits until the window stands at `expected`.
export function settlesAt(env, id, expected, what = "the window") {
  return waitFor(() => frameOf(env, id), (frame) => isDeepStrictEqual(frame, expected), {
    interval: 40,
    what: `${what} to stand at ${JSON.stringify(expected)}`,
  });
}

export function settlesMapped(env, id, mapped, what = "the window") {
  return waitFor(() => isMapped(env, id), (now) => now === mapped, { interval: 40, what: `${what} mapped: ${mapped}` });
}
