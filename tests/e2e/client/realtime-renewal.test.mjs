// A real Socket.IO server that accepts every handshake and then ends the connection: the page
// renews ever later instead of asking again every second. A transport closed under the
// connection is a lost network: the library reconnects by itself, for as long as it takes. Only
// lower bounds on the waits are checked, so a loaded machine (which only makes them longer)
// cannot fail the test.
import assert from "node:assert/strict";
import { test } from "node:test";
import { MERCHANT, eventually, freshPageForEachTest } from "./rig.mjs";

const fresh = freshPageForEachTest();

const login = () => fresh.page.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
const accepted = async () => (await fresh.rig.control("/handshakes")).data.filter((h) => h.accepted);
const endAccepted = (mode) => fresh.rig.control("/realtime/end-accepted", { method: "POST", body: { mode } });

/** The waits between the first `count` accepted handshakes, as the server saw them. */
async function gapsBetween(count) {
  const handshakes = await eventually(async () => {
    const now = await accepted();
    return now.length >= count && now;
  }, { timeout: 60_000 });
  const times = handshakes.slice(0, count).map((h) => Date.parse(h.at));
  return times.slice(1).map((at, index) => at - times[index]);
}

const serverSockets = async () =>
  (await fresh.rig.control("/state")).merchants.find((m) => m._id === MERCHANT.id).sockets;
const received = () => fresh.page.evaluate(() => window.harness.received());

async function emitStatus(orderId) {
  await fresh.rig.control("/emit", {
    method: "POST",
    body: { merchant: MERCHANT.id, event: "order:status:changed", payload: { orderId } },
  });
}

/** Once the server keeps its connections again, the page's socket carries events as before. */
async function deliversAgain(orderId) {
  await endAccepted(null);
  assert.ok(await eventually(async () => (await serverSockets()) === 1, { timeout: 60_000 }));
  await emitStatus(orderId);
  await eventually(async () => (await received()).some((r) => r.payload.orderId === orderId));
}

test('connections the server ends at once ("disconnect") are renewed after 1, 2, 4 and 8 s', async () => {
  await endAccepted("disconnect");
  // As at a page's start, the screen subscribes first.
  await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed"));
  await login();
  const gaps = await gapsBetween(5);
  const least = [1000, 2000, 4000, 8000];
  // The server stamps in whole milliseconds; the page's timer never fires early.
  assert.ok(gaps.every((gap, index) => gap >= least[index] - 5), `waits ${gaps.join(", ")} ms`);
  await deliversAgain("o-9");
});

test("transports closed at once under every connection are left to the library, which keeps reconnecting", async () => {
  await endAccepted("close");
  await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed"));
  await login();
  // More than the page's renewals would ever have made; the library waits at least 0.5 s each time.
  const gaps = await gapsBetween(12);
  assert.ok(gaps.every((gap) => gap >= 495), `waits ${gaps.join(", ")} ms`);
  await deliversAgain("o-10");
});

test("a flapping network keeps the live events: lost transports and server disconnects in turn", async () => {
  await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed"));
  await login();
  await eventually(async () => (await serverSockets()) === 1);
  // Nine lost transports and three short-lived connections the server ended, in a row.
  const rounds = Array.from({ length: 12 }, (_, round) => (round % 4 === 3 ? "disconnect" : "drop"));
  for (const [round, end] of rounds.entries()) {
    const before = (await accepted()).length;
    await fresh.rig.control(`/realtime/${end}`, { method: "POST" });
    await eventually(async () => (await accepted()).length > before && (await serverSockets()) === 1, {
      timeout: 30_000,
    });
    await emitStatus(`flap-${round}`);
    await eventually(async () => (await received()).some((r) => r.payload.orderId === `flap-${round}`));
  }
  assert.equal((await received()).length, rounds.length);
});

test("the control refuses a mode it does not know", async () => {
  const reply = await fetch(`${fresh.rig.backend.url}/__test/realtime/end-accepted`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ mode: "sometimes" }),
  });
  assert.equal(reply.status, 400);
});
