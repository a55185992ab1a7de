// What pictures named by the back end cost the pages, printed as figures (nothing is asserted):
//   1. the real shell with a nested-`use` SVG as the operator's logo (about 1.4 KB, 10^7 shapes
//      once expanded), from a host that allows reading it: main and active are asked to answer
//      every second and the web engine's memory is read;
//   2. the same SVG from a host that does not allow reading it;
//   3. Chromium with 20,000 x 20,000 PNGs (389 KB each) as the operator's logo and as every
//      driver's picture, on the built pages (dist/), the active tab in view with one card open:
//      the browser's memory and whether the page answers; 4. the same with 64 px PNGs.
// Run: source scripts/test-env.sh; DROVIKA_BUILD_DIR=$PWD/build/test scripts/own-network.sh node scripts/measure-picture-costs.mjs
// (PICTURE_WATCH_MS: how long each case is watched, default 60000; PICTURE_CASES: the cases to
// run, by number, e.g. "1,3"; PICTURE_SVG_LEVELS: nesting levels of ten `use` each, default 7;
// PICTURE_DIST: the built pages for the Chromium cases, default dist/.)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";
import { launchChromium, pssMiB } from "../tests/e2e/browser/chromium.mjs";
import { REPO_ROOT } from "../tests/e2e/browser/pages.mjs";
import { nestedUseSvg, pngBomb, serveImages, signInThroughForm } from "../tests/e2e/shell/logo-images.mjs";
import { refusePublicOrders } from "../tests/e2e/standin.mjs";
import { buildDir, descendants, startShell, watchAnswers, watchPage } from "../tests/e2e/shell/rig.mjs";

const WATCH_MS = Number(process.env.PICTURE_WATCH_MS ?? 60000);
const CASES = (process.env.PICTURE_CASES ?? "1,2,3").split(",").map(Number);
const LEVELS = Number(process.env.PICTURE_SVG_LEVELS ?? 7);
const ANSWER_LIMIT_MS = 2000;
const WATCH = { every: 1000, during: WATCH_MS, limit: ANSWER_LIMIT_MS };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function answers(name, times) {
  const late = times.filter((t) => !Number.isFinite(t)).length;
  const worst = Math.max(...times.filter(Number.isFinite), 0);
  return `${name}: ${times.length - late} of ${times.length} answered within ${ANSWER_LIMIT_MS} ms (slowest answer ${Math.round(worst)} ms)`;
}

async function shellCase(name, logoUrl, operator) {
  operator.branding.logoUrl = logoUrl;
  const shell = await startShell({ tray: true });
  try {
    await shell.waitForPage("main");
    const before = pssMiB([shell.pid, ...descendants(shell.pid)]);
    await signInThroughForm(shell, DEMO_ACCOUNTS.main);
    const [main, active] = await Promise.all(["main", "active"].map((label) => watchPage(shell, label, WATCH)));
    const after = pssMiB([shell.pid, ...descendants(shell.pid)]);
    console.log(`${name}\n  ${answers("main", main)}\n  ${answers("active", active)}\n  shell and web engine PSS ${before} -> ${after} MiB`);
  } finally {
    await shell.stop();
  }
}

async function browserCase(stack, images, file = "bomb.png") {
  const bomb = (name) => `${images.url}/${file}?${name}`;
  stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = bomb("logo");
  for (const driver of stack.production.store.drivers.values()) driver.profilePictureUrl = bomb(driver._id);
  // A waiting public order would cover the page with its urgent alert.
  await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
  const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await page.goto("http://127.0.0.1:47812/index.html");
    const before = browser.memoryMiB();
    await page.getByLabel("Numéro de téléphone").fill(DEMO_ACCOUNTS.main.phone);
    await page.getByLabel("Mot de passe").fill(DEMO_ACCOUNTS.main.password);
    await page.getByRole("button", { name: "Connexion", exact: true }).click();
    // The active tab: every card in view, one of them open with its driver line.
    await page.locator(".web-tabs button").nth(2).click();
    await page.locator(".order-card:has(.status.accepted)").first().click();
    let most = before;
    const sampling = setInterval(() => {
      most = Math.max(most, browser.memoryMiB());
    }, 1000);
    const ask = async (limit) => {
      const sent = performance.now();
      const late = sleep(limit).then(() => Infinity);
      return Promise.race([page.evaluate(() => 1).then(() => performance.now() - sent, () => Infinity), late]);
    };
    const times = await watchAnswers(ask, WATCH);
    clearInterval(sampling);
    const after = browser.memoryMiB();
    const shown = await page.locator(".driver-avatar").count().catch(() => "unknown");
    console.log(
      `${file === "bomb.png" ? "20,000 x 20,000 PNGs" : "64 px PNGs, for comparison,"} as the logo and the driver pictures, Chromium\n  ${answers("page", times)}\n  Chromium PSS ${before} -> ${after} MiB (most ${most} MiB); driver pictures on screen: ${shown}`,
    );
  } finally {
    await browser.close();
  }
}

const stack = await startDevStack({ distDir: process.env.PICTURE_DIST ?? join(REPO_ROOT, "dist"), simulate: false, log: () => {} });
const files = {
  "/nested.svg": { type: "image/svg+xml", body: nestedUseSvg(LEVELS) },
  "/bomb.png": { type: "image/png", body: await pngBomb() },
  "/small.png": { type: "image/png", body: await pngBomb(64) },
};
const readable = await serveImages(files);
const unreadable = await serveImages(files, { cors: false });
const operator = stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator;
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
console.log(`build: ${buildDir}; nested use: ${LEVELS} levels of ten; machine load ${load()}`);
try {
  if (CASES.includes(1)) await shellCase("nested-use SVG logo, host allows reading (shell)", `${readable.url}/nested.svg`, operator);
  if (CASES.includes(2)) await shellCase("nested-use SVG logo, host does not allow reading (shell)", `${unreadable.url}/nested.svg`, operator);
  if (CASES.includes(3)) await browserCase(stack, unreadable);
  if (CASES.includes(4)) await browserCase(stack, unreadable, "small.png");
} finally {
  console.log(`machine load at the end ${load()}`);
  await readable.close();
  await unreadable.close();
  await stack.close();
}
