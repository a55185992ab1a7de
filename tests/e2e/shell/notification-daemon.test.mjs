// The desktop's notification daemon restarts (a session reload, a crash) and serves under a new
// unique name on the session bus: the real shell's next order notification reaches the new one.
// What the bus carried is read back with dbus-monitor: the Notify call and its answer.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { refusePublicOrders, standInControl } from "../standin.mjs";
import { signInScript } from "./pages.mjs";
import { runTool, startShellWithPages, waitFor } from "./rig.mjs";

const API = "http://127.0.0.1:47810";
const DAEMON = "/usr/lib/notification-daemon/notification-daemon";
const screenshotDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../../build/screenshots");

let stack;
let shell;
let monitor;

/** The messages dbus-monitor printed: kind, sender, destination, serials and argument lines. */
function busMessages(text) {
  const messages = [];
  for (const line of text.split("\n")) {
    const kind = line.match(/^(method call|method return|error|signal) /)?.[1];
    if (kind) {
      const field = (name) => line.match(new RegExp(`\\b${name}=(\\S+)`))?.[1];
      messages.push({
        kind,
        sender: field("sender"),
        destination: field("destination"),
        serial: Number(field("serial")),
        replySerial: Number(field("reply_serial")),
        errorName: field("error_name"),
        args: [],
      });
    } else if (messages.length) {
      messages.at(-1).args.push(line.trim());
    }
  }
  return messages;
}

/** The shell's Notify call whose summary names `reference`, after `skip` such calls, and its answer. */
function delivery(reference, skip = 0) {
  const messages = busMessages(monitor.output);
  const calls = messages.filter((m) => m.kind === "method call" && m.args.some((a) => a.startsWith("string ") && a.includes(reference)));
  const call = calls[skip];
  if (!call) return null;
  const answer = messages.find(
    (m) => (m.kind === "method return" || m.kind === "error") && m.replySerial === call.serial && m.destination === call.sender,
  );
  return answer ? { call, answer } : null;
}

/** The unique name that owns org.freedesktop.Notifications now, or null. */
async function notificationServer() {
  try {
    const { stdout } = await runTool(
      "dbus-send",
      ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", "string:org.freedesktop.Notifications"],
      { env: shell.session.env },
    );
    return stdout.match(/string "(:[^"]+)"/)?.[1] ?? null;
  } catch {
    return null;
  }
}

const moveOrder = (order, status) => standInControl(`/orders/${order._id}/status`, { status }, API);

before(async () => {
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  // No public order waits: its alert and watcher would notify too.
  await refusePublicOrders(API, DEMO_ACCOUNTS.main);
  shell = await startShellWithPages({ notifications: true });
  monitor = shell.session.spawn("dbus-monitor", [
    "--session",
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
    "type='method_return'",
    "type='error'",
  ]);
  await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
  await waitFor(() => shell.evalIn("active", "return document.querySelectorAll('.order-card').length"), (n) => n > 0, {
    what: "the active orders",
  });
});

after(async () => {
  await shell?.stop();
  await stack?.close();
});

test("the order notification after a restart of the notification daemon reaches the new daemon", async () => {
  const orders = (await standInControl("/orders?merchant=merchant-yasmine", undefined, API)).data;
  const order = orders.find((o) => o.status === "accepted" && o.orderType === "outbound");
  assert.ok(order, "an accepted outbound order of the demo merchant");

  await moveOrder(order, "ready_for_pickup");
  const first = await waitFor(() => delivery(order.reference), Boolean, { what: "the first notification" });
  assert.equal(first.answer.kind, "method return", JSON.stringify(first.answer));
  const before = first.call.destination;
  assert.equal(first.answer.sender, before);

  // The daemon goes, a new one takes the name.
  const old = shell.session.processes.find((p) => p.name === "notification-daemon" && !p.exited);
  process.kill(old.pid, "SIGTERM");
  await old.done;
  await waitFor(notificationServer, (owner) => owner === null, { what: "the name to be free" });
  shell.session.spawn(DAEMON);
  const after = await waitFor(notificationServer, (owner) => owner !== null && owner !== before, { what: "the new daemon" });

  await moveOrder(order, "driver_arrived_pickup");
  const second = await waitFor(() => delivery(order.reference, 1), Boolean, { what: "the second notification" });
  assert.equal(second.call.destination, after, "the Notify call goes to the new daemon");
  assert.equal(second.answer.kind, "method return", JSON.stringify(second.answer));
  assert.equal(second.answer.sender, after, "the new daemon answered it");
  assert.doesNotMatch(shell.output(), /notification failed/);

  mkdirSync(screenshotDir, { recursive: true });
  await shell.session.screenshot(path.join(screenshotDir, "shell-notification-after-daemon-restart.png"));
});
