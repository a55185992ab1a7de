// The client error reporter against the stand-in back end, in Chromium.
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

const queuedPaths = (page) => page.evaluate(async () => (await window.harness.queued()).map((e) => e.request?.path));
const reports = async () => (await rig.control("/client-errors")).data;
const orderPaths = (from, to) => Array.from({ length: to - from }, (_, i) => `/orders/o-${from + i}`);

async function settledQueue(page) {
  let previous = -1;
  return eventually(async () => {
    await page.evaluate(() => window.harness.idle());
    const length = (await queuedPaths(page)).length;
    const stable = length === previous;
    previous = length;
    return stable;
  });
}

test("150 failures offline keep the newest 100; each flush posts and removes the oldest 20", async () => {
  rig.backend.reset();
  const profile = await rig.newContext();
  const page = await profile.openPage();
  await page.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
  const { token } = await page.evaluate(() => window.harness.session());
  // An unreadable stored queue counts as empty.
  await page.evaluate(() => localStorage.setItem(window.harness.queueKey(), "{not json"));

  const server = await rig.stopBackend();
  const outcomes = await page.evaluate(async () => {
    const results = [];
    for (let index = 0; index < 150; index += 1) {
      results.push((await window.harness.call("fetchOrder", `o-${index}`)).message);
    }
    return results;
  });
  assert.deepEqual(new Set(outcomes), new Set(["Network Error"]));
  await settledQueue(page);
  assert.deepEqual(await queuedPaths(page), orderPaths(50, 150));
  const [oldest] = await page.evaluate(() => window.harness.queued());
  assert.equal(oldest.kind, "request_failure");
  assert.equal(oldest.severity, "error");
  assert.deepEqual(oldest.request, { method: "GET", path: "/orders/o-50" });

  await server.start();
  // A reply of the API client triggers one flush.
  assert.equal((await page.evaluate(() => window.harness.call("fetchAreas"))).ok, true);
  await eventually(async () => (await reports()).length === 20);
  await settledQueue(page);
  const first = await reports();
  assert.deepEqual(first.map((r) => r.event.request.path), orderPaths(50, 70));
  assert.ok(first.every((r) => r.authorization === `Bearer ${token}`));
  assert.deepEqual(await queuedPaths(page), orderPaths(70, 150));

  assert.equal(await page.evaluate(() => window.harness.flush()), "posted");
  assert.deepEqual((await reports()).map((r) => r.event.request.path), orderPaths(50, 90));
  assert.deepEqual(await queuedPaths(page), orderPaths(90, 150));

  const posts = await rig.requests("?method=POST&path=/api/client-errors");
  assert.equal(posts.length, 2);
  for (const post of posts) {
    assert.equal(post.body.events.length, 20);
    assert.equal(post.headers["content-type"], "application/json");
    assert.equal(post.headers.authorization, `Bearer ${token}`);
    assert.equal(post.headers["x-drovika-platform"], undefined);
    assert.equal(post.headers["x-drovika-contract"], undefined);
  }
  await profile.close();
});

test("signed out, a report carries no authorization; a failed report is not reported", async () => {
  rig.backend.reset();
  const profile = await rig.newContext();
  const page = await profile.openPage();
  await rig.control("/faults", { method: "POST", body: { method: "POST", path: "/api/client-errors", status: 503 } });

  // Signed out, a protected route answers 401; its report is then refused once by the fault.
  const refused = await page.evaluate(() => window.harness.request("get", "/orders/merchant?token=s3cret&page=2"));
  assert.equal(refused.status, 401);
  await settledQueue(page);
  assert.equal((await rig.requests("?method=POST&path=/api/client-errors"))[0]?.status, 503);
  const [event, ...others] = await page.evaluate(() => window.harness.queued());
  assert.deepEqual(others, []);
  assert.equal(event.severity, "warning");
  assert.deepEqual(event.request.path, "/orders/merchant");
  assert.equal(event.request.status, 401);
  assert.match(event.request.requestId, /^[0-9a-f-]{36}$/);

  assert.equal(await page.evaluate(() => window.harness.flush()), "posted");
  const [report] = await reports();
  assert.equal(report.authorization, null);
  assert.equal(report.event.eventId, event.eventId);
  assert.deepEqual(await page.evaluate(() => window.harness.queued()), []);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), await page.evaluate(() => window.harness.queueKey())), null);
  await profile.close();
});
