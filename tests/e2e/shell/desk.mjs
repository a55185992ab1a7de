// A picture of one window of the shell, for the tests that look at what a merchant sees.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/** Lets the window paint, then crops its frame out of a picture of the whole screen. */
export async function screenshotWindow(shell, label, file) {
  await shell.evalIn(label, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await new Promise((resolve) => setTimeout(resolve, 500));
  const { outer } = await shell.window(label);
  const folder = mkdtempSync(path.join(tmpdir(), "drovika-shot-"));
  try {
    const whole = path.join(folder, "screen.png");
    await shell.session.screenshot(whole);
    const crop = `${outer.width}x${outer.height}+${Math.max(0, outer.x)}+${Math.max(0, outer.y)}`;
    await run("convert", [whole, "-crop", crop, "+repage", file]);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

