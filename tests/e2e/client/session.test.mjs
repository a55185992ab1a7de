// The session shared by every page of one origin, in Chromium.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { MERCHANT, eventually, startRig } from "./rig.mjs";

let rig;

before(async () => {
  rig = await startRig();
});

after(async () => {
  await rig?.close();
});

const session = (page) => page.evaluate(() => window.harness.session());

test("signing in and out in one page reaches every page of the origin", async () => {
  rig.backend.reset();
  const profile = await rig.newContext();
  const main = await profile.openPage();
  const panel = await profile.openPage();
  assert.deepEqual(await session(panel), { token: null, user: null, hydrated: true, loading: false });

  const signedIn = await main.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
  assert.equal(signedIn.ok, true);
  const { token, user } = await session(main);
  assert.equal(user.id, MERCHANT.id);
  await eventually(async () => (await session(panel)).token === token);
  assert.deepEqual((await session(panel)).user, user);
  assert.equal((await panel.evaluate(() => window.harness.call("fetchActiveOrders"))).ok, true);

  // A page opened later restores the session and lays the profile over it.
  const later = await profile.openPage();
  assert.equal((await session(later)).token, token);
  await eventually(async () => (await rig.requests("?path=/api/auth/me")).length === 1);
  assert.equal((await rig.requests("?path=/api/auth/me"))[0].headers.authorization, `Bearer ${token}`);

  await panel.evaluate(() => window.harness.logout());
  assert.equal((await session(panel)).token, null);
  await eventually(async () => (await session(main)).token === null && (await session(later)).token === null);
  assert.equal((await rig.control("/tokens")).data.find((t) => t.token === token).state, "revoked");

  await main.reload();
  await main.waitForFunction(() => window.harness !== undefined);
  assert.equal((await session(main)).token, null);
  await profile.close();
});

test("a 401 under an old token leaves the newer session another page has just stored", async () => {
  rig.backend.reset();
  const profile = await rig.newContext();
  const stale = await profile.openPage();
  const other = await profile.openPage();
  await stale.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
  const { token: old } = await session(stale);
  await eventually(async () => (await session(other)).token === old);

  // A newer sign-in stored by another page, whose storage event has not reached this page yet.
  const newer = await fetch(`${rig.backend.url}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ phone: MERCHANT.phone, password: MERCHANT.password, role: "merchant" }),
  }).then((reply) => reply.json());
  await stale.evaluate((stored) => localStorage.setItem("drovika_merchant_desktop_auth", JSON.stringify(stored)), {
    token: newer.token,
    user: newer.user,
  });
  await eventually(async () => (await session(other)).token === newer.token);

  await rig.control("/tokens/expire", { method: "POST", body: { token: old } });
  const call = await stale.evaluate(() => window.harness.call("fetchActiveOrders"));
  assert.equal(call.status, 401);
  assert.equal((await session(stale)).token, newer.token);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal((await session(other)).token, newer.token);
  const stored = await other.evaluate(() => JSON.parse(localStorage.getItem("drovika_merchant_desktop_auth")).token);
  assert.equal(stored, newer.token);
  await profile.close();
});
