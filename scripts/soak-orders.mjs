// Soak of the order windows in the real shell: signed in against the stand-in while it pushes a
// stream of status and driver changes to active orders. Prints figures only, asserts nothing:
//   - realtime event to card update in the active-orders panel (median of LATENCY_SAMPLES),
//   - the shell tree's PSS at the start, every minute and at the end,
//   - the notifications the session's notification service received against what the
//     2500-ms throttle allows for the changes sent,
//   - whether every window still answers.
// Run: source scripts/test-env.sh; DROVIKA_BUILD_DIR=$PWD/build/test \
//      scripts/own-network.sh node scripts/soak-orders.mjs
// SOAK_ORDERS (50), SOAK_EVENTS (5000), SOAK_SECONDS (600), LATENCY_SAMPLES (20).
// SOAK_SHELL_ENV adds "NAME=value" pairs (space-separated) to the shell's environment, e.g. the
// web engine's own switches; SOAK_SHELL_OUTPUT names a file that receives the shell's output.
import { createWriteStream, readFileSync } from "node:fs";
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";
import { standInControl } from "../tests/e2e/standin.mjs";
import { signInScript } from "../tests/e2e/shell/pages.mjs";
import { grownMappings, readMappings, summarize } from "./memory-map.mjs";
import { descendants, launchShell, startSession, waitFor } from "../tests/e2e/shell/rig.mjs";

const ORDERS = Number(process.env.SOAK_ORDERS ?? 50);
const EVENTS = Number(process.env.SOAK_EVENTS ?? 5000);
const SECONDS = Number(process.env.SOAK_SECONDS ?? 600);
const SAMPLES = Number(process.env.LATENCY_SAMPLES ?? 20);
const API = "http://127.0.0.1:47810";
const MERCHANT = "merchant-yasmine";
const THROTTLE_MS = 2500;
// The French labels the list notifies with (the interface's default language).
const STATUS_LABELS = {
  dispatching: "Recherche chauffeur",
  offered: "Proposée",
  accepted: "Acceptée",
  ready_for_pickup: "Prête pour ramassage",
  driver_arrived_pickup: "Chauffeur arrivé",
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const control = (route, body) => standInControl(route, body);

/** PSS of the shell and its web-engine helpers, in MB. */
function treePssMb(pid) {
  let kb = 0;
  for (const p of [pid, ...descendants(pid)]) {
    try {
      kb += Number(readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return Math.round(kb / 102.4) / 10;
}

/** PSS and anonymous memory of each process of the shell's tree, in MB. */
function treeBreakdown(pid) {
  const rows = [];
  for (const p of [pid, ...descendants(pid)]) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      const mb = (name) => Math.round(Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0) / 102.4) / 10;
      rows.push(`${readFileSync(`/proc/${p}/comm`, "utf8").trim()} ${mb("Pss")} MB (anonymous ${mb("Anonymous")} MB)`);
    } catch {
      // gone meanwhile
    }
  }
  return rows.join(", ");
}

/** CPU seconds (user and system) a process has used so far. */
function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const [utime, stime] = stat.slice(stat.lastIndexOf(")") + 2).split(" ").slice(11, 13).map(Number);
  return (utime + stime) / 100;
}

/**
 * Counts the active-order list loads the stand-in received since `since`. Its request log keeps
 * only the latest 2000 requests, so it is read at every reading and the loads are told apart by
 * request id; `missed` tells when the log no longer reached back to the previous reading.
 */
function listLoadCounter(since) {
  const seen = new Set();
  let readAt = since;
  const counter = {
    missed: false,
    async read() {
      const { data } = await control("/requests?method=GET&path=/api/orders/merchant");
      const now = Date.now();
      const recent = data.filter((r) => Date.parse(r.at) >= since);
      if (data.length && Date.parse(data[0].at) > readAt) counter.missed = true;
      for (const r of recent) seen.add(r.requestId);
      readAt = now;
      return seen.size;
    },
  };
  return counter;
}

/** The web process of the shell's tree (all windows share one). */
function webProcess(pid) {
  return descendants(pid).find((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

// Counts, in a window's page, the notifications it hands to the shell.
const countNotifications = `
  const shell = window.__drovikaShell;
  const invoke = shell.invoke.bind(shell);
  window.__notifyCalls = 0;
  try {
    Object.defineProperty(shell, "invoke", {
      value: (cmd, args) => {
        if (cmd === "plugin:notification|notify") window.__notifyCalls += 1;
        return invoke(cmd, args);
      },
    });
    return true;
  } catch {
    return false;
  }`;

/** How many of the sent changes' notifications the throttle lets through (one per title and body per 2500 ms). */
function throttleAllows(log) {
  const last = new Map();
  let allowed = 0;
  for (const entry of log) {
    const body = entry.kind === "driver" ? `Driver changed: ${entry.driverName}` : STATUS_LABELS[entry.status];
    const key = `Commandes actives · ${entry.reference}\u0000${body}`;
    if (entry.at - (last.get(key) ?? -Infinity) < THROTTLE_MS) continue;
    last.set(key, entry.at);
    allowed += 1;
  }
  return allowed;
}

const REFUSED = "org.freedesktop.Notifications.MaxNotificationsExceeded";

/**
 * Counts the Notify calls on the session bus, and the daemon's refusals (it keeps at most 20
 * on screen), from the monitor's stream as it comes: the rig keeps only the end of the output.
 */
function countNotifyCalls(monitor) {
  const counts = { calls: 0, refused: 0 };
  let line = "";
  const count = (text) => {
    if (text.includes("member=Notify")) counts.calls += 1;
    if (text.includes(REFUSED)) counts.refused += 1;
  };
  monitor.child.stdout.on("data", (chunk) => {
    const lines = (line + chunk.toString()).split("\n");
    line = lines.pop();
    lines.forEach(count);
  });
  return counts;
}

async function answers(shell, label) {
  const reply = shell.evalIn(label, "return document.readyState");
  return Promise.race([reply.then((state) => state === "complete"), sleep(5000).then(() => false)]).catch(() => false);
}

// Records, in the active panel, when each card's status badge changes (wall-clock ms).
const watchBadges = `
  window.__badges = [];
  new MutationObserver(() => {
    for (const card of document.querySelectorAll(".order-card")) {
      const reference = card.querySelector(".order-reference small")?.textContent;
      const status = card.querySelector(".status")?.className;
      if (card.__status !== status) {
        card.__status = status;
        window.__badges.push({ reference, status, at: Date.now() });
      }
    }
  }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  return true;`;

async function measureLatency(shell, order) {
  const latencies = [];
  for (let i = 0; i < SAMPLES; i += 1) {
    const status = i % 2 === 0 ? "offered" : "dispatching";
    const sentAt = Date.now();
    await control(`/orders/${order._id}/status`, { status });
    const seen = await waitFor(
      () => shell.evalIn("active", `return window.__badges.filter((b) => b.at >= ${sentAt} && b.reference === ${JSON.stringify(order.reference)} && b.status === "status ${status}")`),
      (list) => list.length > 0,
      { interval: 5, timeout: 10000, what: "the card's new status" },
    );
    latencies.push(seen[0].at - sentAt);
    await sleep(300);
  }
  return latencies;
}

function shellEnvironment() {
  const pairs = (process.env.SOAK_SHELL_ENV ?? "").split(/\s+/).filter(Boolean);
  return Object.fromEntries(pairs.map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]));
}

async function main() {
  const stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  const session = await startSession({ notifications: true });
  let shell;
  try {
    const monitor = session.spawn("dbus-monitor", [
      "--session",
      "interface='org.freedesktop.Notifications',member='Notify'",
      "type='error'",
    ]);
    const notified = countNotifyCalls(monitor);
    shell = await launchShell(session, { env: shellEnvironment() });
    if (process.env.SOAK_SHELL_OUTPUT) {
      const out = createWriteStream(process.env.SOAK_SHELL_OUTPUT);
      shell.process.child.stdout.pipe(out);
      shell.process.child.stderr.pipe(out);
    }
    for (const label of ["main", "create", "active"]) await shell.waitForPage(label);
    for (const order of (await control(`/orders?merchant=${MERCHANT}`)).data) {
      if (order.status === "pending_merchant_acceptance") await control(`/orders/${order._id}/status`, { status: "cancelled" });
    }
    await waitFor(() => shell.evalIn("main", "return document.querySelectorAll('input.credential-input').length"), (n) => n === 2, {
      timeout: 30000,
      what: "the sign-in form",
    });
    await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
    await waitFor(() => shell.evalIn("active", "return document.querySelectorAll('.order-card').length"), (n) => n > 0, {
      timeout: 30000,
      what: "the active orders",
    });
    await shell.evalIn("active", watchBadges);
    const counted = [];
    for (const { label } of await shell.windows()) if (await shell.evalIn(label, countNotifications)) counted.push(label);

    const probe = (await control(`/orders?merchant=${MERCHANT}`)).data.find((o) => o.status === "dispatching");
    const latencies = await measureLatency(shell, probe);
    console.log(`event to card update, ${SAMPLES} samples: median ${median(latencies)} ms (min ${Math.min(...latencies)}, max ${Math.max(...latencies)})`);

    await sleep(3000);
    const pssStart = treePssMb(shell.pid);
    const notifiedBefore = { ...notified };
    console.log(`PSS at the start: ${pssStart} MB`);
    const web = webProcess(shell.pid);
    const mapsStart = readMappings(web);
    const cpuStart = cpuSeconds(web);
    console.log(`  web process by kind: ${summarize(mapsStart)}`);
    const soakStart = Date.now();
    const listLoads = listLoadCounter(soakStart);
    await control("/soak/start", { merchant: MERCHANT, orders: ORDERS, events: EVENTS, durationMs: SECONDS * 1000 });
    const samples = [pssStart];
    while ((await control("/soak")).running) {
      await sleep(Math.min(60000, SECONDS * 250));
      const pss = treePssMb(shell.pid);
      samples.push(pss);
      await listLoads.read();
      const { sent } = await control("/soak");
      console.log(`  ${Math.round((Date.now() - soakStart) / 1000)} s: ${sent} changes sent, PSS ${pss} MB`);
      if (webProcess(shell.pid) !== web) console.log(`    the web process ${web} is gone (now ${webProcess(shell.pid) ?? "none"}): it ended and was started again`);
      else console.log(`    web process by kind: ${summarize(readMappings(web))}`);
    }
    // Let the last realtime loads and one 30-s poll land.
    await sleep(35000);
    const pssEnd = treePssMb(shell.pid);
    const { data: log } = await control("/soak/log");
    const received = notified.calls - notifiedBefore.calls;
    const refused = notified.refused - notifiedBefore.refused;
    const loads = await listLoads.read();
    const windows = await shell.windows();
    const answering = [];
    for (const { label } of windows) answering.push(`${label}: ${(await answers(shell, label)) ? "answers" : "NO ANSWER"}`);
    const shown = await shell.evalIn("active", "return document.querySelectorAll('.order-card').length");
    let asked = 0;
    for (const label of counted) asked += await shell.evalIn(label, "return window.__notifyCalls ?? 0");

    console.log(`changes sent: ${log.length} (${log.filter((e) => e.kind === "status").length} status, ${log.filter((e) => e.kind === "driver").length} driver) to ${ORDERS} orders over ${Math.round((log.at(-1).at - log[0].at) / 1000)} s`);
    console.log(`notifications received by the notification service: ${received} (refused by it, too many on screen: ${refused}); handed to the shell by the pages: ${counted.length ? `${asked} (${counted.join(", ")})` : "not counted (the page interface cannot be wrapped)"}; the throttle allows at most ${throttleAllows(log)}`);
    console.log(`active-order list loads during the soak (all windows): ${listLoads.missed ? "at least " : ""}${loads}`);
    console.log(`PSS start ${pssStart} MB, end ${pssEnd} MB, peak ${Math.max(...samples, pssEnd)} MB`);
    console.log(`cards in the active panel at the end: ${shown}`);
    console.log(`windows: ${answering.join(", ")}`);
    console.log(`processes at the end: ${treeBreakdown(shell.pid)}`);
    if (webProcess(shell.pid) === web) {
      const mapsEnd = readMappings(web);
      console.log(`web process CPU time during the soak: ${Math.round(cpuSeconds(web) - cpuStart)} s`);
      console.log(`web process by kind at the end: ${summarize(mapsEnd)}`);
      console.log(`web process mappings grown most during the soak:\n  ${grownMappings(mapsStart, mapsEnd).join("\n  ")}`);
    }
    await sleep(60000);
    console.log(`after 60 s more without changes: PSS ${treePssMb(shell.pid)} MB; notifications received ${notified.calls - notifiedBefore.calls}; ${treeBreakdown(shell.pid)}`);
    if (webProcess(shell.pid) === web) console.log(`  web process by kind: ${summarize(readMappings(web))}`);
  } finally {
    await shell?.stop();
    await session.stop();
    await stack.close();
  }
}

await main();
