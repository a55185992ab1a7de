// The installable web app files in a real Chromium: manifest, logos and the service worker's
// install, activate and fetch rules, on the built pages (dist/) served from a loopback origin.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { launchChromium, serveDirectory } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";

const distDir = join(REPO_ROOT, "dist");
const CACHE_NAME = "drovika-merchant-pwa-v1";
const APP_SHELL = ["/", "/manifest.webmanifest", "/logo-icon.png", "/logo-latin-horizontal.png", "/logo-arabic-horizontal.png"];

let browser;
let server;
let page;
const served = [];
const net = { down: false, workerScript: null };
const workerRequests = [];

async function intercept(request, path, response) {
  if (net.down) {
    request.socket.destroy();
    return true;
  }
  served.push(`${request.method} ${path}`);
  if (path === "/sw.js" && net.workerScript) {
    response.writeHead(200, { "content-type": "text/javascript", "cache-control": "no-store" }).end(net.workerScript);
    return true;
  }
  if (path.startsWith("/api/") || request.method !== "GET") {
    response.writeHead(200, { "content-type": "application/json" }).end("{}");
    return true;
  }
  return false;
}

function servedSince(mark, path) {
  return served.slice(mark).filter((line) => line.endsWith(` ${path}`));
}

/** The header of a PNG file and the first pixel of its first row. */
function pngFacts(file) {
  const bytes = readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const idat = [];
  let header;
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") header = data;
    if (type === "IDAT") idat.push(data);
    at += 12 + length;
  }
  const pixels = inflateSync(Buffer.concat(idat));
  // Whatever the first row's filter, its first pixel is stored as it is (no left or upper pixel).
  return {
    width: header.readUInt32BE(0),
    height: header.readUInt32BE(4),
    bitDepth: header[8],
    colourType: header[9],
    interlace: header[12],
    cornerAlpha: pixels[1 + 3],
  };
}

before(async () => {
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  server = await serveDirectory(distDir, { intercept });
  browser = await launchChromium();
  browser.context.on("request", (request) => {
    if (request.serviceWorker()) workerRequests.push(`${request.method()} ${new URL(request.url()).pathname}`);
  });
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(`${server.origin}/`);
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The worker claims the page when it activates.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe("installable web app files", () => {
  it("the logos have their pixel sizes, 8-bit RGBA, not interlaced, on a transparent background", () => {
    const expected = {
      "logo-icon.png": [1024, 1024],
      "logo-latin-horizontal.png": [1150, 375],
      "logo-arabic-horizontal.png": [1085, 375],
    };
    for (const [name, [width, height]] of Object.entries(expected)) {
      const facts = pngFacts(join(distDir, name));
      assert.deepEqual(facts, { width, height, bitDepth: 8, colourType: 6, interlace: 0, cornerAlpha: 0 }, name);
    }
  });

  it("the page links the manifest and the square logo, and the manifest holds its members", async () => {
    const links = await page.evaluate(() =>
      [...document.querySelectorAll("link[rel]")]
        .filter((link) => link.rel !== "stylesheet")
        .map((link) => [link.rel, new URL(link.href).pathname]),
    );
    assert.deepEqual(links, [
      ["manifest", "/manifest.webmanifest"],
      ["icon", "/logo-icon.png"],
      ["apple-touch-icon", "/logo-icon.png"],
    ]);
    const manifest = JSON.parse(readFileSync(join(distDir, "manifest.webmanifest"), "utf8"));
    const icon = (sizes) => ({ src: "/logo-icon.png", sizes, type: "image/png", purpose: "any maskable" });
    assert.deepEqual(manifest, {
      name: "Drovika Merchant",
      short_name: "Drovika",
      description: "Create and track Drovika merchant delivery orders.",
      start_url: "/",
      scope: "/",
      display: "standalone",
      background_color: "#030712",
      theme_color: "#030712",
      orientation: "portrait-primary",
      icons: [icon("192x192"), icon("512x512")],
    });
  });

  it("installing stores exactly the start page, the manifest and the logos", async () => {
    const cached = await page.evaluate(async (name) => {
      const cache = await caches.open(name);
      return { names: await caches.keys(), paths: (await cache.keys()).map((request) => new URL(request.url).pathname) };
    }, CACHE_NAME);
    assert.deepEqual(cached, { names: [CACHE_NAME], paths: APP_SHELL });
  });

  it("a second logo fetch comes from the cache without a network request", async () => {
    const mark = served.length;
    const workerMark = workerRequests.length;
    const sizes = await page.evaluate(async () => {
      const sizes = [];
      for (let i = 0; i < 2; i += 1) sizes.push((await (await fetch("/logo-icon.png")).arrayBuffer()).byteLength);
      return sizes;
    });
    assert.equal(sizes[0], readFileSync(join(distDir, "logo-icon.png")).length);
    assert.equal(sizes[1], sizes[0]);
    assert.deepEqual(servedSince(mark, "/logo-icon.png"), []);
    assert.deepEqual(workerRequests.slice(workerMark), []);
  });

  it("POST requests and GETs under /api/ pass the worker untouched", async () => {
    const mark = served.length;
    const workerMark = workerRequests.length;
    await page.evaluate(async () => {
      await fetch("/api/orders/merchant?active=true");
      await fetch("/logo-icon.png", { method: "POST", body: "{}" });
      await fetch("/anything", { method: "POST", body: "{}" });
    });
    assert.deepEqual(served.slice(mark), ["GET /api/orders/merchant", "POST /logo-icon.png", "POST /anything"]);
    // The worker fetched none of them itself: the browser sent them as the page asked.
    assert.deepEqual(workerRequests.slice(workerMark), []);
  });

  it("a navigation goes to the network through the worker while online", async () => {
    const workerMark = workerRequests.length;
    await page.goto(`${server.origin}/`);
    // The script and the style sheet, not cached, go to the network through the worker too.
    assert.deepEqual(workerRequests.slice(workerMark).filter((line) => !line.startsWith("GET /assets/")), ["GET /"]);
  });

  it("offline, a navigation to any path of the site returns the cached start page", async () => {
    net.down = true;
    try {
      for (const path of ["/", "/orders/today"]) {
        const response = await page.goto(`${server.origin}${path}`);
        assert.equal(response.status(), 200, path);
        assert.equal(response.fromServiceWorker(), true, path);
        assert.match(await response.text(), /<div id="root"><\/div>/, path);
      }
      // Nothing cached for this one: the worker asks the network, which fails.
      const failed = await page.evaluate(() => fetch("/assets/missing.js").then(() => "answered", () => "failed"));
      assert.equal(failed, "failed");
    } finally {
      net.down = false;
    }
  });

  it("a worker with another cache name deletes the old cache when it activates", async () => {
    await page.goto(`${server.origin}/`);
    net.workerScript = readFileSync(join(distDir, "sw.js"), "utf8").replace(CACHE_NAME, "drovika-merchant-pwa-v2");
    assert.notEqual(net.workerScript, readFileSync(join(distDir, "sw.js"), "utf8"));
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.waitForFunction(async () => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === "drovika-merchant-pwa-v2";
    });
    net.workerScript = null;
  });
});
