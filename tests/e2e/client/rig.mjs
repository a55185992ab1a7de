// The rig of the client tests: the stand-in back end, a page that loads the client
// modules (built by Vite against that back end), served on its own loopback origin,
// and real Chromium.
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { startBackend } from "../../../tools/dev-backend/index.mjs";
import { CHROMIUM_FLAGS, CHROMIUM_PATH, homeEnvironment, serveDirectory } from "../browser/chromium.mjs";
import { ANSWER_LIMIT_MS } from "../limits.mjs";

const CLIENT_HARNESS = fileURLToPath(new URL("../../../web/test/fixtures/client/", import.meta.url));

/** Chromium with an empty profile and a home of its own; each context is a fresh profile. */
async function launchBrowser(root, flags) {
  const home = join(root, "home");
  await mkdir(home, { recursive: true });
  return chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: [...CHROMIUM_FLAGS, ...flags],
    env: homeEnvironment(home),
  });
}

async function buildHarness(harness, outDir, apiBase) {
  await build({
    configFile: false,
    root: harness,
    base: "./",
    logLevel: "error",
    define: {
      "import.meta.env.DROVIKA_PRODUCTION_API_URL": JSON.stringify(apiBase),
      // Staging is never selected here; a closed loopback port keeps it off the network.
      "import.meta.env.DROVIKA_STAGING_API_URL": JSON.stringify("http://127.0.0.1:9"),
      "import.meta.env.DROVIKA_PUBLIC_SITE_URL": JSON.stringify("http://127.0.0.1:9"),
      "import.meta.env.DROVIKA_DEFAULT_SUPPORT_PHONE": JSON.stringify("+21670000000"),
      "import.meta.env.DROVIKA_WHATSAPP_URL": JSON.stringify("http://127.0.0.1:9"),
    },
    build: { outDir, emptyOutDir: true, minify: false },
  });
}

const quiet = () => {};

/**
 * `harness` is the fixture folder to build (the client modules by default), `flags` extra
 * chromium flags, `init` a script that runs in every page before its own.
 */
export async function startRig({ harness = CLIENT_HARNESS, flags = [], init } = {}) {
  const root = await mkdtemp(join(tmpdir(), "drovika-client-"));
  const outDir = join(root, "page");
  await mkdir(outDir);
  // The page server comes first: the back end admits its origin, and the build needs the back end's URL.
  const pages = await serveDirectory(outDir);
  const pagePort = Number(new URL(pages.origin).port);
  let backend = await startBackend({ port: 0, name: "production", pagePort, log: quiet });
  await buildHarness(harness, outDir, backend.url);
  const browser = await launchBrowser(root, flags);

  const rig = {
    get backend() {
      return backend;
    },

    /** A fresh profile (empty storage); its pages share one origin. */
    async newContext() {
      const context = await browser.newContext();
      if (init) await context.addInitScript(init);
      return {
        context,
        async openPage(query = "") {
          const page = await context.newPage();
          await page.goto(`${pages.origin}/index.html${query}`);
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
            pagePort,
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
      await rm(root, { recursive: true, force: true });
    },
  };
  return rig;
}

/**
 * One rig for the file's tests, and before each test a clean back end and a fresh profile with
 * one page open. Read `rig`, `profile` and `page` from the answer inside the tests.
 */
export function freshPageForEachTest(options) {
  const fresh = { rig: undefined, profile: undefined, page: undefined };
  before(async () => {
    fresh.rig = await startRig(options);
  });
  after(async () => {
    await fresh.rig?.close();
  });
  beforeEach(async () => {
    await fresh.profile?.close();
    // A request of the test before (a held reply its page gave up on) must not store into this one's data.
    await fresh.rig.backend.settled();
    fresh.rig.backend.reset();
    fresh.profile = await fresh.rig.newContext();
    fresh.page = await fresh.profile.openPage();
  });
  return fresh;
}

export const MERCHANT = { phone: "20000001", password: "drovika-demo", id: "merchant-yasmine" };

/**
 * Polls `probe` until it returns a truthy value. The time-out is on the monotonic clock: the
 * machine's wall clock may be set forward by seconds while a test waits.
 */
export async function eventually(probe, { timeout = ANSWER_LIMIT_MS, interval = 50 } = {}) {
  const deadline = performance.now() + timeout;
  let last;
  while (performance.now() < deadline) {
    last = await probe();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
  throw new Error(`condition not met within ${timeout} ms (last: ${JSON.stringify(last)})`);
}
