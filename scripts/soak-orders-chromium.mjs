// The order soak's stream against the built pages in Debian's Chromium, each window in a tab of
// its own with a stand-in page interface, to tell the pages' own memory from the web engine's.
// After a forced garbage collection it prints, every SOAK_STEP changes and per window: the JS heap
// in use, the documents, the DOM nodes and the JS event listeners. Asserts nothing.
// Run (dist/ built with the test addresses):
//   source scripts/test-env.sh; npm run build
//   scripts/own-network.sh node scripts/soak-orders-chromium.mjs
// SOAK_ORDERS (50), SOAK_EVENTS (1500), SOAK_SECONDS (180), SOAK_STEP (250), SOAK_WINDOWS
// (main,create,active).
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";
import { standInControl } from "../tests/e2e/standin.mjs";
import { launchChromium } from "../tests/e2e/browser/chromium.mjs";
import { REPO_ROOT } from "../tests/e2e/browser/pages.mjs";
import { pageHoldings, standInShell } from "../tests/e2e/browser/shellpages.mjs";
import { signInScript } from "../tests/e2e/shell/pages.mjs";

const ORDERS = Number(process.env.SOAK_ORDERS ?? 50);
const EVENTS = Number(process.env.SOAK_EVENTS ?? 1500);
const SECONDS = Number(process.env.SOAK_SECONDS ?? 180);
const STEP = Number(process.env.SOAK_STEP ?? 250);
const WINDOWS = (process.env.SOAK_WINDOWS ?? "main,create,active").split(",");
const API = "http://127.0.0.1:47810";
const PAGES = "http://127.0.0.1:47812/index.html";
const MERCHANT = "merchant-yasmine";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const control = (route, body) => standInControl(route, body);

const row = (label, m) =>
  `${label}: heap ${m.heapKb} kB, documents ${m.documents}, nodes ${m.nodes}, listeners ${m.jsEventListeners}, cards ${m.cards}`;

async function main() {
  const stack = await startDevStack({ distDir: join(REPO_ROOT, "dist"), simulate: false, log: () => {} });
  const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  try {
    for (const order of (await control(`/orders?merchant=${MERCHANT}`)).data) {
      if (order.status === "pending_merchant_acceptance") await control(`/orders/${order._id}/status`, { status: "cancelled" });
    }
    await browser.context.addInitScript(standInShell);
    const windows = [];
    for (const label of WINDOWS) {
      const page = await browser.context.newPage();
      await page.goto(`${PAGES}?window=${label}`);
      const cdp = await browser.context.newCDPSession(page);
      await cdp.send("HeapProfiler.enable");
      windows.push({ label, page, cdp });
    }
    const main = windows.find((w) => w.label === "main").page;
    await main.waitForSelector("input.credential-input");
    await main.evaluate(`(async () => { ${signInScript(DEMO_ACCOUNTS.main)} })()`);
    await sleep(3000);
    await control("/soak/start", { merchant: MERCHANT, orders: ORDERS, events: EVENTS, durationMs: SECONDS * 1000 });
    await sleep(5000);
    const print = async (title) => {
      console.log(title);
      for (const w of windows) console.log(`  ${row(w.label, await pageHoldings(w.page, w.cdp))}`);
    };
    await print("at the start of the stream");
    let next = STEP;
    while ((await control("/soak")).running) {
      const { sent } = await control("/soak");
      if (sent >= next) {
        await print(`after ${sent} changes`);
        next += STEP;
      }
      await sleep(1000);
    }
    await sleep(35000);
    await print(`after ${(await control("/soak")).sent} changes and 35 s without`);
    let notified = 0;
    for (const w of windows) notified += await w.page.evaluate(() => window.__notifyCalls);
    console.log(`notifications handed to the page interface: ${notified}`);
    if (process.env.SOAK_SNAPSHOT_TO) await snapshot(windows, process.env.SOAK_SNAPSHOT_TO);
  } finally {
    await browser.close();
    await stack.close();
  }
}

/** Writes each window's heap snapshot as <folder>/<label>.heapsnapshot. */
async function snapshot(windows, folder) {
  const { createWriteStream } = await import("node:fs");
  for (const { label, cdp } of windows) {
    const out = createWriteStream(join(folder, `${label}.heapsnapshot`));
    const onChunk = ({ chunk }) => out.write(chunk);
    cdp.on("HeapProfiler.addHeapSnapshotChunk", onChunk);
    await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
    cdp.off("HeapProfiler.addHeapSnapshotChunk", onChunk);
    await new Promise((done) => out.end(done));
  }
}

await main();
