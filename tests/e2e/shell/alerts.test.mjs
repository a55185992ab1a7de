// Notifications in the real shell: every signed-in window but the active panel watches the public
// orders and announces a new one, and the session's notification service receives it once.
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { signInScript } from "./pages.mjs";
import { launchShell, startSession, waitFor } from "./rig.mjs";

let stack;
let session;
let shell;
let monitor;

const js = JSON.stringify;

/** How many Notify calls the session bus carried with this title. */
const notified = (title) => monitor.output.split(`string ${js(title)}`).length - 1;
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

before(async () => {
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  session = await startSession({ notifications: true });
  monitor = session.spawn("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications',member='Notify'"]);
  shell = await launchShell(session);
  for (const label of ["main", "create", "active", "launcher"]) await shell.waitForPage(label);
  await waitFor(() => shell.evalIn("main", `return document.querySelector("input.credential-input") !== null;`), Boolean, {
    what: "the sign-in form",
  });
  await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
});

after(async () => {
  await shell?.stop();
  await session?.stop();
  await stack?.close();
});

it("a new public order watched from three windows reaches the notification service once", async () => {
  // Let the windows' first checks (the public orders already waiting) settle.
  await pause(3000);
  const reply = await fetch(`${stack.production.url}/__test/orders`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      merchant: "20000001",
      source: "public_page",
      status: "pending_merchant_acceptance",
      thirdParty: { name: "Ines", phone: "25222444" },
      publicOrderSubtotal: 9,
    }),
  });
  const placed = await reply.json();
  const title = `Nouvelle commande à accepter · ${placed.reference}`;
  await waitFor(() => notified(title), (count) => count >= 1, { what: "the notification on the session bus" });
  // Every watching window has checked by now; a second Notify would have come within this time.
  await pause(3000);
  assert.equal(notified(title), 1, monitor.output.slice(-3000));
  const entries = await shell.evalIn(
    "main",
    `return Object.keys(localStorage).filter((key) => key.startsWith("drovika_notification_"));`,
  );
  // One key per title and body, the same in every window: a hash, short whatever the texts.
  assert.ok(entries.length >= 1, "the notification's throttle entry is stored");
  assert.ok(entries.every((key) => key.length <= "drovika_notification_".length + 11), entries.join(", "));
});
