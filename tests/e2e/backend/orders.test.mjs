import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { DEMO_ACCOUNTS, call, signIn, startTestBackend } from "./helpers.mjs";

const outbound = (phone = "98765432") => ({
  orderType: "outbound",
  estimatedPreparationMinutes: 15,
  thirdParty: { phone },
  dropoffAreaId: "area-centre",
  dropoffSubAreaId: "sub-medina",
});

describe("orders", () => {
  let backend;
  let token;
  let otherToken;
  const post = (body, key, as = token) =>
    call(backend, "POST", "/api/orders", { token: as, body, headers: key ? { "idempotency-key": key } : {} });
  const ordersOf = async (as = token) =>
    (await call(backend, "GET", "/__test/orders?merchant=" + (as === token ? "20000001" : "20000003"))).body.data;

  before(async () => (backend = await startTestBackend()));
  after(() => backend.close());
  beforeEach(async () => {
    backend.reset();
    ({ token } = await signIn(backend));
    ({ token: otherToken } = await signIn(backend, DEMO_ACCOUNTS.other));
  });

  describe("idempotent creation", () => {
    it("answers the same order for the same key and body, however the members are ordered", async () => {
      const before = (await ordersOf()).length;
      const first = await post(outbound(), "order-1-a-b");
      assert.equal(first.status, 201);
      assert.equal(first.body.status, "dispatching");
      assert.equal(first.body.source, "merchant_app");
      assert.equal(first.headers.get("idempotent-replayed"), "false");

      const reordered = Object.fromEntries(Object.entries(outbound()).reverse());
      const again = await post(reordered, "order-1-a-b");
      assert.equal(again.status, 201);
      assert.equal(again.body._id, first.body._id);
      assert.equal(again.headers.get("idempotent-replayed"), "true");
      assert.deepEqual(again.body, first.body);
      assert.equal((await ordersOf()).length, before + 1);
    });

    it("refuses the same key with another body (422) and creates nothing", async () => {
      await post(outbound(), "order-2");
      const count = (await ordersOf()).length;
      const other = await post(outbound("11111111"), "order-2");
      assert.equal(other.status, 422);
      assert.ok(other.body.error.message);
      assert.equal((await ordersOf()).length, count);
    });

    it("makes a request wait while its key is in flight, then gives it the same order", async () => {
      await call(backend, "POST", "/__test/faults", { body: { method: "POST", path: "/api/orders", delay: 300 } });
      const count = (await ordersOf()).length;
      const [a, b] = await Promise.all([post(outbound(), "order-3"), post(outbound(), "order-3")]);
      assert.equal(a.status, 201);
      assert.equal(b.status, 201);
      assert.equal(a.body._id, b.body._id);
      assert.deepEqual([a, b].map((r) => r.headers.get("idempotent-replayed")).sort(), ["false", "true"]);
      assert.equal((await ordersOf()).length, count + 1);
    });

    it("refuses another body at once while the key is in flight", async () => {
      await call(backend, "POST", "/__test/faults", { body: { method: "POST", path: "/api/orders", delay: 300 } });
      const first = post(outbound(), "order-4");
      await new Promise((r) => setTimeout(r, 50));
      const other = await post(outbound("22222222"), "order-4");
      assert.equal(other.status, 422);
      assert.equal((await first).status, 201);
    });

    it("gives the stored order to the retry after the first reply was lost", async () => {
      await call(backend, "POST", "/__test/faults", { body: { method: "POST", path: "/api/orders", drop: true, phase: "after" } });
      await assert.rejects(post(outbound(), "order-5"));
      const stored = await ordersOf();
      const retry = await post(outbound(), "order-5");
      assert.equal(retry.status, 201);
      assert.equal(retry.headers.get("idempotent-replayed"), "true");
      assert.equal((await ordersOf()).length, stored.length);
      assert.ok(stored.some((o) => o._id === retry.body._id));
    });

    it("frees the key when nothing was stored: a refused body, a fault before storing", async () => {
      const count = (await ordersOf()).length;
      const refused = await post({ ...outbound(), dropoffAreaId: "area-nowhere" }, "order-6");
      assert.equal(refused.status, 404);
      await call(backend, "POST", "/__test/faults", { body: { method: "POST", path: "/api/orders", status: 503, message: "Service indisponible" } });
      const failed = await post(outbound(), "order-6");
      assert.equal(failed.status, 503);
      assert.deepEqual(failed.body, { error: { message: "Service indisponible" } });
      assert.equal((await ordersOf()).length, count);
      const created = await post(outbound(), "order-6");
      assert.equal(created.status, 201);
      assert.equal(created.headers.get("idempotent-replayed"), "false");
    });

    it("keeps keys per merchant and requires one", async () => {
      const mine = await post(outbound(), "shared-key");
      const theirs = await post({ ...outbound(), dropoffSubAreaId: "sub-bab-bhar" }, "shared-key", otherToken);
      assert.equal(theirs.status, 201);
      assert.notEqual(theirs.body._id, mine.body._id);
      assert.equal((await post(outbound(), undefined)).status, 400);
    });
  });

  describe("order bodies", () => {
    const cases = [
      ["an inbound order by its pickup area", { orderType: "inbound", thirdParty: { phone: "98000000" }, pickupAreaId: "area-route-tunis", pickupSubAreaId: "sub-km4" }, 201],
      ["an area without sub-areas", { orderType: "outbound", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-sakiet" }, 201],
      ["an area whose sub-areas are all inactive", { orderType: "outbound", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-thyna" }, 201],
      ["a missing sub-area where one is needed", { orderType: "outbound", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-centre" }, 400],
      ["an inactive sub-area", { orderType: "outbound", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-centre", dropoffSubAreaId: "sub-port" }, 400],
      ["an inbound order with drop-off ids", { orderType: "inbound", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-sakiet" }, 400],
      ["a c2c order", { orderType: "c2c", thirdParty: { phone: "98000000" }, dropoffAreaId: "area-sakiet" }, 400],
      ["no phone", { orderType: "outbound", thirdParty: {}, dropoffAreaId: "area-sakiet" }, 400],
      ["a phone with letters", { orderType: "outbound", thirdParty: { phone: "98a" }, dropoffAreaId: "area-sakiet" }, 400],
      ["0 preparation minutes", { orderType: "outbound", estimatedPreparationMinutes: 0, thirdParty: { phone: "98000000" }, dropoffAreaId: "area-sakiet" }, 400],
    ];
    for (const [name, body, status] of cases) {
      it(`answers ${status} to ${name}`, async () => {
        const reply = await post(body, `key-${name}`);
        assert.equal(reply.status, status, JSON.stringify(reply.body));
        if (status >= 400) assert.ok(reply.body.error.message);
      });
    }

    it("creates the inbound order with the pickup place from the area and the merchant as drop-off", async () => {
      const reply = await post(cases[0][1], "inbound");
      assert.equal(reply.body.orderType, "inbound");
      assert.equal(reply.body.pickupLocation.name.fr, "Km 4");
      assert.equal(reply.body.dropoffArea._id, "area-centre");
      assert.equal(reply.body.estimatedPreparationMinutes, null);
      assert.ok(reply.body.publicTrackingToken);
    });

    it("takes a fee quote of the same choice, again and again, and refuses one of another choice", async () => {
      const quote = (await call(backend, "GET", "/api/orders/estimate-fee?areaId=area-centre&orderType=outbound&subAreaId=sub-medina", { token })).body;
      assert.equal(typeof quote.fee, "number");
      assert.equal(typeof quote.distanceKm, "number");
      assert.equal(quote.driversAvailable, true);
      const first = await post({ ...outbound(), billingQuoteId: quote.billingQuoteId }, "q1");
      assert.equal(first.status, 201);
      assert.equal(first.body.deliveryFee, quote.fee);
      assert.equal((await post({ ...outbound(), billingQuoteId: quote.billingQuoteId }, "q2")).status, 201);
      const mismatch = await post({ ...outbound(), dropoffSubAreaId: "sub-bab-bhar", billingQuoteId: quote.billingQuoteId }, "q3");
      assert.equal(mismatch.status, 422);
      const theirs = await post({ ...outbound(), billingQuoteId: quote.billingQuoteId }, "q4", otherToken);
      assert.equal(theirs.status, 422);
    });
  });

  describe("estimates, lists and actions", () => {
    it("estimates per area and sub-area and warns where no driver is around", async () => {
      const est = (q) => call(backend, "GET", `/api/orders/estimate-fee?${q}`, { token });
      const medina = (await est("areaId=area-centre&orderType=outbound&subAreaId=sub-medina")).body;
      const babBhar = (await est("areaId=area-centre&orderType=outbound&subAreaId=sub-bab-bhar")).body;
      assert.notEqual(medina.fee, babBhar.fee);
      assert.equal((await est("areaId=area-thyna&orderType=outbound")).body.driversAvailable, false);
      assert.equal((await est("areaId=area-nowhere&orderType=outbound")).status, 404);
      assert.equal((await est("areaId=area-centre&orderType=sideways")).status, 400);
      assert.equal((await est("orderType=outbound")).status, 400);
    });

    it("lists active and finished orders apart, newest first, paged", async () => {
      const active = (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token })).body;
      const done = (await call(backend, "GET", "/api/orders/merchant?active=false&page=1&limit=20", { token })).body;
      const finished = ["delivered", "cancelled", "returned", "failed"];
      assert.ok(active.data.length > 0 && active.data.every((o) => !finished.includes(o.status)));
      assert.ok(done.data.some((o) => o.status === "delivered") && done.data.some((o) => o.status !== "delivered"));
      assert.ok(done.data.every((o) => finished.includes(o.status)));
      const times = active.data.map((o) => Date.parse(o.createdAt));
      assert.deepEqual(times, [...times].sort((a, b) => b - a));
      const public_ = active.data.filter((o) => o.source === "public_page" && o.status === "pending_merchant_acceptance");
      assert.equal(public_.length, 2);
      assert.ok(public_.every((o) => Array.isArray(o.items)));
      const page2 = (await call(backend, "GET", "/api/orders/merchant?active=false&page=2&limit=2", { token })).body;
      assert.deepEqual(page2.data.map((o) => o._id), done.data.slice(2, 4).map((o) => o._id));
      assert.equal((await call(backend, "GET", "/api/orders/merchant?active=maybe", { token })).status, 400);
      assert.equal((await call(backend, "GET", "/api/orders/merchant?active=true&limit=1000", { token })).status, 400);
    });

    it("never shows or touches another merchant's order", async () => {
      const theirs = (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token: otherToken })).body.data;
      const mine = (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token })).body.data;
      assert.equal(mine.filter((o) => theirs.some((t) => t._id === o._id)).length, 0);
      const id = theirs[0]._id;
      for (const [method, path] of [["GET", ""], ["POST", "/cancel"], ["POST", "/ready-for-pickup"], ["POST", "/merchant-response"]]) {
        const reply = await call(backend, method, `/api/orders/${id}${path}`, { token, body: method === "POST" ? { accepted: true } : undefined });
        assert.equal(reply.status, 404, path);
      }
    });

    it("populates the driver and leaves driverId out without one", async () => {
      const active = (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token })).body.data;
      const withDriver = active.find((o) => o.status === "accepted" && o.orderType === "outbound");
      assert.deepEqual(Object.keys(withDriver.driverId).sort(), ["_id", "name", "phone", "profilePictureUrl"]);
      const dispatching = active.find((o) => o.status === "dispatching");
      assert.equal("driverId" in dispatching, false);
      const one = await call(backend, "GET", `/api/orders/${encodeURIComponent(withDriver._id)}`, { token });
      assert.deepEqual(one.body, withDriver);
    });

    it("names a driver by id only where the seed says so, and such an order may be marked ready", async () => {
      const theirs = (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token: otherToken })).body.data;
      const accepted = theirs.find((o) => o.status === "accepted");
      assert.equal(accepted.driverId, "driver-sami");
      const ready = await call(backend, "POST", `/api/orders/${accepted._id}/ready-for-pickup`, { token: otherToken });
      assert.equal(ready.status, 200);
      assert.equal(ready.body.driverId, "driver-sami");

      const put = await call(backend, "POST", "/__test/orders", { body: { merchant: "20000001", status: "accepted", driverId: "driver-amine" } });
      assert.equal(put.body.driverId, "driver-amine");
      assert.equal((await call(backend, "POST", "/__test/orders", { body: { driverId: "driver-nobody" } })).status, 400);
    });

    it("marks ready only an outbound accepted order with a driver", async () => {
      const active = (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token })).body.data;
      const ready = (o) => call(backend, "POST", `/api/orders/${o._id}/ready-for-pickup`, { token });
      const markable = active.find((o) => o.status === "accepted" && o.orderType === "outbound");
      const inbound = active.find((o) => o.status === "accepted" && o.orderType === "inbound");
      const dispatching = active.find((o) => o.status === "dispatching");
      const reply = await ready(markable);
      assert.equal(reply.status, 200);
      assert.equal(reply.body.status, "ready_for_pickup");
      assert.ok(reply.body.timestamps.readyForPickupAt);
      for (const o of [inbound, dispatching, markable]) assert.equal((await ready(o)).status, 409);
    });

    it("cancels until pickup, and answers public orders once", async () => {
      const active = (await call(backend, "GET", "/api/orders/merchant?active=true&limit=50", { token })).body.data;
      const pickedUp = active.find((o) => o.status === "picked_up");
      const [older, newer] = active.filter((o) => o.source === "public_page").sort((a, b) => Date.parse(a.createdAt) - Date.parse(b.createdAt));
      assert.equal((await call(backend, "POST", `/api/orders/${pickedUp._id}/cancel`, { token })).status, 409);
      const cancelled = await call(backend, "POST", `/api/orders/${active[1]._id}/cancel`, { token });
      assert.equal(cancelled.body.status, "cancelled");

      const respond = (o, accepted) => call(backend, "POST", `/api/orders/${o._id}/merchant-response`, { token, body: { accepted } });
      assert.equal((await respond(older, "yes")).status, 400);
      assert.equal((await respond(older, true)).body.status, "dispatching");
      assert.equal((await respond(older, true)).status, 409);
      assert.equal((await respond(newer, false)).body.status, "cancelled");
    });
  });

  describe("favourite drivers", () => {
    it("adds by phone up to two, refuses the rest with messages, removes by id", async () => {
      const path = "/api/merchants/me/favorite-drivers";
      const list = await call(backend, "GET", path, { token });
      assert.deepEqual(list.body.data.map((d) => d._id), ["driver-karim"]);
      assert.equal((await call(backend, "POST", path, { token, body: { phone: "29999999" } })).status, 404);
      assert.equal((await call(backend, "POST", path, { token, body: { phone: "22111222" } })).status, 409);
      const added = await call(backend, "POST", path, { token, body: { phone: "  22 333 444 " } });
      assert.equal(added.status, 200);
      assert.deepEqual(added.body.data.map((d) => d.name), ["Karim Ben Ali", "Sami Trabelsi"]);
      const third = await call(backend, "POST", path, { token, body: { phone: "22555666" } });
      assert.equal(third.status, 422);
      assert.ok(third.body.error.message);
      const removed = await call(backend, "DELETE", `${path}/driver-karim`, { token });
      assert.deepEqual(removed.body.data.map((d) => d._id), ["driver-sami"]);
      assert.equal((await call(backend, "DELETE", `${path}/driver-karim`, { token })).status, 404);
      assert.deepEqual((await call(backend, "GET", path, { token: otherToken })).body.data, []);
    });
  });

  describe("merchant data", () => {
    it("answers the profile, the areas and error reports", async () => {
      const profile = (await call(backend, "GET", "/api/merchants/me", { token })).body;
      assert.deepEqual(profile.preparationTimeOptionsMinutes, [10, 15, 20, 30, 45]);
      assert.match(profile.logoUrl, /\/media\/merchant-yasmine\.png$/);
      const areas = (await call(backend, "GET", "/api/areas", { token })).body;
      assert.ok(Array.isArray(areas));
      assert.ok(areas.every((a) => a.name.fr && a.name.ar && Array.isArray(a.subAreas)));
      assert.ok(areas.some((a) => a.subAreas.some((s) => !s.active)));

      const event = { eventId: "error-1-a-b", kind: "exception", severity: "error", message: "boom", occurredAt: new Date().toISOString() };
      const report = await call(backend, "POST", "/api/client-errors", { body: { events: [event] } });
      assert.equal(report.status, 202);
      assert.equal((await call(backend, "POST", "/api/client-errors", { body: { events: [] } })).status, 400);
      assert.equal((await call(backend, "POST", "/api/client-errors", { body: { events: [{ kind: "x" }] } })).status, 400);
      const kept = (await call(backend, "GET", "/__test/client-errors")).body.data;
      assert.deepEqual(kept.map((e) => e.event.eventId), ["error-1-a-b"]);
    });

    it("answers a malformed JSON body with 400 {error:{message}}", async () => {
      const res = await fetch(`${backend.url}/api/orders`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json", "idempotency-key": "x" },
        body: "{not json",
      });
      assert.equal(res.status, 400);
      assert.deepEqual(await res.json(), { error: { message: "Malformed JSON body" } });
    });
  });
});
