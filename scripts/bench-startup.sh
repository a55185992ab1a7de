#!/usr/bin/env bash
# Start-up figures under Xvfb: time from exec to the main page's first animation frame, and
# the whole process tree's PSS once every page has loaded, for the shell (its configured
# windows plus the launcher; both web-process models) and for WebKitGTK's own MiniBrowser
# showing the built dist/ page from a loopback HTTP server; then the ratios.
# Needs a test build (DROVIKA_TEST_HOOKS=ON) in $DROVIKA_BUILD_DIR (default build/test) and dist/.
# BENCH_RUNS sets the number of runs per figure (default 3; the median is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
export DROVIKA_BUILD_DIR="${DROVIKA_BUILD_DIR:-$PWD/build/test}"
export BENCH_RUNS="${BENCH_RUNS:-3}"
exec node --input-type=module - <<'NODE'
import { readFileSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { pathToFileURL } from "node:url";

const { startSession, launchShell, waitFor, descendants } = await import(
  pathToFileURL(path.resolve("tests/e2e/shell/rig.mjs")).href
);

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const runs = Number(process.env.BENCH_RUNS);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const now = () => performance.timeOrigin + performance.now();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function pssKb(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0);
  } catch {
    return 0;
  }
}
const treePssKb = (pid) => [pid, ...descendants(pid)].reduce((sum, p) => sum + pssKb(p), 0);
const webProcesses = (pid) =>
  descendants(pid).filter((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  }).length;

async function shellRun(model) {
  const session = await startSession();
  try {
    const start = now();
    const shell = await launchShell(session, { env: { DROVIKA_WEB_PROCESS_MODEL: model } });
    const frame = await waitFor(() => shell.evalIn("main", "return window.__drovikaFirstFrame ?? null"), (v) => typeof v === "number", {
      timeout: 30000,
      interval: 20,
      what: "the main page's first frame",
    });
    await waitFor(async () => (await shell.windows()).some((w) => w.label === "launcher"), Boolean, { what: "the launcher" });
    const windows = await shell.windows();
    for (const window of windows) await shell.waitForPage(window.label);
    await sleep(2000);
    const figures = { ms: frame - start, kb: treePssKb(shell.pid), windows: windows.length, web: webProcesses(shell.pid) };
    await shell.stop();
    return figures;
  } finally {
    await session.stop();
  }
}

// dist/ over loopback HTTP, with a beacon from the page's first animation frame.
function startPageServer(onFrame) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".svg": "image/svg+xml", ".json": "application/json", ".webmanifest": "application/manifest+json" };
  const beacon = `<script>requestAnimationFrame(() => navigator.sendBeacon("/__first-frame", String(performance.timeOrigin + performance.now())));</script>`;
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (url.pathname === "/__first-frame") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        onFrame(Number(body));
        response.end();
      });
      return;
    }
    let file = path.join("dist", path.normalize(url.pathname).replace(/^(\.\.[/\\])+/, ""));
    if (url.pathname === "/" || !existsSync(file)) file = path.join("dist", "index.html");
    let body = readFileSync(file);
    if (file.endsWith("index.html")) body = Buffer.from(body.toString().replace("<head>", `<head>${beacon}`));
    response.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function miniBrowserRun() {
  let frameAt;
  const server = await startPageServer((at) => (frameAt ??= at));
  const session = await startSession();
  try {
    const start = now();
    const browser = session.spawn(MINIBROWSER, [`http://127.0.0.1:${server.address().port}/index.html?window=main`]);
    const frame = await waitFor(() => frameAt, (v) => typeof v === "number", { timeout: 30000, interval: 20, what: "MiniBrowser's first frame" });
    await sleep(2000);
    return { ms: frame - start, kb: treePssKb(browser.pid), windows: 1, web: webProcesses(browser.pid) };
  } finally {
    await session.stop();
    server.close();
  }
}

async function measure(name, once) {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await once());
  const figures = { ms: median(results.map((r) => r.ms)), kb: median(results.map((r) => r.kb)), windows: results[0].windows, web: results[0].web };
  console.log(
    `${name.padEnd(36)} ${String(figures.windows).padStart(2)} windows, ${figures.web} web process(es): ` +
      `first frame ${figures.ms.toFixed(0).padStart(5)} ms, PSS ${(figures.kb / 1024).toFixed(1).padStart(6)} MB`,
  );
  return figures;
}

if (!existsSync("dist/index.html")) throw new Error("dist/ is missing: run npm run build");
console.log(`median of ${runs} run(s) each; exec to the main page's first animation frame; PSS of the whole process tree`);
const shared = await measure("shell, related views (shipped)", () => shellRun("related"));
const independent = await measure("shell, independent views", () => shellRun("independent"));
if (existsSync(MINIBROWSER)) {
  const mini = await measure("MiniBrowser, dist/ over loopback", miniBrowserRun);
  for (const [name, shell] of [["related views", shared], ["independent views", independent]]) {
    console.log(`ratio shell (${name}) / MiniBrowser: first frame ${(shell.ms / mini.ms).toFixed(2)}x, PSS ${(shell.kb / mini.kb).toFixed(2)}x`);
  }
} else {
  console.log(`MiniBrowser not found at ${MINIBROWSER} (package libwebkit2gtk-4.1-0 ships it); no ratios`);
}
NODE
