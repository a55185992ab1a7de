import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { DEMO_ACCOUNTS, call, signIn, startTestBackend } from "./helpers.mjs";

describe("sign-in and bearer tokens", () => {
  let backend;
  before(async () => (backend = await startTestBackend()));
  after(() => backend.close());
  beforeEach(() => backend.reset());

  it("signs in by phone and password and answers the user with its operator", async () => {
    const { token, user } = await signIn(backend);
    assert.match(token, /^[A-Za-z0-9_-]{20,}$/);
    assert.equal(user.id, "merchant-yasmine");
    assert.equal(user.mustChangePassword, false);
    assert.deepEqual(Object.keys(user.operator.branding).sort(), ["logoUrl", "primaryColor", "supportPhone"]);
    assert.match(user.operator.branding.primaryColor, /^#[0-9a-fA-F]{6}$/);
    const me = await call(backend, "GET", "/api/auth/me", { token });
    assert.equal(me.status, 200);
    assert.deepEqual(me.body, user);
  });

  it("compares phones by their digits, passwords exactly", async () => {
    const spaced = await call(backend, "POST", "/api/auth/login", { body: { phone: "20 000 001", password: "drovika-demo" } });
    assert.equal(spaced.status, 200);
    const padded = await call(backend, "POST", "/api/auth/login", { body: { phone: "20000001", password: " drovika-demo" } });
    assert.equal(padded.status, 401);
  });

  const refusedLogins = [
    ["wrong password", { phone: "20000001", password: "nope" }, 401],
    ["unknown phone", { phone: "29999999", password: "drovika-demo" }, 401],
    ["empty phone", { phone: "", password: "drovika-demo" }, 401],
    ["missing password", { phone: "20000001" }, 400],
    ["driver role", { phone: "20000001", password: "drovika-demo", role: "driver" }, 403],
  ];
  for (const [name, body, status] of refusedLogins) {
    it(`refuses a sign-in with ${name} (${status}, with a message)`, async () => {
      const reply = await call(backend, "POST", "/api/auth/login", { body });
      assert.equal(reply.status, status);
      assert.equal(typeof reply.body.error.message, "string");
      assert.ok(reply.body.error.message.length > 0);
      assert.equal(reply.body.token, undefined);
    });
  }

  const badAuthorizations = [
    ["no header", undefined],
    ["an unknown token", "Bearer not-a-token"],
    ["another scheme", "Basic dXNlcjpwYXNz"],
    ["a bare token", "TOKEN"],
    ["an empty bearer", "Bearer "],
  ];
  for (const [name, authorization] of badAuthorizations) {
    it(`answers 401 {error:{message}} to ${name}`, async () => {
      const headers = authorization === undefined ? {} : { authorization };
      for (const path of ["/api/auth/me", "/api/orders/merchant?active=true&limit=50", "/api/areas"]) {
        const reply = await call(backend, "GET", path, { headers });
        assert.equal(reply.status, 401, path);
        assert.ok(reply.body.error.message, path);
      }
    });
  }

  it("revokes the token at sign-out and when a test expires it", async () => {
    const first = await signIn(backend);
    const second = await signIn(backend);
    assert.notEqual(first.token, second.token);

    assert.equal((await call(backend, "POST", "/api/auth/logout", { token: first.token })).status, 200);
    assert.equal((await call(backend, "GET", "/api/auth/me", { token: first.token })).status, 401);
    assert.equal((await call(backend, "GET", "/api/auth/me", { token: second.token })).status, 200);

    const expired = await call(backend, "POST", "/__test/tokens/expire", { body: { token: second.token } });
    assert.deepEqual(expired.body.expired, [second.token]);
    const reply = await call(backend, "GET", "/api/auth/me", { token: second.token });
    assert.equal(reply.status, 401);
    assert.equal(reply.body.error.message, "Session expirée");
  });

  it("expires every token of one merchant only", async () => {
    const a = await signIn(backend);
    const c = await signIn(backend, DEMO_ACCOUNTS.other);
    await call(backend, "POST", "/__test/tokens/expire", { body: { merchant: DEMO_ACCOUNTS.main.phone } });
    assert.equal((await call(backend, "GET", "/api/auth/me", { token: a.token })).status, 401);
    assert.equal((await call(backend, "GET", "/api/auth/me", { token: c.token })).status, 200);
  });

  it("changes a password that must be changed, refusing bad attempts with 400 (never 401)", async () => {
    const { token, user } = await signIn(backend, DEMO_ACCOUNTS.mustChangePassword);
    assert.equal(user.mustChangePassword, true);
    assert.equal(user.operator, undefined);

    const attempts = [
      [{ currentPassword: "wrong", newPassword: "secret-1" }, 400],
      [{ currentPassword: DEMO_ACCOUNTS.mustChangePassword.password, newPassword: "12345" }, 400],
      [{ currentPassword: DEMO_ACCOUNTS.mustChangePassword.password }, 400],
    ];
    for (const [body, status] of attempts) {
      const reply = await call(backend, "POST", "/api/auth/change-password", { token, body });
      assert.equal(reply.status, status, JSON.stringify(body));
      assert.ok(reply.body.error.message);
    }

    const changed = await call(backend, "POST", "/api/auth/change-password", {
      token,
      body: { currentPassword: DEMO_ACCOUNTS.mustChangePassword.password, newPassword: "123456" },
    });
    assert.equal(changed.status, 200);
    assert.equal((await call(backend, "GET", "/api/auth/me", { token })).body.mustChangePassword, false);
    const oldLogin = await call(backend, "POST", "/api/auth/login", { body: DEMO_ACCOUNTS.mustChangePassword });
    assert.equal(oldLogin.status, 401);
    const newLogin = await call(backend, "POST", "/api/auth/login", { body: { phone: "20000002", password: "123456" } });
    assert.equal(newLogin.status, 200);
    assert.equal(newLogin.body.user.mustChangePassword, false);
  });

  it("keeps the environments apart: a production token means nothing to staging", async () => {
    const staging = await startTestBackend({ name: "staging" });
    try {
      const { token } = await signIn(backend);
      assert.equal((await call(staging, "GET", "/api/auth/me", { token })).status, 401);
      const stagingSession = await signIn(staging);
      assert.equal(stagingSession.user.operator.name, "Sahel Express Staging");
      const orders = await call(staging, "GET", "/api/orders/merchant?active=true&limit=50", { token: stagingSession.token });
      assert.ok(orders.body.data.every((o) => o.reference.startsWith("STG-")));
    } finally {
      await staging.close();
    }
  });
});
