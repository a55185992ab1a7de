import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { CLIENT_AUTH, DEMO_ACCOUNTS, call, connectSocket, nextEvent, recordEvents, settle, signIn, startTestBackend } from "./helpers.mjs";

describe("realtime", () => {
  let backend;
  let main;
  let other;
  const sockets = [];
  const open = async (options) => {
    const socket = await connectSocket(backend, options);
    sockets.push(socket);
    return socket;
  };

  before(async () => (backend = await startTestBackend()));
  after(() => backend.close());
  beforeEach(async () => {
    for (const s of sockets.splice(0)) s.close();
    backend.reset();
    main = await signIn(backend);
    other = await signIn(backend, DEMO_ACCOUNTS.other);
  });

  const refusedHandshakes = [
    ["no auth at all", () => undefined, "Authentication token required"],
    ["no token", () => ({ client: CLIENT_AUTH }), "Authentication token required"],
    ["an unknown token", () => ({ token: "nope", client: CLIENT_AUTH }), "Invalid or expired token"],
    ["no client member", () => ({ token: main.token }), "Unsupported client platform"],
    ["platform and contract at the top level", () => ({ token: main.token, ...CLIENT_AUTH }), "Unsupported client platform"],
    ["another platform", () => ({ token: main.token, client: { ...CLIENT_AUTH, platform: "linux" } }), "Unsupported client platform"],
    ["the contract as text", () => ({ token: main.token, client: { ...CLIENT_AUTH, contract: "20260919" } }), "Unsupported client contract"],
    ["another contract", () => ({ token: main.token, client: { ...CLIENT_AUTH, contract: 20250101 } }), "Unsupported client contract"],
  ];
  for (const [name, auth, message] of refusedHandshakes) {
    it(`refuses a handshake with ${name}`, async () => {
      await assert.rejects(open({ auth: auth() }), (err) => err.message === message);
      const last = (await call(backend, "GET", "/__test/handshakes")).body.data.at(-1);
      assert.equal(last.accepted, false);
      assert.equal(last.reason, message);
    });
  }

  it("accepts {token, client: {platform, contract}} over WebSocket and records it", async () => {
    const socket = await open({ auth: { token: main.token, client: CLIENT_AUTH }, extraHeaders: { origin: "drovika://app" } });
    assert.equal(socket.io.engine.transport.name, "websocket");
    const [record] = (await call(backend, "GET", "/__test/handshakes")).body.data;
    assert.deepEqual(
      { accepted: record.accepted, transport: record.transport, origin: record.origin, merchantId: record.merchantId, auth: record.auth },
      { accepted: true, transport: "websocket", origin: "drovika://app", merchantId: "merchant-yasmine", auth: { token: main.token, client: CLIENT_AUTH } },
    );
  });

  it("refuses the HTTP long-polling transport", async () => {
    await assert.rejects(open({ auth: { token: main.token, client: CLIENT_AUTH }, transports: ["polling"] }));
    const polling = await fetch(`${backend.url}/socket.io/?EIO=4&transport=polling`);
    assert.equal(polling.status, 400);
    const records = (await call(backend, "GET", "/__test/handshakes")).body.data;
    assert.ok(records.length >= 1 && records.every((r) => !r.accepted && r.transport === "polling"));
  });

  it("refuses a WebSocket upgrade from an origin outside the list", async () => {
    await assert.rejects(open({ auth: { token: main.token, client: CLIENT_AUTH }, extraHeaders: { origin: "http://evil.example" } }));
  });

  it("sends order events only to the merchant's own sockets", async () => {
    const mine = [
      await open({ auth: { token: main.token, client: CLIENT_AUTH } }),
      await open({ auth: { token: (await signIn(backend)).token, client: CLIENT_AUTH } }),
    ];
    const theirs = await open({ auth: { token: other.token, client: CLIENT_AUTH } });
    const theirEvents = recordEvents(theirs);

    const active = (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token: main.token })).body.data;
    const target = active.find((o) => o.status === "dispatching");
    const received = mine.map((s) => nextEvent(s, "order:status:changed"));
    await call(backend, "POST", `/api/orders/${target._id}/cancel`, { token: main.token });
    for (const payload of await Promise.all(received)) {
      assert.deepEqual(payload, { orderId: target._id, reference: target.reference, status: "cancelled", previousStatus: "dispatching" });
    }

    const driverChange = nextEvent(mine[0], "order:driver:changed");
    await call(backend, "POST", `/__test/orders/${target._id}/driver`, { body: { driverId: "driver-sami" } });
    assert.deepEqual(await driverChange, { orderId: target._id, reference: target.reference, driverId: "driver-sami", newDriverName: "Sami Trabelsi" });

    await settle(backend);
    assert.deepEqual(theirEvents, []);
  });

  it("emits a scripted event to one merchant only", async () => {
    const mine = await open({ auth: { token: main.token, client: CLIENT_AUTH } });
    const theirs = await open({ auth: { token: other.token, client: CLIENT_AUTH } });
    const myEvents = recordEvents(mine);
    const got = nextEvent(theirs, "order:status:changed");
    const reply = await call(backend, "POST", "/__test/emit", {
      body: { merchant: "20000003", event: "order:status:changed", payload: { orderId: "x-1" } },
    });
    assert.deepEqual(reply.body, { merchantId: "merchant-cafe-nord", sockets: 1 });
    assert.deepEqual(await got, { orderId: "x-1" });
    await settle(backend);
    assert.deepEqual(myEvents, []);
  });

  it("announces a new order to its merchant", async () => {
    const socket = await open({ auth: { token: main.token, client: CLIENT_AUTH } });
    const got = nextEvent(socket, "order:status:changed");
    const created = await call(backend, "POST", "/api/orders", {
      token: main.token,
      headers: { "idempotency-key": "rt-1" },
      body: { orderType: "outbound", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-sakiet" },
    });
    assert.deepEqual(await got, { orderId: created.body._id, reference: created.body.reference, status: "dispatching", previousStatus: null });
  });

  it("disconnects a token's sockets when it expires or signs out, and refuses it afterwards", async () => {
    const socket = await open({ auth: { token: main.token, client: CLIENT_AUTH } });
    const keeps = await open({ auth: { token: other.token, client: CLIENT_AUTH } });
    const reason = nextEvent(socket, "disconnect");
    await call(backend, "POST", "/__test/tokens/expire", { body: { token: main.token } });
    assert.equal(await reason, "io server disconnect");
    assert.equal(keeps.connected, true);
    await assert.rejects(open({ auth: { token: main.token, client: CLIENT_AUTH } }), /Invalid or expired token/);

    const signedOut = nextEvent(keeps, "disconnect");
    await call(backend, "POST", "/api/auth/logout", { token: other.token });
    assert.equal(await signedOut, "io server disconnect");
  });

  it("lets a client reconnect by itself after a dropped transport", async () => {
    const socket = await open({ auth: { token: main.token, client: CLIENT_AUTH }, reconnection: true });
    const firstId = socket.id;
    const reconnected = nextEvent(socket.io, "reconnect");
    const dropped = await call(backend, "POST", "/__test/realtime/drop");
    assert.equal(dropped.body.dropped, 1);
    await reconnected;
    assert.notEqual(socket.id, firstId);
    const got = nextEvent(socket, "order:status:changed");
    await call(backend, "POST", "/__test/emit", { body: { merchant: "merchant-yasmine", event: "order:status:changed", payload: { orderId: "after" } } });
    assert.deepEqual(await got, { orderId: "after" });
    const accepted = (await call(backend, "GET", "/__test/handshakes")).body.data.filter((h) => h.accepted);
    assert.equal(accepted.length, 2);
  });
});
