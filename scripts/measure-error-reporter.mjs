#!/usr/bin/env node
// Figures only: the client error reporter of one signed-in page in Chromium under a steady
// stream of errors, against the stand-in back end whose report endpoint does not answer in time
// (it answers after 6 s; the reporter gives up after 5 s), while the page's API calls succeed.
// Then the same with an endpoint that refuses every report (400).
//
//   node scripts/measure-error-reporter.mjs
//
// MEASURE_RATE (20 errors a second), MEASURE_SECONDS (60), MEASURE_AFTER_SECONDS (300: how long
// to watch the posts once the errors stop), MEASURE_WEB (this checkout's web/: the pages'
// sources to build, e.g. an older tree's web/ folder, with node_modules reachable above it and
// this checkout's test harness, to compare). The stand-in and the page server listen on free
// loopback ports; run it in a network namespace of its own on a shared machine.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { MERCHANT, startRig } from "../tests/e2e/client/rig.mjs";

const rate = Number(process.env.MEASURE_RATE ?? 20);
const seconds = Number(process.env.MEASURE_SECONDS ?? 60);
const afterSeconds = Number(process.env.MEASURE_AFTER_SECONDS ?? 300);
const web = process.env.MEASURE_WEB ?? fileURLToPath(new URL("../web/", import.meta.url));
const harness = path.join(web, "test/fixtures/client/");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

const rig = await startRig({ harness });

async function signedInPage() {
  rig.backend.reset();
  const profile = await rig.newContext();
  const page = await profile.openPage();
  await page.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize;
  };
  return { profile, page, heap };
}

/** `rate` captures a second for `seconds`, and one API call a second, from inside the page. */
function errorStream(page) {
  return page.evaluate(
    async ([perSecond, duration]) => {
      window.pendingCaptures = 0;
      const stamp = Date.now();
      for (let tick = 0; tick < perSecond * duration; tick += 1) {
        window.pendingCaptures += 1;
        window.harness.capture(`load failure ${tick}`).finally(() => {
          window.pendingCaptures -= 1;
        });
        if (tick % perSecond === 0) void window.harness.call("fetchAreas");
        const due = stamp + ((tick + 1) * 1000) / perSecond;
        await new Promise((resolve) => setTimeout(resolve, Math.max(0, due - Date.now())));
      }
    },
    [rate, seconds],
  );
}

const posts = async () => (await rig.requests("?method=POST&path=/api/client-errors")).length;

try {
  console.log(`pages built from: ${web}`);

  // Time-outs.
  {
    const { profile, page, heap } = await signedInPage();
    await rig.control("/faults", { method: "POST", body: { method: "POST", path: "/api/client-errors", delay: 6000, always: true } });
    const heapBefore = await heap();
    await errorStream(page);
    const stored = (await page.evaluate(() => window.harness.queued())).length;
    const pending = await page.evaluate(() => window.pendingCaptures);
    const postsDuring = await posts();
    const heapAfter = await heap();
    console.log(`report endpoint times out; ${rate} errors/s for ${seconds} s (${rate * seconds} errors), one API call a second`);
    console.log(`  events in storage at the end: ${stored}; capture calls not yet settled (work waiting in the reporter): ${pending}`);
    console.log(`  report posts started during the errors: ${postsDuring}`);
    console.log(`  JS heap after a collection: ${mib(heapBefore)} before, ${mib(heapAfter)} after`);
    const perMinute = [];
    let previous = postsDuring;
    for (let watched = 0; watched < afterSeconds; watched += 60) {
      await page.evaluate(() => window.harness.call("fetchAreas"));
      await sleep(Math.min(60, afterSeconds - watched) * 1000);
      const now = await posts();
      perMinute.push(now - previous);
      previous = now;
    }
    const stillPending = await page.evaluate(() => window.pendingCaptures);
    console.log(`  report posts in the ${afterSeconds} s after (per minute): ${perMinute.join(", ")}; capture calls still not settled: ${stillPending}`);
    console.log(`  JS heap at the end: ${mib(await heap())}`);
    await profile.close();
  }

  // Refusals.
  {
    const { profile, page } = await signedInPage();
    await rig.control("/faults", { method: "POST", body: { method: "POST", path: "/api/client-errors", status: 400, always: true } });
    const count = 200;
    await page.evaluate(async (n) => {
      for (let index = 0; index < n; index += 1) await window.harness.capture(`refused ${index}`);
    }, count);
    for (let index = 0; index < 30; index += 1) {
      await page.evaluate(() => window.harness.call("fetchAreas"));
      await sleep(100);
    }
    await sleep(2000);
    const sent = (await rig.requests("?method=POST&path=/api/client-errors")).flatMap((post) => post.body?.events?.map((e) => e.eventId) ?? []);
    const stored = (await page.evaluate(() => window.harness.queued())).length;
    console.log(`report endpoint refuses (400); ${count} errors, then 30 API calls`);
    console.log(`  posts: ${(await posts())}; events posted: ${sent.length}, of them distinct: ${new Set(sent).size}; left in storage: ${stored}`);
    await profile.close();
  }
} finally {
  await rig.close();
}
