// Shared by the browser tests: a real Debian chromium with an empty profile and a
// home of its own, and a loopback HTTP server for built pages.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { chromium } from "playwright-core";

export const CHROMIUM_PATH = "/usr/bin/chromium";

export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** The environment for a chromium whose HOME and XDG folders all lie under `home`. */
export function homeEnvironment(home) {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_DATA_HOME: join(home, ".local/share"),
  };
}

/**
 * Starts chromium (with `args`, flags beyond the common ones) on a new empty user-data-dir,
 * with HOME and the XDG folders in a temporary folder too. Resolves with the browser context,
 * `memoryMiB()` (the proportional set size of this chromium's processes), `anonymousMiB()` (their
 * anonymous memory, which other processes do not share) and a `close` that ends chromium and
 * removes the folder. A missing chromium fails the test.
 */
export async function launchChromium({ viewport = { width: 800, height: 600 }, args = [] } = {}) {
  if (!existsSync(CHROMIUM_PATH)) {
    throw new Error(`chromium is required at ${CHROMIUM_PATH} (install the Debian package "chromium")`);
  }
  const root = await mkdtemp(join(tmpdir(), "drovika-chromium-"));
  const home = join(root, "home");
  const profile = join(root, "profile");
  await Promise.all([home, profile].map((dir) => mkdir(dir, { recursive: true })));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: [...CHROMIUM_FLAGS, ...args],
    viewport,
    env: homeEnvironment(home),
  });
  return {
    context,
    memoryMiB: () => pssMiB(chromiumProcesses(profile)),
    anonymousMiB: () => anonymousMiB(chromiumProcesses(profile)),
    async close() {
      await context.close();
      await rm(root, { recursive: true, force: true });
    },
  };
}

/** The proportional set size of the processes, in MiB. */
export function pssMiB(pids) {
  return rollupMiB(pids, /^Pss:\s+(\d+)/m);
}

/** The anonymous memory of the processes (their heaps, decoded images), in MiB. */
export function anonymousMiB(pids) {
  return rollupMiB(pids, /^Anonymous:\s+(\d+)/m);
}

function rollupMiB(pids, line) {
  let kib = 0;
  for (const pid of pids) {
    try {
      kib += Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(line)[1]);
    } catch {
      // gone meanwhile
    }
  }
  return Math.round(kib / 1024);
}

/** The chromium whose user-data-dir is `profile`, and every process it started. */
function chromiumProcesses(profile) {
  const parents = new Map();
  let main;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      const command = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      if (command.includes(`--user-data-dir=${profile}`) && !command.some((arg) => arg.startsWith("--type="))) main = Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  const descendsFromMain = (pid) => {
    for (let up = pid; up > 1 && parents.has(up); up = parents.get(up)) if (up === main) return true;
    return false;
  };
  return main === undefined ? [] : [...parents.keys()].filter(descendsFromMain);
}

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ico": "image/x-icon",
  ".wav": "audio/wav",
};

/**
 * Serves a folder on 127.0.0.1 (a free port unless one is given). "/" and
 * folder paths answer their index.html; paths outside the folder answer 404.
 * `intercept(request, path, response)` sees every request first: it may answer it itself
 * (return true once it has), e.g. to replace a file or to drop the connection.
 */
export async function serveDirectory(directory, { port = 0, intercept = () => false } = {}) {
  const root = resolve(directory);
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
      if (await intercept(request, path, response)) return;
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw new Error("outside the served folder");
      if ((await stat(file)).isDirectory()) file = join(file, "index.html");
      const body = await readFile(file);
      response.writeHead(200, {
        "content-type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream",
        "cache-control": "no-store",
      });
      response.end(body);
    } catch {
      response.writeHead(404, { "content-type": "text/plain" }).end("not found");
    }
  });
  await new Promise((ready, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", ready);
  });
  const { port: actual } = server.address();
  return {
    origin: `http://127.0.0.1:${actual}`,
    close: () =>
      new Promise((done) => {
        server.close(() => done());
        server.closeAllConnections();
      }),
  };
}
