// The error reporter against a stand-in whose report endpoint refuses or does not answer in
// time, in Chromium. Waits are checked from below only: a loaded machine only makes them longer.
import assert from "node:assert/strict";
import { test } from "node:test";
import { MERCHANT, eventually, freshPageForEachTest } from "./rig.mjs";

/**
 * The page's report posts as it sends them, on its own monotonic clock. The stand-in's stamps
 * are taken on arrival, after each post's own way through the network and the server.
 */
function recordReportSends() {
  window.__reportSends = [];
  const { open, send } = XMLHttpRequest.prototype;
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    this.__isReport = String(url).includes("/client-errors");
    return open.call(this, method, url, ...rest);
  };
  XMLHttpRequest.prototype.send = function (...args) {
    if (this.__isReport) window.__reportSends.push(performance.now());
    return send.apply(this, args);
  };
}

const fresh = freshPageForEachTest({ init: recordReportSends });

const login = () => fresh.page.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
const reportPosts = () => fresh.rig.requests("?method=POST&path=/api/client-errors");
const queued = () => fresh.page.evaluate(async () => (await window.harness.queued()).map((e) => e.eventId));
const fault = (script) => fresh.rig.control("/faults", { method: "POST", body: script });

/** `count` failed requests, each of which the reporter captures. */
const failRequests = (count) =>
  fresh.page.evaluate(async (n) => {
    for (let index = 0; index < n; index += 1) await window.harness.call("fetchOrder", `missing-${index}`);
  }, count);

test("a batch the back end refuses for good is posted once and dropped", async () => {
  await login();
  await fault({ method: "POST", path: "/api/client-errors", status: 400, always: true });
  await failRequests(25);
  // Replies of the API client trigger flushes of what is left.
  for (let index = 0; index < 5; index += 1) await fresh.page.evaluate(() => window.harness.call("fetchAreas"));
  await eventually(async () => (await queued()).length === 0);
  await fresh.page.evaluate(() => window.harness.idle());

  const posted = (await reportPosts()).flatMap((post) => post.body.events.map((event) => event.eventId));
  assert.equal(posted.length, 25, "each captured failure is posted");
  assert.equal(new Set(posted).size, posted.length, "and none twice");
});

test("a report that times out is waited out: replies of the API client do not post it again meanwhile", async () => {
  await login();
  // The report endpoint answers after 6 s; the reporter gives up after 5 s.
  await fault({ method: "POST", path: "/api/client-errors", delay: 6000, always: true });
  await failRequests(30);
  // Every failure is in storage at once, not behind the post that waits for its answer.
  assert.equal((await queued()).length, 30);

  await eventually(async () => (await reportPosts()).length >= 1);
  for (let index = 0; index < 20; index += 1) {
    await fresh.page.evaluate(() => window.harness.call("fetchAreas"));
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  await eventually(async () => (await reportPosts()).length >= 2, { timeout: 30_000 });
  const [first, second] = await fresh.page.evaluate(() => window.__reportSends);
  const wait = second - first;
  // 5 s for the time-out, then 5 s before the next post.
  assert.ok(wait >= 10_000 - 5, `second post sent ${wait} ms after the first`);
  assert.equal((await queued()).length, 30, "nothing is dropped for a time-out");
});
