// Worst stall of the shell's main thread while pages hand it costly images: the heavy SVG and the
// 20,000 x 20,000 PNG as the operator's logo (sign-in, then every window applies the brand), and
// the PNG straight to the window's set_icon. A control request every 100 ms; each answer's time is
// how long the main thread was held (a request unanswered after 30 s counts as 30 s or more).
// Prints figures only; asserts nothing.
// Run: source scripts/test-env.sh; DROVIKA_BUILD_DIR=$PWD/build/test scripts/own-network.sh node scripts/measure-image-stalls.mjs
// (IMAGE_STALL_WATCH_MS: how long each case is watched, default 40000; IMAGE_STALL_LIMIT_MS: how
// long one request may wait, default 30000; IMAGE_STALL_CASES: the cases to run, by number, e.g. "1,3").
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";
import { heavySvg, pngBomb, serveImages, signInThroughForm } from "../tests/e2e/shell/logo-images.mjs";
import { buildDir, startShell, waitFor, watchMainThread } from "../tests/e2e/shell/rig.mjs";

const WATCH_MS = Number(process.env.IMAGE_STALL_WATCH_MS ?? 40000);
const LIMIT_MS = Number(process.env.IMAGE_STALL_LIMIT_MS ?? 30000);
const CASES = (process.env.IMAGE_STALL_CASES ?? "1,2,3").split(",").map(Number);

function summary(name, times, extra = "") {
  const worst = Math.max(...times);
  const slow = times.filter((t) => t >= 1000).length;
  const shown = Number.isFinite(worst) ? `${Math.round(worst)} ms` : `>= ${LIMIT_MS} ms (no answer)`;
  console.log(`${name}: worst main-thread stall ${shown}; ${slow} of ${times.length} requests took 1 s or more${extra}`);
}

/** The bomb fetched by the main window's page and handed straight to its window's set_icon. */
async function bombToSetIcon() {
  const shell = await startShell({ tray: true });
  try {
    await shell.waitForPage("main");
    await shell.evalIn(
      "main",
      `const bytes = new Uint8Array(await (await fetch(${JSON.stringify(images.url + "/bomb.png")})).arrayBuffer());
       let text = "";
       for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
       window.__iconAnswer = null;
       window.__drovikaShell.invoke("plugin:window|set_icon", { bytes: btoa(text) }).then(
         () => { window.__iconAnswer = "accepted"; },
         (error) => { window.__iconAnswer = String(error.message); });
       return true;`,
    );
    const times = await watchMainThread(shell, { every: 100, during: Math.min(WATCH_MS, 20000), limit: LIMIT_MS });
    const answer = await waitFor(() => shell.evalIn("main", "return window.__iconAnswer"), Boolean, {
      timeout: 60000,
      what: "the set_icon answer",
    }).catch(() => "no answer");
    summary("PNG bomb straight to set_icon", times, `; the page got: ${answer}`);
  } finally {
    await shell.stop();
  }
}

const stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
const images = await serveImages({
  "/heavy.svg": { type: "image/svg+xml", body: heavySvg() },
  "/bomb.png": { type: "image/png", body: await pngBomb() },
});
const operator = stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator;
console.log(`build: ${buildDir}`);
try {
  for (const [number, name, file] of [
    [1, "heavy SVG as the operator logo", "/heavy.svg"],
    [2, "PNG bomb as the operator logo", "/bomb.png"],
  ]) {
    if (!CASES.includes(number)) continue;
    operator.branding.logoUrl = images.url + file;
    const shell = await startShell({ tray: true });
    try {
      await shell.waitForPage("main");
      await signInThroughForm(shell, DEMO_ACCOUNTS.main);
      summary(name, await watchMainThread(shell, { every: 100, during: WATCH_MS, limit: LIMIT_MS }));
    } finally {
      await shell.stop();
    }
  }

  if (CASES.includes(3)) await bombToSetIcon();
} finally {
  await images.close();
  await stack.close();
}
