// The soak load of the stand-in: active orders, then status and driver changes over a given time,
// to the merchant's own sockets only.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { CLIENT_AUTH, DEMO_ACCOUNTS, call, connectSocket, recordEvents, signIn, startTestBackend } from "./helpers.mjs";

describe("soak load", () => {
  let backend;
  before(async () => (backend = await startTestBackend()));
  after(() => backend.close());
  beforeEach(() => backend.reset());

  const waitUntilDone = async () => {
    for (let i = 0; i < 100; i += 1) {
      const { body } = await call(backend, "GET", "/__test/soak");
      if (!body.running) return body;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error("the soak did not end");
  };

  it("sends the planned changes over the given time to the merchant's room only, and logs them", async () => {
    const own = await connectSocket(backend, { auth: { token: (await signIn(backend)).token, client: CLIENT_AUTH } });
    const other = await connectSocket(backend, { auth: { token: (await signIn(backend, DEMO_ACCOUNTS.other)).token, client: CLIENT_AUTH } });
    const seen = recordEvents(own);
    const foreign = recordEvents(other);
    const started = performance.now();
    const reply = await call(backend, "POST", "/__test/soak/start", {
      body: { merchant: "20000001", orders: 4, events: 12, durationMs: 400 },
    });
    assert.equal(reply.status, 201);
    const state = await waitUntilDone();
    assert.ok(performance.now() - started >= 300, "spread over the given time");
    assert.deepEqual(state, { running: false, orders: 4, planned: 12, sent: 12 });
    await new Promise((resolve) => setTimeout(resolve, 100));

    const changes = seen.filter(({ payload }) => payload.previousStatus !== null);
    assert.equal(changes.filter((e) => e.event === "order:status:changed").length, 8);
    assert.equal(changes.filter((e) => e.event === "order:driver:changed").length, 4);
    assert.equal(foreign.length, 0);
    const { body: log } = await call(backend, "GET", "/__test/soak/log");
    assert.equal(log.data.length, 12);
    assert.ok(log.data.every((entry) => typeof entry.at === "number" && entry.reference));
    const { body: active } = await call(backend, "GET", "/api/orders/merchant?active=true&limit=100", {
      token: (await signIn(backend)).token,
    });
    const soaked = new Set(log.data.map((entry) => entry.reference));
    assert.equal(active.data.filter((order) => soaked.has(order.reference)).length, 4, "the soak's orders stay active");
    own.close();
    other.close();
  });

  it("refuses counts out of range and stops on reset", async () => {
    const bad = await call(backend, "POST", "/__test/soak/start", { body: { orders: 0 } });
    assert.equal(bad.status, 400);
    await call(backend, "POST", "/__test/soak/start", { body: { orders: 2, events: 1000, durationMs: 60_000 } });
    assert.equal((await call(backend, "GET", "/__test/soak")).body.running, true);
    await call(backend, "POST", "/__test/reset");
    assert.deepEqual((await call(backend, "GET", "/__test/soak")).body, { running: false, orders: 0, planned: 0, sent: 0 });
  });
});
