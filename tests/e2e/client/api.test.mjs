// The API client against the stand-in back end, in Chromium.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { MERCHANT, eventually, freshPageForEachTest } from "./rig.mjs";

const fresh = freshPageForEachTest();

const call = (name, ...args) => fresh.page.evaluate(([n, a]) => window.harness.call(n, ...a), [name, args]);
const login = (phone = MERCHANT.phone, password = MERCHANT.password) =>
  fresh.page.evaluate(([p, w]) => window.harness.login(p, w), [phone, password]);
const session = (target = fresh.page) => target.evaluate(() => window.harness.session());
const fault = (script) => fresh.rig.control("/faults", { method: "POST", body: script });
/** REST requests of the pages, without the error reports and the operator's logo. */
const apiRequests = async () =>
  (await fresh.rig.requests()).filter((r) => r.path.startsWith("/api/") && r.path !== "/api/client-errors");

describe("requests", () => {
  test("every request carries the client headers, and the token only while signed in", async () => {
    await call("fetchAreas");
    await login();
    const { token } = await session();
    await call("fetchMerchantProfile");
    await call("fetchActiveOrders");
    await fresh.page.evaluate(() => window.harness.logout());

    const api = await apiRequests();
    assert.deepEqual(
      api.map((r) => `${r.method} ${r.path}`),
      ["GET /api/areas", "POST /api/auth/login", "GET /api/merchants/me", "GET /api/orders/merchant", "POST /api/auth/logout"],
    );
    for (const request of api) {
      assert.equal(request.headers["x-drovika-platform"], "windows", request.path);
      assert.equal(request.headers["x-drovika-contract"], "20260919", request.path);
    }
    assert.deepEqual(
      api.map((r) => r.headers.authorization ?? null),
      [null, null, `Bearer ${token}`, `Bearer ${token}`, `Bearer ${token}`],
    );
    const [, signIn] = api;
    assert.deepEqual(signIn.body, {
      phone: MERCHANT.phone,
      password: MERCHANT.password,
      role: "merchant",
      appVersion: { versionCode: 8, versionName: "0.2.1", platform: "web-pwa" },
    });
  });

  test("endpoints send their exact paths, queries and bodies", async () => {
    await login();
    await fresh.rig.control("/requests", { method: "DELETE" });
    await call("fetchFeeEstimate", "area-centre", "outbound", "sub-medina");
    await call("fetchFeeEstimate", "area-sakiet", "inbound");
    await call("fetchCompletedDeliveries");
    await call("postFavoriteDriver", "22 333 444");
    await call("deleteFavoriteDriver", "driver/../x?y");
    await call("postMerchantResponse", "no such/order", false);

    const seen = await apiRequests();
    assert.deepEqual(
      seen.map((r) => [r.method, r.path, r.query, r.body]),
      [
        ["GET", "/api/orders/estimate-fee", { areaId: "area-centre", orderType: "outbound", subAreaId: "sub-medina" }, null],
        ["GET", "/api/orders/estimate-fee", { areaId: "area-sakiet", orderType: "inbound" }, null],
        ["GET", "/api/orders/merchant", { active: "false", page: "1", limit: "20" }, null],
        ["POST", "/api/merchants/me/favorite-drivers", {}, { phone: "22 333 444" }],
        ["DELETE", "/api/merchants/me/favorite-drivers/driver%2F..%2Fx%3Fy", {}, null],
        ["POST", "/api/orders/no%20such%2Forder/merchant-response", {}, { accepted: false }],
      ],
    );
  });

  test("completed deliveries keep only the delivered orders of the first page", async () => {
    await login();
    const { value } = await call("fetchCompletedDeliveries");
    const all = (await fresh.rig.control(`/orders?merchant=${MERCHANT.id}`)).data;
    const inactive = all.filter((o) => ["delivered", "cancelled", "returned", "failed"].includes(o.status));
    assert.ok(inactive.some((o) => o.status !== "delivered"), "the seed holds finished orders that were not delivered");
    assert.ok(value.length > 0);
    assert.ok(value.every((order) => order.status === "delivered"));
  });
});

describe("session guard", () => {
  test("a reply sent under the previous session is dropped across a sign-out and sign-in", async () => {
    await login();
    await fault({ method: "GET", path: "/api/orders/merchant", delay: 600 });
    await fault({ method: "GET", path: "/api/areas", delay: 600, status: 401 });
    const stale = fresh.page.evaluate(() =>
      Promise.all([window.harness.call("fetchActiveOrders"), window.harness.call("fetchAreas")]),
    );
    await eventually(async () => {
      const inFlight = await fresh.rig.requests("?method=GET");
      return ["/api/areas", "/api/orders/merchant"].every((path) => inFlight.some((r) => r.path === path));
    });
    await fresh.page.evaluate(() => window.harness.logout());
    await login();
    const { token } = await session();

    const [orders, areas] = await stale;
    assert.deepEqual(orders, { ok: false, message: "Session changed", http: false });
    assert.deepEqual(areas, { ok: false, message: "Session changed", http: false });
    assert.equal((await session()).token, token, "the stale 401 leaves the new session alone");
    assert.equal((await call("fetchActiveOrders")).ok, true);
  });

  test("a 401 signs every page of the origin out; a 401 to the sign-in does not", async () => {
    const other = await fresh.profile.openPage();
    await login();
    const { token } = await session();
    await eventually(async () => (await session(other)).token === token);

    const refused = await login(MERCHANT.phone, "wrong");
    assert.equal(refused.ok, false);
    assert.equal(refused.status, 401);
    assert.equal((await session()).token, token);
    assert.equal((await session(other)).token, token);

    await fresh.rig.control("/tokens/expire", { method: "POST", body: { token } });
    const expired = await call("fetchActiveOrders");
    assert.deepEqual(expired, { ok: false, message: "Session expirée", http: true, status: 401 });
    assert.equal((await session()).token, null);
    await eventually(async () => (await session(other)).token === null);
    assert.equal(await fresh.page.evaluate(() => localStorage.getItem("drovika_merchant_desktop_auth")), null);
  });
});

describe("describeError", () => {
  test("a message reply, a bare 500, a network failure and a time-out", async () => {
    const wrong = await login(MERCHANT.phone, "wrong");
    const expected = (await fresh.rig.requests("?path=/api/auth/login")).at(-1);
    assert.equal(expected.status, 401);
    assert.ok(wrong.message.length > 0 && wrong.message !== "Request failed with status code 401");

    await login();
    await fault({ method: "GET", path: "/api/areas", status: 500, body: null });
    // Chromium retries a GET once on a dropped keep-alive connection.
    await fault({ method: "GET", path: "/api/merchants/me", drop: true, always: true });
    await fault({ method: "GET", path: "/api/orders/merchant", delay: 13000 });
    const started = performance.now();
    const [bare, network, timeout] = await fresh.page.evaluate(() =>
      Promise.all([
        window.harness.call("fetchAreas"),
        window.harness.call("fetchMerchantProfile"),
        window.harness.call("fetchActiveOrders"),
      ]),
    );
    assert.deepEqual(bare, { ok: false, message: "Request failed with status code 500", http: true, status: 500 });
    assert.deepEqual(network, { ok: false, message: "Network Error", http: true });
    assert.deepEqual(timeout, { ok: false, message: "timeout of 12000ms exceeded", http: true });
    assert.ok(performance.now() - started >= 11900);
  });
});
