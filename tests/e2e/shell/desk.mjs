// What a merchant sees and does on the shell's frameless windows: pictures of the windows, and
// real pointer input on their pages' elements through xdotool.
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { clickAt, x } from "./x11.mjs";

const run = promisify(execFile);

/** Lets the pages of `labels` paint what they now hold. */
async function letPaint(shell, labels) {
  for (const label of labels) {
    await shell.evalIn(label, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
}

function cropOf({ outer }) {
  return `${outer.width}x${outer.height}+${Math.max(0, outer.x)}+${Math.max(0, outer.y)}`;
}

/** Lets the window paint, then crops its frame out of a picture of the whole screen. */
export async function screenshotWindow(shell, label, file) {
  await letPaint(shell, [label]);
  const folder = mkdtempSync(path.join(tmpdir(), "drovika-shot-"));
  try {
    const whole = path.join(folder, "screen.png");
    await shell.session.screenshot(whole);
    await run("convert", [whole, "-crop", cropOf(await shell.window(label)), "+repage", file]);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/**
 * One picture of the screen, `<folder>/<step>-screen.png`, and every shown window cropped out of
 * it as `<folder>/<step>-<label>.png` (a window covered by another shows what covers it, as the
 * merchant would see it). Answers the labels pictured.
 */
export async function screenshotShownWindows(shell, folder, step) {
  mkdirSync(folder, { recursive: true });
  const shown = (await shell.windows()).filter((w) => w.visible);
  await letPaint(shell, shown.map((w) => w.label));
  const whole = path.join(folder, `${step}-screen.png`);
  await shell.session.screenshot(whole);
  const windows = (await shell.windows()).filter((w) => w.visible);
  for (const w of windows) {
    await run("convert", [whole, "-crop", cropOf(w), "+repage", path.join(folder, `${step}-${w.label}.png`)]);
  }
  return windows.map((w) => w.label);
}

/**
 * The screen point at the centre of the element that `find` (a page expression) names in the
 * frameless window `label`, and the element's bottom edge on the screen.
 */
export async function pointIn(shell, label, find) {
  const rect = await shell.evalIn(
    label,
    `const element = ${find};
     if (!element) throw new Error("no such element");
     const r = element.getBoundingClientRect();
     return { x: r.x + r.width / 2, y: r.y + r.height / 2, bottom: r.bottom };`,
  );
  const { outer } = await shell.window(label);
  return { x: Math.round(outer.x + rect.x), y: Math.round(outer.y + rect.y), bottom: Math.round(outer.y + rect.bottom) };
}

/** A page expression for the first element matching `selector`. */
export const element = (selector) => `document.querySelector(${JSON.stringify(selector)})`;

/** A page expression for the first element matching `selector` whose trimmed text is `text`. */
export const elementWithText = (selector, text) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;

/** A real click of the left button on an element of a frameless window. */
export async function clickIn(shell, label, find) {
  await clickAt(shell.session.env, await pointIn(shell, label, find));
}

/** Moves the pointer off the windows, so that no tooltip shows in a picture. */
export function parkPointer(shell) {
  return x(shell.session.env, "xdotool", "mousemove", "1200", "1070");
}
