// The rig of the client tests: the stand-in back end, a page that loads the client
// modules (built by Vite against that back end), served on its own loopback origin,
// and real Chromium.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { startBackend } from "../../../tools/dev-backend/index.mjs";

const HARNESS = fileURLToPath(new URL("./harness/", import.meta.url));
const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json" };

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server.address().port));
  });
}

/** Serves `dir` (filled later by the build) on a loopback port. */
async function startStaticServer(dir) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    try {
      const body = await readFile(join(dir, path === "/" ? "index.html" : path));
      res.writeHead(200, { "Content-Type": TYPES[extname(path)] ?? "text/html", "Cache-Control": "no-store" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  const port = await listen(server);
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
}

async function buildHarness(outDir, apiBase) {
  await build({
    configFile: false,
    root: HARNESS,
    base: "./",
    logLevel: "error",
    define: {
      "import.meta.env.DROVIKA_PRODUCTION_API_URL": JSON.stringify(apiBase),
      // Staging is never selected here; a closed loopback port keeps it off the network.
      "import.meta.env.DROVIKA_STAGING_API_URL": JSON.stringify("http://127.0.0.1:9"),
      "import.meta.env.DROVIKA_PUBLIC_SITE_URL": JSON.stringify("http://127.0.0.1:9"),
    },
    build: { outDir, emptyOutDir: true, minify: false },
  });
}

const quiet = () => {};

export async function startRig() {
  const outDir = await mkdtemp(join(tmpdir(), "drovika-client-"));
  const pages = await startStaticServer(outDir);
  let backend = await startBackend({ port: 0, name: "production", pagePort: pages.port, log: quiet });
  await buildHarness(outDir, backend.url);
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });

  const rig = {
    get backend() {
      return backend;
    },

    /** A fresh profile (empty storage); its pages share one origin. */
    async newContext() {
      const context = await browser.newContext();
      return {
        context,
        async openPage() {
          const page = await context.newPage();
          await page.goto(`${pages.url}/index.html`);
          await page.waitForFunction(() => window.harness !== undefined);
          return page;
        },
        close: () => context.close(),
      };
    },

    /** Calls a test control of the back end. */
    async control(path, { method = "GET", body } = {}) {
      const reply = await fetch(`${backend.url}/__test${path}`, {
        method,
        headers: body === undefined ? {} : { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!reply.ok) throw new Error(`${method} /__test${path}: ${reply.status} ${await reply.text()}`);
      return reply.json();
    },

    /** Requests the back end received, without preflights. */
    async requests(query = "") {
      const { data } = await rig.control(`/requests${query}`);
      return data.filter((request) => request.method !== "OPTIONS");
    },

    /** Stops the back end; `start` brings it back on the same port. */
    async stopBackend() {
      await backend.close();
      const stopped = backend;
      return {
        start: async () => {
          backend = await startBackend({
            port: stopped.port,
            name: "production",
            pagePort: pages.port,
            log: quiet,
          });
          // A real back end keeps its sessions across a restart; so does this one.
          const { sessions } = backend;
          const issuedHere = sessions.merchantFor.bind(sessions);
          sessions.merchantFor = (token) => issuedHere(token) ?? stopped.sessions.merchantFor(token);
          return backend;
        },
      };
    },

    async close() {
      await browser.close();
      await backend.close().catch(() => undefined);
      await pages.close();
      await rm(outDir, { recursive: true, force: true });
    },
  };
  return rig;
}

export const MERCHANT = { phone: "20000001", password: "drovika-demo", id: "merchant-yasmine" };

/** Polls `probe` until it returns a truthy value. */
export async function eventually(probe, { timeout = 10000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
  throw new Error(`condition not met within ${timeout} ms (last: ${JSON.stringify(last)})`);
}
