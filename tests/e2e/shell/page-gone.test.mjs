// A window whose page is gone shows its own page again: sent to about:blank it comes straight
// back; when the one web process of every window ends (killed here), every page loads again by
// itself, and when it ends again soon after, after a short pause. What local storage holds (the
// session, the pending order) stays; what only the page held goes.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";

import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { signInScript } from "./pages.mjs";
import { startShellWithPages, waitFor, webProcesses } from "./rig.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const screenshotDir = path.join(repoRoot, "build", "screenshots", "page-gone");
const API = "http://127.0.0.1:47810";
const SESSION_KEY = "drovika_merchant_desktop_auth";
const MARK_KEY = "drovika-test-kept";

let stack;
let shell;

before(async () => {
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  await refusePublicOrders(API, DEMO_ACCOUNTS.main);
  shell = await startShellWithPages();
  await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
  await waitFor(() => shell.evalIn("active", "return document.querySelectorAll('.order-card').length"), (n) => n > 0, {
    what: "the active orders",
  });
});

after(async () => {
  await shell?.stop();
  await stack?.close();
});

/** The web engine's page process of the shell (every window's pages run in it). */
function webProcess() {
  const pids = webProcesses(shell);
  assert.equal(pids.length, 1, `one web process: ${pids}`);
  return pids[0];
}

/** What the page of `label` is: when it started loading (epoch ms), whether it is ready, what it holds. */
const pageOf = (label) =>
  shell.evalIn(
    label,
    `const navigation = performance.getEntriesByType("navigation")[0];
     return { loadedAt: performance.timeOrigin, loadEnd: navigation?.loadEventEnd ? performance.timeOrigin + navigation.loadEventEnd : 0, ready: document.readyState === "complete" && !!window.__drovikaShell,
              url: location.href, mark: window.__drovikaTestMark ?? null, kept: localStorage.getItem("${MARK_KEY}"),
              signedIn: !!localStorage.getItem("${SESSION_KEY}"), signInForm: document.querySelectorAll("input.credential-input").length };`,
  );

const freshPage = (label, since, timeout = 30_000) =>
  waitFor(() => pageOf(label), (p) => p.ready && p.loadedAt > since, { timeout: Math.max(timeout, 0), what: `a new page in ${label}` });

test("a window sent to about:blank shows its own page again", async () => {
  const before = await pageOf("active");
  await shell.evalIn("active", "setTimeout(() => { location.href = 'about:blank'; }, 0); return true;");
  const back = await freshPage("active", before.loadedAt);
  assert.equal(back.url, before.url);
  assert.ok(back.signedIn);
});

test("every page comes back after the web process ends", { timeout: 120_000 }, async () => {
  for (const label of ["main", "create", "active"]) {
    await shell.evalIn(label, `window.__drovikaTestMark = "held by the page"; localStorage.setItem("${MARK_KEY}", "kept"); return true;`);
  }
  const killedAt = Date.now();
  process.kill(webProcess(), "SIGKILL");
  mkdirSync(screenshotDir, { recursive: true });
  // What the merchant sees meanwhile, as near the end as the screenshot tool gets.
  await shell.session.screenshot(path.join(screenshotDir, "just-after-web-process-end.png"));
  const back = {};
  for (const label of ["main", "create", "active"]) {
    back[label] = await waitFor(() => pageOf(label), (p) => p.ready && p.loadedAt > killedAt && p.loadEnd > 0, { what: `a new page in ${label}` });
  }
  const started = Math.max(...Object.values(back).map((p) => p.loadedAt)) - killedAt;
  const loaded = Math.max(...Object.values(back).map((p) => p.loadEnd)) - killedAt;
  // The merchant sees a signed-in main window again, without signing in.
  await waitFor(() => pageOf("main"), (p) => p.signInForm === 0 && p.signedIn, { what: "main signed in" });
  await waitFor(() => shell.evalIn("active", "return document.querySelectorAll('.order-card').length"), (n) => n > 0, { what: "the active orders again" });
  console.log(`page gone: web process killed; every window's page started loading again within ${started.toFixed(0)} ms and had loaded within ${loaded.toFixed(0)} ms`);
  for (const [label, page] of Object.entries(back)) {
    assert.equal(page.kept, "kept", `${label}: local storage stays`);
    assert.equal(page.mark, null, `${label}: what only the page held is gone`);
    assert.ok(page.signedIn, `${label}: the session stays`);
  }
  await shell.session.screenshot(path.join(screenshotDir, "after-web-process-end.png"));
});

test("the web process ending twice, 3 s apart: every shown window answers from its page within 20 s, and still 60 s later", { timeout: 180_000 }, async () => {
  await shell.evalIn("main", "await window.__drovikaShell.invoke('show_active'); return true;");
  await waitFor(() => shell.window("active"), (w) => w.visible, { what: "active to show" });
  const shown = (await shell.windows()).filter((w) => w.visible).map((w) => w.label);
  assert.deepEqual([...shown].sort(), ["active", "launcher", "main"]);

  process.kill(webProcess(), "SIGKILL");
  await new Promise((resolve) => setTimeout(resolve, 3000));
  // The pages that came back have a process of their own again.
  await waitFor(() => webProcesses(shell), (pids) => pids.length === 1, { what: "a web process again" });
  const secondEnd = Date.now();
  process.kill(webProcess(), "SIGKILL");
  const back = {};
  for (const label of shown) back[label] = await freshPage(label, secondEnd, 20_000 - (Date.now() - secondEnd));
  console.log(`page gone: two ends 3 s apart; every shown window answered from a new page within ${(Date.now() - secondEnd).toFixed(0)} ms of the second`);
  // What the merchant sees once the pages have drawn their content.
  await waitFor(() => shell.evalIn("active", "return document.querySelectorAll('.order-card').length"), (n) => n > 0, { what: "the active orders again", timeout: 20000 });
  for (const label of shown) await shell.evalIn(label, "await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return true;");
  mkdirSync(screenshotDir, { recursive: true });
  await shell.session.screenshot(path.join(screenshotDir, "after-two-ends.png"));

  // A hidden window's page is there once it is shown.
  await shell.evalIn("main", "await window.__drovikaShell.invoke('show_create'); return true;");
  await freshPage("create", secondEnd);

  // Still the same pages a minute later: they came back for good, without reloading over and over.
  await new Promise((resolve) => setTimeout(resolve, 60_000 - (Date.now() - secondEnd)));
  for (const label of shown) {
    const page = await pageOf(label);
    assert.ok(page.ready && page.signedIn, `${label} answers from its page`);
    assert.equal(page.loadedAt, back[label].loadedAt, `${label} kept the page that came back`);
  }
});
