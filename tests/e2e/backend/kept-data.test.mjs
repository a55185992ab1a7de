// The stand-in's data kept across restarts, which only scripts/run.sh asks for
// (DROVIKA_STANDIN_DATA_DIR): the sessions and the orders survive a restart when asked and never
// otherwise; the file is always whole, and one that is damaged is set aside, not lost.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { endOf } from "../shell/rig.mjs";
import { call, freePort, signIn, startTestBackend } from "./helpers.mjs";

const SERVER = fileURLToPath(new URL("../../../tools/dev-backend/server.mjs", import.meta.url));
const ORDER = { orderType: "outbound", thirdParty: { phone: "98123456" }, dropoffAreaId: "area-sakiet" };

/** `npm run backend` on ports of its own, as scripts/run.sh starts it (with `dataDir`) or as a developer does. */
async function startServer({ ports, dataDir }) {
  const env = {
    ...process.env,
    DROVIKA_PRODUCTION_API_URL: `http://127.0.0.1:${ports.production}`,
    DROVIKA_STAGING_API_URL: `http://127.0.0.1:${ports.staging}`,
    DROVIKA_BROWSER_PORT: String(ports.pages),
    DROVIKA_DIST_DIR: path.join(tmpdir(), "drovika-no-dist"),
    DROVIKA_SIMULATE: "0",
  };
  delete env.DROVIKA_STANDIN_DATA_DIR;
  if (dataDir) env.DROVIKA_STANDIN_DATA_DIR = dataDir;
  const child = spawn(process.execPath, [SERVER], { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const server = {
    child,
    production: { url: `http://127.0.0.1:${ports.production}` },
    staging: { url: `http://127.0.0.1:${ports.staging}` },
    output: () => output,
    done: new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal }))),
  };
  await new Promise((resolve, reject) => {
    const read = (chunk) => {
      output += chunk;
      if (/^simulation/m.test(output)) resolve();
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    server.done.then(() => reject(new Error(`the stand-in ended early:\n${output}`)));
  });
  return server;
}

async function stopServer(server, signal = "SIGTERM") {
  server.child.kill(signal);
  return endOf(server);
}

const folders = [];
function folder(prefix) {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  folders.push(dir);
  return dir;
}

describe("the stand-in's data across restarts", () => {
  after(() => {
    for (const dir of folders) rmSync(dir, { recursive: true, force: true });
  });

  it("kept when asked: the token still signs in, the orders and their keys are there, a signed-out token stays out", async () => {
    const ports = { production: await freePort(), staging: await freePort(), pages: await freePort() };
    const dataDir = folder("drovika-kept-");
    const first = await startServer({ ports, dataDir });
    const { token } = await signIn(first.production);
    const { token: signedOut } = await signIn(first.production);
    await call(first.production, "POST", "/api/auth/logout", { token: signedOut });
    const created = await call(first.production, "POST", "/api/orders", { token, body: ORDER, headers: { "Idempotency-Key": "kept-1" } });
    assert.equal(created.status, 201);
    const moved = await call(first.production, "POST", `/__test/orders/${created.body._id}/status`, { body: { status: "offered" } });
    assert.equal(moved.status, 200);
    const staging = await signIn(first.staging);
    assert.deepEqual(await stopServer(first), { code: 0, signal: null });
    assert.deepEqual(readdirSync(dataDir).sort(), ["production.json", "staging.json"]);

    const second = await startServer({ ports, dataDir });
    try {
      assert.match(second.output(), /kept data taken back from .*production\.json \(tokens: 2, orders: \d+\)/);
      const me = await call(second.production, "GET", "/api/auth/me", { token });
      assert.equal(me.status, 200);
      assert.equal(me.body.phone, "20000001");
      assert.equal((await call(second.staging, "GET", "/api/auth/me", { token: staging.token })).status, 200);
      assert.equal((await call(second.production, "GET", "/api/auth/me", { token: signedOut })).status, 401);

      const order = await call(second.production, "GET", `/api/orders/${created.body._id}`, { token });
      assert.equal(order.status, 200);
      assert.equal(order.body.reference, created.body.reference);
      assert.equal(order.body.status, "offered");
      // The same key and body answer the first reply again: no second order.
      const again = await call(second.production, "POST", "/api/orders", { token, body: ORDER, headers: { "Idempotency-Key": "kept-1" } });
      assert.equal(again.status, 201);
      assert.equal(again.body._id, created.body._id);
      assert.equal(again.headers.get("idempotent-replayed"), "true");
      // A new order takes a reference after the kept ones.
      const next = await call(second.production, "POST", "/api/orders", { token, body: ORDER, headers: { "Idempotency-Key": "kept-2" } });
      assert.equal(next.status, 201);
      assert.ok(Number(next.body.reference.slice(4)) > Number(created.body.reference.slice(4)), next.body.reference);
    } finally {
      await stopServer(second);
    }
  });

  it("fresh without the setting: npm run backend forgets every session and order at its end", async () => {
    const ports = { production: await freePort(), staging: await freePort(), pages: await freePort() };
    const first = await startServer({ ports });
    assert.doesNotMatch(first.output(), /kept data/);
    const { token } = await signIn(first.production);
    const created = await call(first.production, "POST", "/api/orders", { token, body: ORDER, headers: { "Idempotency-Key": "fresh-1" } });
    assert.equal(created.status, 201);
    await stopServer(first);

    const second = await startServer({ ports });
    try {
      assert.equal((await call(second.production, "GET", "/api/auth/me", { token })).status, 401);
      const { token: again } = await signIn(second.production);
      assert.equal((await call(second.production, "GET", `/api/orders/${created.body._id}`, { token: again })).status, 404);
    } finally {
      await stopServer(second);
    }
  });

  it("always whole: killed at any moment while orders change many times a second, the next start reads it", async () => {
    const ports = { production: await freePort(), staging: await freePort(), pages: await freePort() };
    const dataDir = folder("drovika-kept-killed-");
    for (const afterMs of [400, 550, 700, 900, 1100, 1400, 1700, 2100]) {
      const server = await startServer({ ports, dataDir });
      assert.doesNotMatch(server.output(), /unreadable|cannot be read/, server.output());
      const soak = await call(server.production, "POST", "/__test/soak/start", { body: { orders: 200, events: 20_000, durationMs: 4000 } });
      assert.equal(soak.status, 201);
      await new Promise((resolve) => setTimeout(resolve, afterMs));
      assert.deepEqual(await stopServer(server, "SIGKILL"), { code: null, signal: "SIGKILL" });
      const kept = JSON.parse(readFileSync(path.join(dataDir, "production.json"), "utf8"));
      assert.equal(kept.kind, "drovika-stand-in-data");
    }
    const last = await startServer({ ports, dataDir });
    try {
      assert.doesNotMatch(last.output(), /unreadable|cannot be read/, last.output());
      assert.deepEqual(readdirSync(dataDir).sort(), ["production.json"]);
    } finally {
      await stopServer(last);
    }
  });

  // Files another writer, a full disk or a hand left damaged.
  const damaged = [
    { name: "cut short", text: (whole) => whole.slice(0, Math.floor(whole.length / 2)) },
    { name: "not JSON", text: () => "\u0000\u0001 garbage" },
    { name: "another kind of file", text: () => JSON.stringify([{ token: "x" }]) },
    { name: "the other environment's data", text: (whole) => whole.replace('"environment":"production"', '"environment":"staging"') },
  ];
  for (const { name, text } of damaged) {
    it(`a file ${name} is set aside under another name and the demo data used`, async () => {
      const dir = folder("drovika-kept-damaged-");
      const file = path.join(dir, "production.json");
      const first = await startTestBackend({ dataFile: file });
      await signIn(first);
      await first.close();
      const damagedText = text(readFileSync(file, "utf8"));
      writeFileSync(file, damagedText);

      const lines = [];
      const backend = await startTestBackend({ dataFile: file, log: (line) => lines.push(line) });
      try {
        const aside = readdirSync(dir).find((f) => f.startsWith("production.json.unreadable-"));
        assert.ok(aside, `not set aside: ${readdirSync(dir)}`);
        assert.equal(readFileSync(path.join(dir, aside), "utf8"), damagedText);
        assert.match(lines.join("\n"), new RegExp(`the kept data ${file} is unreadable \\(.+\\); set aside as ${file}\\.unreadable-\\d+, starting from the demo data`));
        const seeded = await startTestBackend();
        assert.equal(backend.store.orders.size, seeded.store.orders.size);
        await seeded.close();
        assert.deepEqual(backend.sessions.list(), []);
      } finally {
        await backend.close();
      }
    });
  }

  it("records that do not fit are left out, the others taken back", async () => {
    const dir = folder("drovika-kept-records-");
    const file = path.join(dir, "production.json");
    const first = await startTestBackend({ dataFile: file });
    const { token } = await signIn(first);
    const estimate = await call(first, "GET", "/api/orders/estimate-fee?areaId=area-sakiet&orderType=outbound", { token });
    const created = await call(first, "POST", "/api/orders", { token, body: ORDER, headers: { "Idempotency-Key": "fits-1" } });
    await first.close();

    const kept = JSON.parse(readFileSync(file, "utf8"));
    const order = kept.store.orders.find((o) => o._id === created.body._id);
    kept.sessions.push(
      { token: "of-nobody", merchantId: "merchant-unknown", state: "valid" },
      { token: "bad token with spaces", merchantId: "merchant-yasmine", state: "valid" },
      { token: "odd-state", merchantId: "merchant-yasmine", state: "forever" },
      null,
    );
    kept.store.orders.push(
      { ...order, _id: "order-of-nobody", merchantId: "merchant-unknown" },
      { ...order, _id: "order-odd-status", status: "teleported" },
      { ...order, _id: "order-odd-date", createdAt: "yesterday" },
      { ...order, _id: "order-odd-driver", driver: "driver-unknown" },
      "not an order",
    );
    kept.store.quotes.push({ ...kept.store.quotes[0], id: "quote-expired", expiresAt: Date.now() - 1 }, { id: "quote-odd", fee: "free" });
    kept.idempotency.push({ scope: "merchant-yasmine:gone", fingerprint: "{}", result: { status: 201, body: { _id: "order-gone" } } }, 42);
    writeFileSync(file, JSON.stringify(kept));

    const backend = await startTestBackend({ dataFile: file });
    try {
      assert.deepEqual(backend.sessions.list().map((s) => s.token), [token]);
      const ids = [...backend.store.orders.keys()];
      assert.ok(ids.includes(created.body._id));
      for (const id of ["order-of-nobody", "order-odd-status", "order-odd-date", "order-odd-driver"]) assert.ok(!ids.includes(id), id);
      assert.deepEqual([...backend.store.quotes.keys()], [estimate.body.billingQuoteId]);
      assert.deepEqual(backend.idempotency.kept().map((e) => e.scope), [`merchant-yasmine:fits-1`]);
      const replay = await call(backend, "POST", "/api/orders", { token, body: ORDER, headers: { "Idempotency-Key": "fits-1" } });
      assert.equal(replay.body._id, created.body._id);
      assert.equal(existsSync(`${file}.unreadable`), false);
    } finally {
      await backend.close();
    }
  });
});
