// The desktop windows' pages in Chromium under a stream of status and driver changes: once the
// stream has passed, each page holds what it held before it (documents, JS event listeners, DOM
// nodes after a forced collection), so nothing is kept per change or per list load.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { refusePublicOrders, standInControl } from "../standin.mjs";
import { signInScript } from "../shell/pages.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";
import { pageHoldings, standInShell } from "./shellpages.mjs";

const API = "http://127.0.0.1:47810";
const MERCHANT = "merchant-yasmine";
const WINDOWS = ["main", "create", "active"];
// 50 orders, one change in three a driver's: every 750 changes bring each order back to the
// status it started from and its driver five steps on.
const ORDERS = 50;
const CHANGES = 750;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let stack;
let browser;
const windows = [];

const control = (route, body) => standInControl(route, body);

async function stream(events, durationMs) {
  await control("/soak/start", { merchant: MERCHANT, orders: ORDERS, events, durationMs });
  while ((await control("/soak")).running) await sleep(250);
}

/**
 * Each window's holdings once its loads have settled (realtime loads queued during the stream
 * may still run for a while): read until two readings a second apart agree.
 */
async function settledHoldings() {
  const result = {};
  for (const { label, page, cdp } of windows) {
    let previous = await pageHoldings(page, cdp);
    for (let i = 0; i < 60; i += 1) {
      await sleep(1000);
      const reading = await pageHoldings(page, cdp);
      const same = ["documents", "jsEventListeners", "nodes"].every((name) => reading[name] === previous[name]);
      previous = reading;
      if (same) break;
    }
    result[label] = previous;
  }
  return result;
}

before(async () => {
  const distDir = join(REPO_ROOT, "dist");
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  stack = await startDevStack({ distDir, simulate: false, log: () => {} });
  await refusePublicOrders(API, DEMO_ACCOUNTS.main);
  browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  await browser.context.addInitScript(standInShell);
  for (const label of WINDOWS) {
    const page = await browser.context.newPage();
    await page.goto(`http://127.0.0.1:47812/index.html?window=${label}`);
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("HeapProfiler.enable");
    windows.push({ label, page, cdp });
  }
  const main = windows[0].page;
  await main.waitForSelector("input.credential-input");
  await main.evaluate(`(async () => { ${signInScript(DEMO_ACCOUNTS.main)} })()`);
  await windows[2].page.waitForSelector(".order-card");
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

test("a stream of changes leaves every window holding what it held before", async () => {
  // Each stream puts a fresh set of orders in place and brings them through two full cycles:
  // after either, the windows show the same cards in the same state.
  await stream(CHANGES, 30000);
  const before = await settledHoldings();
  await stream(CHANGES, 30000);
  const afterwards = await settledHoldings();
  const notified = await windows[0].page.evaluate(() => window.__notifyCalls);
  console.log(JSON.stringify({ before, afterwards, notified }));

  assert.ok(notified > 0, "the stream's changes reach the notifications");
  for (const label of WINDOWS) {
    assert.equal(afterwards[label].documents, before[label].documents, `${label}: documents`);
    assert.equal(afterwards[label].jsEventListeners, before[label].jsEventListeners, `${label}: event listeners`);
    assert.equal(afterwards[label].nodes, before[label].nodes, `${label}: DOM nodes`);
  }
  assert.equal(afterwards.active.cards, ORDERS);
});
