// A flood of realtime events against the built pages in Debian's Chromium: main, active and the
// launcher, each in a tab of its own with a stand-in page interface, signed in as the demo
// merchant. For FLOOD_SECONDS the stand-in sends FLOOD_RATE events a second to the merchant's
// sockets, status changes and driver changes in turn, every driver change with a reference of its
// own. Prints, per window, the list GETs sent from the flood's start until no window has sent one
// for FLOOD_QUIET_SECONDS (at most FLOOD_SETTLE_SECONDS after the flood) and how long after the
// flood the last one left, the notifications handed to the page interface, and how many texts
// were shown more than once.
// Asserts nothing.
// Run (dist/ built with the test addresses):
//   source scripts/test-env.sh; npm run build
//   scripts/own-network.sh node scripts/measure-event-flood.mjs
// FLOOD_RATE (1000), FLOOD_SECONDS (10), FLOOD_QUIET_SECONDS (5), FLOOD_SETTLE_SECONDS (180),
// FLOOD_DIST (dist/ of this checkout).
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";
import { refusePublicOrders } from "../tests/e2e/standin.mjs";
import { launchChromium } from "../tests/e2e/browser/chromium.mjs";
import { REPO_ROOT } from "../tests/e2e/browser/pages.mjs";
import { signInScript } from "../tests/e2e/shell/pages.mjs";

const RATE = Number(process.env.FLOOD_RATE ?? 1000);
const SECONDS = Number(process.env.FLOOD_SECONDS ?? 10);
const QUIET_SECONDS = Number(process.env.FLOOD_QUIET_SECONDS ?? 5);
const SETTLE_SECONDS = Number(process.env.FLOOD_SETTLE_SECONDS ?? 180);
const DIST = process.env.FLOOD_DIST ?? join(REPO_ROOT, "dist");
const PAGES = "http://127.0.0.1:47812/index.html";
const MERCHANT = "merchant-yasmine";
const WINDOWS = ["main", "active", "launcher"];
const THROTTLE_WINDOW_MS = 2500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Before any page script: the shell's page interface for the window named in the URL, noting
// every notification it is handed.
function recordingShell() {
  const label = new URLSearchParams(location.search).get("window") || "main";
  window.__notes = [];
  window.__drovikaShell = {
    label,
    invoke: async (cmd, args) => {
      if (cmd === "plugin:notification|notify") window.__notes.push({ ...args, at: Date.now() });
      return cmd === "plugin:notification|is_permission_granted" ? true : null;
    },
    listen: async () => async () => {},
  };
}

/** Sends `count` events spread evenly over `seconds`, as the back end would. */
async function flood(emit, count, seconds) {
  const started = Date.now();
  let sent = 0;
  while (sent < count) {
    const due = Math.min(count, Math.floor(((Date.now() - started) / (seconds * 1000)) * count) + 1);
    for (; sent < due; sent += 1) {
      if (sent % 2 === 0) emit("order:status:changed", { orderId: `flood-${sent}`, status: "accepted" });
      else emit("order:driver:changed", { orderId: `flood-${sent}`, reference: `FLOOD-${sent}`, newDriverName: "Karim Ben Ali" });
    }
    await sleep(1);
  }
  return Date.now();
}

/** The gaps between successive showings of the same title and body, in ms, sorted. */
function repeatGaps(notes) {
  const last = new Map();
  const gaps = [];
  for (const note of [...notes].sort((a, b) => a.at - b.at)) {
    const key = `${note.title}\u0000${note.body}`;
    if (last.has(key)) gaps.push(note.at - last.get(key));
    last.set(key, note.at);
  }
  return gaps.sort((a, b) => a - b);
}

/** Notifications that repeat a title and body some window showed less than 2500 ms before. */
function repeats(notes) {
  const last = new Map();
  let count = 0;
  for (const note of [...notes].sort((a, b) => a.at - b.at)) {
    const key = `${note.title}\u0000${note.body}`;
    if (last.has(key) && note.at - last.get(key) < THROTTLE_WINDOW_MS) count += 1;
    last.set(key, note.at);
  }
  return count;
}

async function main() {
  const stack = await startDevStack({ distDir: DIST, simulate: false, log: () => {} });
  const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  try {
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    await browser.context.addInitScript(recordingShell);
    const windows = [];
    for (const label of WINDOWS) {
      const page = await browser.context.newPage();
      const gets = [];
      page.on("request", (request) => {
        if (request.method() === "GET" && request.url().includes("/api/orders/merchant")) gets.push(Date.now());
      });
      await page.goto(`${PAGES}?window=${label}`);
      windows.push({ label, page, gets });
    }
    const main = windows[0].page;
    await main.waitForSelector("input.credential-input");
    await main.evaluate(`(async () => { ${signInScript(DEMO_ACCOUNTS.main)} })()`);
    await sleep(5000);

    const start = Date.now();
    const emit = (event, payload) => stack.production.realtime.emitTo(MERCHANT, event, payload);
    const end = await flood(emit, RATE * SECONDS, SECONDS);
    const lastGet = () => Math.max(end, ...windows.flatMap((w) => w.gets));
    while (Date.now() - lastGet() < QUIET_SECONDS * 1000 && Date.now() - end < SETTLE_SECONDS * 1000) await sleep(500);

    console.log(`${RATE * SECONDS} events in ${((end - start) / 1000).toFixed(1)} s; counted for ${((Date.now() - end) / 1000).toFixed(0)} s after`);
    const notes = [];
    for (const { label, page, gets } of windows) {
      const sent = gets.filter((at) => at >= start);
      const lastAfter = sent.length ? ((Math.max(...sent) - end) / 1000).toFixed(1) : "-";
      const own = await page.evaluate(() => window.__notes);
      notes.push(...own);
      console.log(`  ${label}: list GETs ${sent.length} (last ${lastAfter} s after the flood), notifications ${own.length}`);
    }
    const distinct = new Set(notes.map((note) => `${note.title}\u0000${note.body}`)).size;
    console.log(
      `  all windows: notifications ${notes.length} for ${distinct} distinct texts, ${repeats(notes)} within 2500 ms of the same one`,
    );
    const gaps = repeatGaps(notes);
    if (gaps.length) {
      const at = (share) => gaps[Math.min(gaps.length - 1, Math.floor(share * gaps.length))];
      console.log(`  repeated texts: ${gaps.length}, gap to the earlier showing min ${gaps[0]} ms, median ${at(0.5)} ms, max ${at(1)} ms`);
    }
  } finally {
    await browser.close();
    await stack.close();
  }
}

await main();
