// How long the shown windows stay without their page when the one web process of every window
// ends again and again (killed here): two ends 3 s apart, then an end every 3 s for a minute.
// Four windows are shown (main, create, active, launcher), signed in. For each case it prints,
// per window, the time from the last end until the window answers from a page loaded after it
// (or that it did not within the watch). Prints figures only; asserts nothing.
// Run: source scripts/test-env.sh; DROVIKA_BUILD_DIR=$PWD/build/test scripts/own-network.sh node scripts/measure-page-recovery.mjs
// (PAGE_RECOVERY_WATCH_MS: how long each case waits for the pages, default 90000; PAGE_RECOVERY_BURST_MS:
// how long the second case ends the process every 3 s, default 60000.)
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";
import { refusePublicOrders } from "../tests/e2e/standin.mjs";
import { signInScript } from "../tests/e2e/shell/pages.mjs";
import { buildDir, startShellWithPages, waitFor, webProcesses } from "../tests/e2e/shell/rig.mjs";

const WATCH_MS = Number(process.env.PAGE_RECOVERY_WATCH_MS ?? 90000);
const BURST_MS = Number(process.env.PAGE_RECOVERY_BURST_MS ?? 60000);
const SHOWN = ["main", "create", "active", "launcher"];
const API = "http://127.0.0.1:47810";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function endWebProcess(shell) {
  const pids = webProcesses(shell);
  for (const pid of pids) process.kill(pid, "SIGKILL");
  return pids.length;
}

/** Epoch ms at which the page of `label` started loading, once it is ready; throws while it is gone. */
const pageStart = (shell, label) =>
  shell.evalIn(label, "if (document.readyState !== 'complete' || !window.__drovikaShell) throw new Error('loading'); return performance.timeOrigin;");

/** Per shown window: ms from `since` until it answers from a page started after `since`, or null. */
async function timesBack(shell, since) {
  const deadline = since + WATCH_MS;
  const back = {};
  await Promise.all(
    SHOWN.map(async (label) => {
      back[label] = await waitFor(() => pageStart(shell, label), (start) => start > since, { timeout: Math.max(deadline - Date.now(), 0), interval: 200 })
        .then(() => Date.now() - since)
        .catch(() => null);
    }),
  );
  return SHOWN.map((label) => `${label} ${back[label] === null ? `no page within ${WATCH_MS / 1000} s` : `${(back[label] / 1000).toFixed(1)} s`}`).join(", ");
}

async function shownShell() {
  const shell = await startShellWithPages();
  await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
  await waitFor(() => shell.evalIn("active", "return document.querySelectorAll('.order-card').length"), (n) => n > 0, { timeout: 30000, what: "the active orders" });
  await shell.evalIn("main", "await window.__drovikaShell.invoke('show_create'); await window.__drovikaShell.invoke('show_active'); return true;");
  for (const label of SHOWN) await waitFor(() => shell.window(label), (w) => w?.visible, { what: `${label} to show` });
  return shell;
}

const stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
await refusePublicOrders(API, DEMO_ACCOUNTS.main);
console.log(`build: ${buildDir}; load average ${(await import("node:os")).loadavg().map((l) => l.toFixed(1)).join(" ")}`);
try {
  {
    const shell = await shownShell();
    try {
      endWebProcess(shell);
      await sleep(3000);
      const ended = endWebProcess(shell);
      const at = Date.now();
      console.log(`two ends 3 s apart (second end hit ${ended} web process): ${await timesBack(shell, at)}`);
    } finally {
      await shell.stop();
    }
  }
  {
    const shell = await shownShell();
    try {
      const started = Date.now();
      let ends = 0;
      let last = started;
      while (Date.now() - started < BURST_MS) {
        if (endWebProcess(shell) > 0) {
          ends += 1;
          last = Date.now();
        }
        await sleep(3000);
      }
      console.log(`an end every 3 s for ${BURST_MS / 1000} s (${ends} web processes ended), from the last end: ${await timesBack(shell, last)}`);
    } finally {
      await shell.stop();
    }
  }
} finally {
  await stack.close();
}
