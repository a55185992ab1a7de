// A notification daemon that stops answering (SIGSTOP) while the pages notify: the shell's page
// serving goes on as usual. A reload and a new window load as fast as with the daemon running;
// the figures are printed, and the only bound is one no healthy load comes near (a starved one
// took 9.7 s and more). Once the daemon runs again, notifications reach it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startShellWithPages, waitFor } from "./rig.mjs";

// Far above a usual load on a busy machine (about 50 ms for a reload, 250 ms for a new window),
// below what a starved one took.
const LOAD_BOUND_MS = 8000;
const NOTIFICATIONS = 40;

let shell;
let daemon;

before(async () => {
  shell = await startShellWithPages({ notifications: true });
  daemon = shell.session.processes.find((p) => p.name === "notification-daemon" && !p.exited);
  assert.ok(daemon, "the session's notification daemon");
});

after(async () => {
  if (daemon && !daemon.exited) process.kill(daemon.pid, "SIGCONT");
  await shell?.stop();
});

/** Milliseconds from a reload of `label`'s page to its loaded page interface. */
async function reloadTime(label) {
  await shell.evalIn(label, "window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true;");
  const started = performance.now();
  await waitFor(() => shell.evalIn(label, "return !window.__beforeReload && document.readyState === 'complete' && !!window.__drovikaShell"), Boolean, {
    timeout: LOAD_BOUND_MS,
    interval: 20,
    what: `the reloaded page of ${label}`,
  });
  return performance.now() - started;
}

/** Milliseconds from show_details to the new window's loaded page interface. */
async function newWindowTime(orderId) {
  const started = performance.now();
  await shell.evalIn("main", `await window.__drovikaShell.invoke("show_details", { orderId: ${JSON.stringify(orderId)} }); return true;`);
  await shell.waitForPage(`details-${orderId}`, { timeout: LOAD_BOUND_MS, interval: 20 });
  return performance.now() - started;
}

const notify = (count, tag) =>
  shell.evalIn(
    "main",
    `for (let i = 0; i < ${count}; i++) new Notification("Commande ${tag}-" + i, { body: "Prête" }); return true;`,
  );

test("a stopped notification daemon costs only the notifications: pages load as usual", { timeout: 120_000 }, async () => {
  const usualReload = await reloadTime("main");
  const usualWindow = await newWindowTime("usual");

  process.kill(daemon.pid, "SIGSTOP");
  await notify(NOTIFICATIONS, "a");
  const stalledReload = await reloadTime("main");
  await notify(NOTIFICATIONS, "b");
  const stalledWindow = await newWindowTime("stalled");
  const secondWindow = await newWindowTime("stalled-2");
  console.log(
    `notifications: daemon running: reload ${usualReload.toFixed(0)} ms, new window ${usualWindow.toFixed(0)} ms; ` +
      `daemon stopped, ${2 * NOTIFICATIONS} notifications sent: reload ${stalledReload.toFixed(0)} ms, ` +
      `new windows ${stalledWindow.toFixed(0)} ms and ${secondWindow.toFixed(0)} ms`,
  );
  // The main window's own calls answer too while the daemon stays stopped.
  assert.equal(await shell.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|name')"), "Drovika Merchant");

  // The daemon runs again: the waiting notifications go, then new ones are shown.
  process.kill(daemon.pid, "SIGCONT");
  await waitFor(
    () =>
      shell.evalIn(
        "main",
        `return await window.__drovikaShell.invoke("plugin:notification|notify", { title: "Commande c", body: "Prête" }).then(() => "shown", (e) => String(e.message ?? e));`,
      ),
    (answer) => answer === "shown",
    { timeout: 60_000, interval: 500, what: "a notification once the daemon runs again" },
  );
});
