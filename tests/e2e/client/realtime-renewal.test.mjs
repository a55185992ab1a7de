// A real Socket.IO server that accepts every handshake and then ends the connection: the page
// renews ever later instead of asking again every second. Only lower bounds on the waits are
// checked, so a loaded machine (which only makes them longer) cannot fail the test.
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

for (const mode of ["disconnect", "close"]) {
  test(`connections ended at once from the server ("${mode}") are renewed after 1, 2, 4 and 8 s`, async () => {
    await endAccepted(mode);
    // As at a page's start, the screen subscribes first.
    await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed"));
    await login();
    const gaps = await gapsBetween(5);
    const least = [1000, 2000, 4000, 8000];
    // The server stamps in whole milliseconds; the page's timer never fires early.
    assert.ok(gaps.every((gap, index) => gap >= least[index] - 5), `waits ${gaps.join(", ")} ms`);

    // Once the server keeps the connection, the renewed socket carries events as before.
    await endAccepted(null);
    const connected = await eventually(async () => {
      const { merchants } = await fresh.rig.control("/state");
      return merchants.find((m) => m._id === MERCHANT.id).sockets === 1;
    }, { timeout: 60_000 });
    assert.ok(connected);
    await fresh.rig.control("/emit", {
      method: "POST",
      body: { merchant: MERCHANT.id, event: "order:status:changed", payload: { orderId: "o-9" } },
    });
    await eventually(async () => (await fresh.page.evaluate(() => window.harness.received())).length === 1);
  });
}

test("the control refuses a mode it does not know", async () => {
  const reply = await fetch(`${fresh.rig.backend.url}/__test/realtime/end-accepted`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ mode: "sometimes" }),
  });
  assert.equal(reply.status, 400);
});
