// What the stand-in offers the new-delivery form, and its record of the orders POST /api/orders
// stored under which keys, across the faults a test scripts per request.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { DEMO_ACCOUNTS, call, signIn, startTestBackend } from "./helpers.mjs";

const body = (phone = "98765432") => ({ orderType: "outbound", thirdParty: { phone }, dropoffAreaId: "area-sakiet" });

describe("ordering controls", () => {
  let backend;
  let token;
  const control = (method, path, payload) => call(backend, method, `/__test${path}`, { body: payload });
  const post = (payload, key) => call(backend, "POST", "/api/orders", { token, body: payload, headers: { "idempotency-key": key } });
  const created = async () => (await control("GET", "/created-orders?merchant=20000001")).body.data;
  const estimate = async (areaId) =>
    (await call(backend, "GET", `/api/orders/estimate-fee?areaId=${areaId}&orderType=outbound`, { token })).body;
  const profile = async (as = token) => (await call(backend, "GET", "/api/merchants/me", { token: as })).body;

  before(async () => (backend = await startTestBackend()));
  after(() => backend.close());
  beforeEach(async () => {
    backend.reset();
    ({ token } = await signIn(backend));
  });

  it("seeds every preparation-option and driver case the form handles", async () => {
    assert.deepEqual((await profile()).preparationTimeOptionsMinutes, [10, 15, 20, 30, 45]);
    const nord = await signIn(backend, DEMO_ACCOUNTS.other);
    assert.deepEqual((await profile(nord.token)).preparationTimeOptionsMinutes, [0, 5, 10]);
    const najma = await signIn(backend, DEMO_ACCOUNTS.mustChangePassword);
    assert.deepEqual((await profile(najma.token)).preparationTimeOptionsMinutes, []);

    assert.equal((await estimate("area-sakiet")).driversAvailable, true);
    assert.equal((await estimate("area-thyna")).driversAvailable, false);
    const silent = await call(backend, "GET", "/api/orders/estimate-fee?areaId=area-route-tunis&orderType=outbound&subAreaId=sub-km4", { token });
    assert.equal(silent.status, 200);
    assert.ok(!("driversAvailable" in silent.body), JSON.stringify(silent.body));
    assert.ok(silent.body.billingQuoteId);
  });

  it("sets a merchant's preparation options to any value, and an area's drivers to true, false or not said", async () => {
    for (const options of [[0], [], null, "15"]) {
      assert.equal((await control("POST", "/merchants/20000001/preparation-options", { preparationTimeOptionsMinutes: options })).status, 200);
      assert.deepEqual((await profile()).preparationTimeOptionsMinutes, options);
    }
    assert.equal((await control("POST", "/merchants/20000001/preparation-options", {})).status, 400);

    for (const state of [false, null, true]) {
      assert.equal((await control("POST", "/areas/area-sakiet/drivers", { driversAvailable: state })).status, 200);
      const reply = await estimate("area-sakiet");
      assert.equal("driversAvailable" in reply ? reply.driversAvailable : null, state);
    }
    assert.equal((await control("POST", "/areas/area-sakiet/drivers", { driversAvailable: "maybe" })).status, 400);
    assert.equal((await control("POST", "/areas/area-nowhere/drivers", { driversAvailable: true })).status, 404);
  });

  it("records each stored order with its key; faults before storing store nothing, after storing keep the order", async () => {
    await control("POST", "/faults", {
      faults: [
        { method: "POST", path: "/api/orders", status: 503 },
        { method: "POST", path: "/api/orders", status: 408 },
        { method: "POST", path: "/api/orders", status: 429 },
        { method: "POST", path: "/api/orders", status: 422, message: "Zone fermée" },
        { method: "POST", path: "/api/orders", drop: true, phase: "after" },
      ],
    });
    assert.equal((await post(body(), "k-1")).status, 503);
    assert.equal((await post(body(), "k-1")).status, 408);
    assert.equal((await post(body(), "k-1")).status, 429);
    const refused = await post(body(), "k-1");
    assert.deepEqual([refused.status, refused.body], [422, { error: { message: "Zone fermée" } }]);
    assert.deepEqual(await created(), []);

    await assert.rejects(post(body(), "k-1"), "the connection is cut after the order is stored");
    const [stored] = await created();
    assert.equal(stored.idempotencyKey, "k-1");
    const retry = await post(body(), "k-1");
    assert.equal(retry.status, 201);
    assert.equal(retry.body._id, stored._id);
    assert.equal(retry.headers.get("idempotent-replayed"), "true");
    assert.ok(!("idempotencyKey" in retry.body), "the key is never sent back");

    assert.equal((await post(body("22111222"), "k-2")).status, 201);
    assert.deepEqual((await created()).map((o) => [o.idempotencyKey, o.thirdParty.phone]), [["k-1", "98765432"], ["k-2", "22111222"]]);
  });
});
