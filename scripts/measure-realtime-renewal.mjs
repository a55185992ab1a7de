#!/usr/bin/env node
// Figures only: the handshakes one signed-in page makes against the stand-in's real Socket.IO
// server while that server accepts every handshake and then ends the connection at once.
//
//   node scripts/measure-realtime-renewal.mjs
//
// MEASURE_SECONDS (300): how long to watch. MEASURE_MODE ("disconnect"): how the server ends
// each connection ("disconnect" from the Socket.IO side, "close" its transport).
// MEASURE_WEB (this checkout's web/): the pages' sources to build, e.g. an older tree's web/
// folder (with node_modules reachable above it) to compare. The stand-in and the page server
// listen on free loopback ports; run it in a network namespace of its own on a shared machine.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { MERCHANT, startRig } from "../tests/e2e/client/rig.mjs";

const seconds = Number(process.env.MEASURE_SECONDS ?? 300);
const mode = process.env.MEASURE_MODE ?? "disconnect";
const web = process.env.MEASURE_WEB ?? fileURLToPath(new URL("../web/", import.meta.url));
const harness = path.join(web, "test/fixtures/client/");

const rig = await startRig({ harness });
try {
  const profile = await rig.newContext();
  const page = await profile.openPage();
  await rig.control("/realtime/end-accepted", { method: "POST", body: { mode } });
  // As at a page's start: a screen subscribes, then the merchant signs in.
  await page.evaluate(() => window.harness.subscribe("order:status:changed"));
  const started = Date.now();
  await page.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);

  const perMinute = [];
  let previous = 0;
  for (let elapsed = 0; elapsed < seconds; ) {
    const step = Math.min(60, seconds - elapsed);
    await new Promise((resolve) => setTimeout(resolve, step * 1000));
    elapsed += step;
    const count = (await rig.control("/handshakes")).data.filter((h) => h.accepted).length;
    perMinute.push(count - previous);
    previous = count;
  }
  const handshakes = (await rig.control("/handshakes")).data.filter((h) => h.accepted);
  const times = handshakes.map((h) => Date.parse(h.at) - started);
  const gaps = times.slice(1).map((at, i) => at - times[i]);
  console.log(`pages built from: ${web}`);
  console.log(`server ends every accepted connection (${mode}); watched ${seconds} s`);
  console.log(`handshakes: ${handshakes.length} (per ${60} s: ${perMinute.join(", ")})`);
  console.log(`last handshake at: ${times.length ? (times.at(-1) / 1000).toFixed(1) : "-"} s`);
  console.log(`waits between handshakes (s): ${gaps.map((g) => (g / 1000).toFixed(1)).join(" ") || "-"}`);
  await profile.close();
} finally {
  await rig.close();
}
