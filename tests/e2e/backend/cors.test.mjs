import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";
import { startPageServer } from "../../../tools/dev-backend/index.mjs";
import { CHROMIUM_FLAGS, CHROMIUM_PATH } from "../browser/chromium.mjs";
import { call, signIn, startTestBackend } from "./helpers.mjs";

const ADMITTED = ["drovika://app", "http://127.0.0.1:47812", "http://localhost:5174"];
const REFUSED = ["http://127.0.0.1:47813", "http://evil.example", "null", "drovika://other", "https://localhost:5174"];
const PAGE_HEADERS = "authorization,content-type,idempotency-key,x-drovika-platform,x-drovika-contract";

const preflight = (backend, origin, { method = "POST", headers = PAGE_HEADERS, path = "/api/orders" } = {}) =>
  call(backend, "OPTIONS", path, {
    headers: { origin, "access-control-request-method": method, "access-control-request-headers": headers },
  });

describe("CORS", () => {
  let backend;
  let token;
  before(async () => {
    backend = await startTestBackend();
    ({ token } = await signIn(backend));
  });
  after(() => backend.close());

  for (const origin of ADMITTED) {
    it(`admits ${origin}: preflight, then the reply exposes x-request-id`, async () => {
      const pre = await preflight(backend, origin);
      assert.equal(pre.status, 204);
      assert.equal(pre.headers.get("access-control-allow-origin"), origin);
      const allowedHeaders = pre.headers.get("access-control-allow-headers").split(", ");
      for (const h of PAGE_HEADERS.split(",")) assert.ok(allowedHeaders.includes(h), h);
      assert.match(pre.headers.get("access-control-allow-methods"), /\bDELETE\b/);
      assert.equal(pre.headers.get("access-control-allow-credentials"), null);

      const reply = await call(backend, "GET", "/api/auth/me", { token, headers: { origin } });
      assert.equal(reply.status, 200);
      assert.equal(reply.headers.get("access-control-allow-origin"), origin);
      assert.equal(reply.headers.get("access-control-expose-headers"), "x-request-id");
      assert.match(reply.headers.get("x-request-id"), /^[0-9a-f-]{36}$/);
      assert.match(reply.headers.get("vary"), /Origin/);
    });
  }

  for (const origin of REFUSED) {
    it(`refuses ${origin}, preflight and request alike`, async () => {
      const pre = await preflight(backend, origin);
      assert.equal(pre.status, 403);
      assert.equal(pre.headers.get("access-control-allow-origin"), null);
      const reply = await call(backend, "POST", "/api/orders/merchant", { token, headers: { origin } });
      assert.equal(reply.status, 403);
      assert.equal(reply.headers.get("access-control-allow-origin"), null);
      assert.ok(reply.body.error.message);
    });
  }

  it("refuses a preflight for a header or method it does not allow", async () => {
    assert.equal((await preflight(backend, ADMITTED[0], { headers: "authorization,x-other" })).status, 403);
    assert.equal((await preflight(backend, ADMITTED[0], { method: "PUT" })).status, 403);
    assert.equal((await preflight(backend, ADMITTED[0], { headers: "x-drovika-anything-new" })).status, 204);
  });

  it("puts an x-request-id on every reply: errors, 404s, images", async () => {
    const replies = await Promise.all([
      call(backend, "GET", "/api/areas"),
      call(backend, "GET", "/api/nowhere", { token }),
      call(backend, "GET", "/nowhere"),
      call(backend, "GET", "/media/operator-sahel.png"),
      preflight(backend, "http://evil.example"),
    ]);
    const ids = replies.map((r) => r.headers.get("x-request-id"));
    assert.ok(ids.every(Boolean));
    assert.equal(new Set(ids).size, ids.length);
  });

  it("serves the operator logo to the shell's origin, and a 404 for the missing one", async () => {
    const res = await fetch(`${backend.url}/media/operator-sahel.png`, { headers: { origin: "drovika://app" } });
    assert.equal(res.status, 200);
    assert.equal(res.headers.get("content-type"), "image/png");
    assert.equal(res.headers.get("access-control-allow-origin"), "drovika://app");
    const bytes = Buffer.from(await res.arrayBuffer());
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const missing = await fetch(`${backend.url}/media/operator-tawsil-missing.png`, { headers: { origin: "drovika://app" } });
    assert.equal(missing.status, 404);
    assert.equal(missing.headers.get("access-control-allow-origin"), "drovika://app");
  });
});

describe("CORS in a real browser", () => {
  let backend;
  let admittedPage;
  let refusedPage;
  let browser;
  let dist;
  let profile;

  before(async () => {
    dist = mkdtempSync(join(tmpdir(), "drovika-cors-dist-"));
    profile = mkdtempSync(join(tmpdir(), "drovika-cors-profile-"));
    writeFileSync(join(dist, "index.html"), "<!doctype html><title>cors</title>");
    admittedPage = await startPageServer({ port: 0, distDir: dist });
    refusedPage = await startPageServer({ port: 0, distDir: dist });
    backend = await startTestBackend({ pagePort: admittedPage.port });
    browser = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM_PATH,
      headless: true,
      args: CHROMIUM_FLAGS,
    });
  });
  after(async () => {
    await browser?.close();
    await Promise.all([backend?.close(), admittedPage?.close(), refusedPage?.close()]);
    rmSync(dist, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  });

  // What the pages do: sign in, then a request with the bearer token and the client headers,
  // reading x-request-id from the reply.
  const pageScript = async (api) => {
    try {
      const login = await fetch(`${api}/api/auth/login`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Drovika-Platform": "windows", "X-Drovika-Contract": "20260919" },
        body: JSON.stringify({ phone: "20000001", password: "drovika-demo", role: "merchant" }),
      });
      const { token } = await login.json();
      const orders = await fetch(`${api}/api/orders/merchant?active=true&limit=50`, {
        headers: { Authorization: `Bearer ${token}`, "X-Drovika-Platform": "windows", "X-Drovika-Contract": "20260919" },
      });
      return { ok: true, status: orders.status, requestId: orders.headers.get("x-request-id"), count: (await orders.json()).data.length };
    } catch (error) {
      return { ok: false, error: String(error) };
    }
  };

  it("lets the page server's origin call the API and read x-request-id", async () => {
    const page = await browser.newPage();
    await page.goto(admittedPage.url + "/");
    const result = await page.evaluate(pageScript, backend.url);
    assert.equal(result.ok, true, result.error);
    assert.equal(result.status, 200);
    assert.match(result.requestId, /^[0-9a-f-]{36}$/);
    assert.ok(result.count > 0);
    const preflights = (await call(backend, "GET", "/__test/requests?method=OPTIONS")).body.data;
    assert.ok(preflights.some((r) => r.headers.origin === admittedPage.url && r.status === 204));
    await page.close();
  });

  it("keeps another origin out", async () => {
    const page = await browser.newPage();
    await page.goto(refusedPage.url + "/");
    const result = await page.evaluate(pageScript, backend.url);
    assert.equal(result.ok, false);
    await page.close();
  });

  // Browsers apply no CORS to WebSocket: the server's own origin check is all there is.
  const openSocket = (api) =>
    new Promise((resolve) => {
      const ws = new WebSocket(`${api.replace("http", "ws")}/socket.io/?EIO=4&transport=websocket`);
      ws.onmessage = (e) => {
        resolve(String(e.data).slice(0, 1)); // "0": the engine's open packet
        ws.close();
      };
      ws.onerror = () => resolve("refused");
    });

  it("opens the realtime WebSocket from the page origin only", async () => {
    const page = await browser.newPage();
    await page.goto(admittedPage.url + "/");
    assert.equal(await page.evaluate(openSocket, backend.url), "0");
    await page.goto(refusedPage.url + "/");
    assert.equal(await page.evaluate(openSocket, backend.url), "refused");
    await page.close();
  });
});
