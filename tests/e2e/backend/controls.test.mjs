import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { CLIENT_AUTH, call, connectSocket, nextEvent, signIn, startTestBackend } from "./helpers.mjs";

describe("test controls", () => {
  let backend;
  let token;
  const fault = (body) => call(backend, "POST", "/__test/faults", { body });
  const me = () => call(backend, "GET", "/api/auth/me", { token });
  const activeOrders = async () => (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token })).body.data;

  before(async () => (backend = await startTestBackend()));
  after(() => backend.close());
  beforeEach(async () => {
    backend.reset();
    ({ token } = await signIn(backend));
  });

  describe("faults", () => {
    it("answers a scripted status the given number of times, then the route again", async () => {
      const added = await fault({ method: "GET", path: "/api/auth/me", status: 500, message: "Panne", times: 2 });
      assert.equal(added.status, 201);
      for (let i = 0; i < 2; i++) assert.deepEqual((await me()).body, { error: { message: "Panne" } });
      assert.equal((await me()).status, 200);
      const [listed] = (await call(backend, "GET", "/__test/faults")).body.data;
      assert.equal(listed.hits, 2);
      assert.equal(listed.remaining, 0);
    });

    it("keeps an `always` fault until cleared, and can send no body", async () => {
      await fault({ path: "/api/auth/me", status: 502, body: null, always: true });
      for (let i = 0; i < 3; i++) {
        const res = await fetch(`${backend.url}/api/auth/me`, { headers: { authorization: `Bearer ${token}` } });
        assert.equal(res.status, 502);
        assert.equal(await res.text(), "");
      }
      await call(backend, "DELETE", "/__test/faults");
      assert.equal((await me()).status, 200);
    });

    it("can answer a proxy's HTML page in place of the reply", async () => {
      await fault({ path: "/api/auth/me", status: 200, html: "<html><body>Proxy</body></html>" });
      const res = await fetch(`${backend.url}/api/auth/me`, { headers: { authorization: `Bearer ${token}` } });
      assert.equal(res.status, 200);
      assert.match(res.headers.get("content-type"), /^text\/html/);
      assert.equal(await res.text(), "<html><body>Proxy</body></html>");
      assert.equal((await fault({ path: "/api/auth/me", status: 200, html: 3 })).status, 400);
    });

    it("matches path patterns and methods", async () => {
      await fault({ method: "POST", path: "/api/orders/:id/cancel", status: 503 });
      const [first, second] = await activeOrders();
      assert.equal((await call(backend, "GET", `/api/orders/${first._id}`, { token })).status, 200);
      assert.equal((await call(backend, "POST", `/api/orders/${first._id}/cancel`, { token })).status, 503);
      assert.equal((await call(backend, "POST", `/api/orders/${second._id}/cancel`, { token })).status, 200);
    });

    it("acts before the change, or after it with the change kept", async () => {
      const [a, b] = await activeOrders();
      await fault({ method: "POST", path: "/api/orders/*/cancel", status: 500, phase: "before" });
      assert.equal((await call(backend, "POST", `/api/orders/${a._id}/cancel`, { token })).status, 500);
      assert.notEqual((await call(backend, "GET", `/api/orders/${a._id}`, { token })).body.status, "cancelled");

      await fault({ method: "POST", path: "/api/orders/*/cancel", status: 500, phase: "after" });
      assert.equal((await call(backend, "POST", `/api/orders/${b._id}/cancel`, { token })).status, 500);
      assert.equal((await call(backend, "GET", `/api/orders/${b._id}`, { token })).body.status, "cancelled");
    });

    it("drops the connection without a reply, and records it so", async () => {
      await fault({ path: "/api/areas", drop: true });
      await assert.rejects(call(backend, "GET", "/api/areas", { token }));
      const [entry] = (await call(backend, "GET", "/__test/requests?path=/api/areas")).body.data;
      assert.equal(entry.dropped, true);
      assert.equal(entry.status, null);
    });

    it("delays a reply by at least the given time", async () => {
      await fault({ path: "/api/areas", delay: 250 });
      const start = performance.now();
      const reply = await call(backend, "GET", "/api/areas", { token });
      assert.equal(reply.status, 200);
      assert.ok(performance.now() - start >= 240);
    });

    it("settles once a held order whose client gave up is stored, so that a reset comes after it", async () => {
      const createdKeys = async () => (await call(backend, "GET", "/__test/created-orders")).body.data.map((o) => o.idempotencyKey);
      await fault({ method: "POST", path: "/api/orders", delay: 600 });
      const gaveUp = new AbortController();
      const sent = fetch(`${backend.url}/api/orders`, {
        method: "POST",
        signal: gaveUp.signal,
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json", "idempotency-key": "held-1" },
        body: JSON.stringify({ orderType: "outbound", thirdParty: { phone: "98000001" }, dropoffAreaId: "area-sakiet" }),
      });
      // Given up once the route holds it (its fault is taken).
      while ((await call(backend, "GET", "/__test/faults")).body.data[0].hits === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      gaveUp.abort();
      await assert.rejects(sent);
      assert.deepEqual(await createdKeys(), [], "still held");
      await backend.settled();
      assert.deepEqual(await createdKeys(), ["held-1"]);
      backend.reset();
      ({ token } = await signIn(backend));
      assert.deepEqual(await createdKeys(), [], "nothing of the held request after the reset");
    });

    it("reshapes the route's own reply: a padded record, a list grown past its limit, a list repeated", async () => {
      await fault({ method: "POST", path: "/api/auth/login", phase: "after", reshape: { pad: { at: "user.operator", member: "notes", length: 1000 } } });
      const signedIn = await signIn(backend);
      const { body: me } = await call(backend, "GET", "/api/auth/me", { token: signedIn.token });
      assert.equal(signedIn.user.operator.notes, "x".repeat(1000));
      assert.equal(signedIn.user.operator.name, me.operator.name, "the rest of the reply is the route's");
      assert.equal(me.operator.notes, undefined, "used up, and the stored operator is untouched");

      const listed = await activeOrders();
      await fault({ method: "GET", path: "/api/orders/merchant", phase: "after", reshape: { grow: 120 } });
      const grown = await activeOrders();
      assert.equal(grown.length, 120);
      assert.equal(new Set(grown.map((order) => order._id)).size, 120);
      assert.deepEqual(grown.slice(0, listed.length), listed);
      assert.equal(grown[listed.length]._id, `${listed[0]._id}-copy-1`);

      await fault({ method: "GET", path: "/api/orders/merchant", phase: "after", reshape: { repeat: 2 } });
      assert.deepEqual(await activeOrders(), [...listed, ...listed]);
      assert.deepEqual(await activeOrders(), listed);
    });

    const malformed = [
      ["no path", { status: 500 }],
      ["a reshape before the route", { path: "/api/areas", reshape: { repeat: 2 } }],
      ["a reshape with a status", { path: "/api/areas", phase: "after", status: 200, reshape: { repeat: 2 } }],
      ["an empty reshape", { path: "/api/areas", phase: "after", reshape: {} }],
      ["a pad without a member", { path: "/api/areas", phase: "after", reshape: { pad: { length: 5 } } }],
      ["a list grown to nothing", { path: "/api/areas", phase: "after", reshape: { grow: 0 } }],
      ["a relative path", { path: "api/areas", status: 500 }],
      ["nothing to do", { path: "/api/areas" }],
      ["an unknown phase", { path: "/api/areas", status: 500, phase: "during" }],
      ["a bad status", { path: "/api/areas", status: 999 }],
      ["a negative delay", { path: "/api/areas", delay: -1 }],
      ["zero times", { path: "/api/areas", status: 500, times: 0 }],
    ];
    for (const [name, script] of malformed) {
      it(`refuses a fault with ${name}`, async () => {
        const reply = await fault(script);
        assert.equal(reply.status, 400);
        assert.ok(reply.body.error.message);
        assert.deepEqual((await call(backend, "GET", "/__test/faults")).body.data, []);
      });
    }
  });

  it("records requests with their headers and bodies, preflights and refusals included", async () => {
    await call(backend, "DELETE", "/__test/requests");
    await call(backend, "POST", "/api/orders", {
      token,
      headers: { "idempotency-key": "rec-1", "x-drovika-platform": "windows", "x-drovika-contract": "20260919", origin: "drovika://app" },
      body: { orderType: "outbound", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-sakiet" },
    });
    await call(backend, "GET", "/api/areas", { headers: { origin: "http://evil.example" } });
    const [post] = (await call(backend, "GET", "/__test/requests?method=POST&path=/api/orders")).body.data;
    assert.equal(post.headers["idempotency-key"], "rec-1");
    assert.equal(post.headers["x-drovika-contract"], "20260919");
    assert.equal(post.headers.authorization, `Bearer ${token}`);
    assert.deepEqual(post.body, { orderType: "outbound", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-sakiet" });
    assert.equal(post.status, 201);
    assert.match(post.requestId, /^[0-9a-f-]{36}$/);
    const [refused] = (await call(backend, "GET", "/__test/requests?path=/api/areas")).body.data;
    assert.equal(refused.status, 403);
    const all = (await call(backend, "GET", "/__test/requests")).body.data;
    assert.ok(all.every((r) => !r.path.startsWith("/__test")));
  });

  it("resets data, tokens and faults", async () => {
    const [order] = await activeOrders();
    await call(backend, "POST", `/api/orders/${order._id}/cancel`, { token });
    await fault({ path: "/api/areas", status: 500, always: true });
    const reply = await call(backend, "POST", "/__test/reset");
    assert.equal(reply.status, 200);
    assert.equal((await me()).status, 401);
    ({ token } = await signIn(backend));
    assert.equal((await call(backend, "GET", `/api/orders/${order._id}`, { token })).body.status, order.status);
    assert.equal((await call(backend, "GET", "/api/areas", { token })).status, 200);
  });

  it("puts an order as given and changes its status, announcing both", async () => {
    const socket = await connectSocket(backend, { auth: { token, client: CLIENT_AUTH } });
    try {
      const created = nextEvent(socket, "order:status:changed");
      const put = await call(backend, "POST", "/__test/orders", {
        body: { merchant: "20000001", status: "accepted", orderType: "outbound", driver: "driver-karim", reference: "DRV-TEST" },
      });
      assert.equal(put.status, 201);
      assert.equal((await created).orderId, put.body._id);
      assert.equal(put.body.driverId.name, "Karim Ben Ali");
      const ready = await call(backend, "POST", `/api/orders/${put.body._id}/ready-for-pickup`, { token });
      assert.equal(ready.status, 200);
      const changed = nextEvent(socket, "order:status:changed");
      await call(backend, "POST", `/__test/orders/${put.body._id}/status`, { body: { status: "picked_up" } });
      assert.deepEqual(await changed, { orderId: put.body._id, reference: "DRV-TEST", status: "picked_up", previousStatus: "ready_for_pickup" });
    } finally {
      socket.close();
    }
  });

  describe("simulation", () => {
    it("moves the longest-waiting order one step and assigns a driver on acceptance", async () => {
      const offered = (await activeOrders()).find((o) => o.status === "offered");
      const steps = [];
      for (let i = 0; i < 5; i++) steps.push((await call(backend, "POST", "/__test/simulation/step")).body);
      const accepted = steps.find((s) => s.kind === "status" && s.orderId === offered._id);
      assert.deepEqual(accepted && [accepted.from, accepted.to], ["offered", "accepted"]);
      const now = (await call(backend, "GET", `/api/orders/${offered._id}`, { token })).body;
      assert.equal(now.status, "accepted");
      assert.ok(now.driverId.name);
      assert.ok(now.timestamps.acceptedAt);
      // An outbound order accepted by a driver waits for the merchant.
      const outboundAccepted = (await activeOrders()).filter((o) => o.status === "accepted" && o.orderType === "outbound");
      assert.ok(steps.every((s) => !outboundAccepted.some((o) => o._id === s.orderId) || s.to === "accepted"));
    });

    it("places a public order every sixth step while fewer than two wait", async () => {
      const waiting = (await activeOrders()).filter((o) => o.source === "public_page");
      await call(backend, "POST", `/api/orders/${waiting[0]._id}/merchant-response`, { token, body: { accepted: true } });
      const kinds = [];
      for (let i = 0; i < 12; i++) kinds.push((await call(backend, "POST", "/__test/simulation/step")).body.kind);
      assert.equal(kinds.filter((k) => k === "public-order").length, 1);
      const now = (await activeOrders()).filter((o) => o.source === "public_page" && o.status === "pending_merchant_acceptance");
      assert.equal(now.length, 2);
    });

    it("runs on its own when started, and is off by default", async () => {
      const state = (await call(backend, "GET", "/__test/state")).body;
      assert.equal(state.simulation.running, false);
      const simulated = await startTestBackend({ simulate: { intervalMs: 30 } });
      try {
        const session = await signIn(simulated);
        const socket = await connectSocket(simulated, { auth: { token: session.token, client: CLIENT_AUTH } });
        await nextEvent(socket, "order:status:changed");
        socket.close();
      } finally {
        await simulated.close();
      }
    });
  });
});
