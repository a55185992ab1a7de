// Start-up, memory, idle and bundle figures; run through scripts/bench-startup.sh (see the README).
// Every figure is printed, none is asserted.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { cpus, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { brotliCompressSync, constants as zlib } from "node:zlib";
import { signInScript } from "../tests/e2e/shell/pages.mjs";
import { launchShell, startSession, waitFor, descendants } from "../tests/e2e/shell/rig.mjs";
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const CHROMIUM = "/usr/bin/chromium";
const PAGES = ["main", "create", "active", "launcher"];
// The page script a lean build is held against.
const SCRIPT_BUDGET = { raw: 406_940, brotli: 118_017 };
const runs = Number(process.env.BENCH_RUNS ?? 3);
const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const settleMs = 2000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const now = () => performance.timeOrigin + performance.now();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (kb) => (kb / 1024).toFixed(1).padStart(6);
const kib = (bytes) => bytes.toLocaleString("en-US").padStart(9);
const load = () => loadavg().map((v) => v.toFixed(1)).join(" ");

// ---- /proc readings -------------------------------------------------------------------------

function read(file) {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return "";
  }
}
const tree = (pid) => [pid, ...descendants(pid)];
const comm = (pid) => read(`/proc/${pid}/comm`).trim();

/**
 * PSS and anonymous memory of a whole process tree, in kB. PSS shares library pages with every
 * other process that maps them, so it falls when other WebKit programs run on the machine; the
 * anonymous pages (heaps, JS, caches) are the tree's own whatever else runs.
 */
function treeMemory(pid) {
  let pss = 0;
  let anon = 0;
  for (const p of tree(pid)) {
    const rollup = read(`/proc/${p}/smaps_rollup`);
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0);
    pss += field("Pss");
    anon += field("Anonymous");
  }
  return { pss, anon };
}

const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());

/** CPU ticks per process and context switches per thread of a tree, keyed by pid and tid. */
function treeCounters(pid) {
  const cpu = new Map();
  const switches = new Map();
  for (const p of tree(pid)) {
    const stat = read(`/proc/${p}/stat`);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    cpu.set(p, { ticks: Number(fields[11]) + Number(fields[12]), name: comm(p) });
    for (const tid of readdirSync(`/proc/${p}/task`, { throwIfNoEntry: false }) ?? []) {
      const status = read(`/proc/${p}/task/${tid}/status`);
      const count = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))?.[1] ?? 0);
      const name = `${comm(p)}/${status.match(/^Name:\s+(.*)$/m)?.[1] ?? "?"}`;
      switches.set(`${p}/${tid}`, { name, count: count("voluntary_ctxt_switches") + count("nonvoluntary_ctxt_switches") });
    }
  }
  return { cpu, switches };
}

function webProcesses(pid) {
  return descendants(pid).filter((p) => comm(p).startsWith("WebKitWebProces")).length;
}

// ---- the page server for the browsers ------------------------------------------------------

// dist/ over loopback HTTP; each page reports its first animation frame as a beacon.
async function startPageServer() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".svg": "image/svg+xml", ".json": "application/json", ".webmanifest": "application/manifest+json" };
  const beacon =
    "<script>requestAnimationFrame(() => navigator.sendBeacon('/__first-frame' + location.search, String(performance.timeOrigin + performance.now())));</script>";
  const frames = new Map();
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (url.pathname === "/__first-frame") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        const page = url.searchParams.get("window") ?? "main";
        if (!frames.has(page)) frames.set(page, Number(body));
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
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}/index.html`;
  return { frames, pageUrl: (page) => `${base}?window=${page}`, close: () => server.close() };
}

// ---- one start-up run of each program --------------------------------------------------------

async function shellRun(options = {}) {
  const session = await startSession();
  try {
    const start = now();
    const shell = await launchShell(session, options);
    const frame = await waitFor(() => shell.evalIn("main", "return window.__drovikaFirstFrame ?? null"), (v) => typeof v === "number", {
      timeout: 30000,
      interval: 20,
      what: "the main page's first frame",
    });
    await waitFor(async () => (await shell.windows()).some((w) => w.label === "launcher"), Boolean, { what: "the launcher" });
    const windows = await shell.windows();
    for (const window of windows) await shell.waitForPage(window.label, { timeout: 30000 });
    await sleep(settleMs);
    const figures = { ms: frame - start, ...treeMemory(shell.pid), pages: windows.length, web: webProcesses(shell.pid) };
    await shell.stop();
    return figures;
  } finally {
    await session.stop();
  }
}

async function miniBrowserRun(server) {
  server.frames.clear();
  const session = await startSession();
  try {
    const start = now();
    const browser = session.spawn(MINIBROWSER, [server.pageUrl("main")]);
    await waitFor(() => server.frames.get("main"), Boolean, { timeout: 30000, interval: 20, what: "MiniBrowser's first frame" });
    await sleep(settleMs);
    return { ms: server.frames.get("main") - start, ...treeMemory(browser.pid), pages: 1, web: webProcesses(browser.pid) };
  } finally {
    await session.stop();
  }
}

// Debian's chromium with every page as an app window of one profile: the first start opens
// `main`, the later ones hand their page over to it and end.
async function chromiumRun(server) {
  server.frames.clear();
  const profile = mkdtempSync(path.join(tmpdir(), "drovika-bench-chromium-"));
  const session = await startSession();
  try {
    const flags = [`--user-data-dir=${profile}`, "--no-sandbox", "--no-first-run", "--no-default-browser-check", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic", "--password-store=basic"];
    const start = now();
    const browser = session.spawn(CHROMIUM, [...flags, `--app=${server.pageUrl("main")}`]);
    await waitFor(() => server.frames.get("main"), Boolean, { timeout: 30000, interval: 20, what: "Chromium's first frame" });
    for (const page of PAGES.slice(1)) {
      const handOver = session.spawn(CHROMIUM, [...flags, `--app=${server.pageUrl(page)}`]);
      await handOver.done;
    }
    await waitFor(() => PAGES.every((page) => server.frames.has(page)), Boolean, { timeout: 30000, what: "Chromium's four pages" });
    await sleep(settleMs);
    return { ms: server.frames.get("main") - start, ...treeMemory(browser.pid), pages: PAGES.length, web: 0 };
  } finally {
    await session.stop();
    rmSync(profile, { recursive: true, force: true });
  }
}

// A loaded machine now and then misses a rig's deadline (openbox, say): one more try.
async function retried(name, once) {
  try {
    return await once();
  } catch (error) {
    console.log(`${name}: ${error.message.split("\n")[0]}; trying again`);
    return once();
  }
}

function report(name, results) {
  const figures = Object.fromEntries(["ms", "pss", "anon"].map((key) => [key, median(results.map((r) => r[key]))]));
  const { pages, web } = results[0];
  const processes = web ? `, ${web} web process(es)` : "";
  console.log(
    `${name.padEnd(34)} ${pages} page(s)${processes.padEnd(20)} first frame ${figures.ms.toFixed(0).padStart(5)} ms, ` +
      `PSS ${mb(figures.pss)} MB, anonymous ${mb(figures.anon)} MB`,
  );
  return figures;
}

function ratio(ourName, name, ours, theirs) {
  if (!theirs) return;
  const x = (key) => `${(ours[key] / theirs[key]).toFixed(2)}x`;
  console.log(`ratio ${ourName} / ${name.padEnd(12)} first frame ${x("ms")}, PSS ${x("pss")}, anonymous ${x("anon")}`);
}

async function startUp() {
  const server = await startPageServer();
  const programs = [["shell (4 windows)", () => shellRun()]];
  // Variants of the shell to compare: BENCH_SHELL_ENV="NAME=value ...; NAME=value ..." (one run
  // per group, e.g. "DROVIKA_WEB_PROCESS_MODEL=independent") and
  // BENCH_SHELL_EXECUTABLE="build/a/desktop/drovika-merchant build/b/desktop/drovika-merchant".
  for (const variant of process.env.BENCH_SHELL_ENV?.split(";").map((v) => v.trim()).filter(Boolean) ?? []) {
    const env = Object.fromEntries(variant.split(/\s+/).map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]));
    programs.push([`shell, ${variant}`, () => shellRun({ env })]);
  }
  for (const executable of process.env.BENCH_SHELL_EXECUTABLE?.split(/\s+/).filter(Boolean) ?? []) {
    programs.push([`shell, ${executable}`, () => shellRun({ executable: path.resolve(executable) })]);
  }
  if (existsSync(MINIBROWSER)) programs.push(["MiniBrowser (main only)", () => miniBrowserRun(server)]);
  else console.log(`MiniBrowser not found at ${MINIBROWSER} (package libwebkit2gtk-4.1-0 ships it)`);
  if (existsSync(CHROMIUM)) programs.push(["Chromium (4 app windows)", () => chromiumRun(server)]);
  else console.log(`Chromium not found at ${CHROMIUM}`);
  const results = new Map(programs.map(([name]) => [name, []]));
  try {
    // Interleaved, each repetition in another order, so that every program meets the same load.
    for (let i = 0; i < runs; i++) {
      for (let j = 0; j < programs.length; j++) {
        const [name, once] = programs[(i + j) % programs.length];
        results.get(name).push(await retried(name, once));
      }
    }
  } finally {
    server.close();
  }
  console.log(`\nstart-up, median of ${runs} interleaved run(s): exec to the main page's first animation frame; memory of the whole process tree once every page has loaded (+${settleMs / 1000} s)`);
  const figures = new Map([...results].map(([name, values]) => [name, report(name, values)]));
  for (const [name, shell] of [...figures].filter(([name]) => name.startsWith("shell"))) {
    ratio(name, "MiniBrowser", shell, figures.get("MiniBrowser (main only)"));
    ratio(name, "Chromium", shell, figures.get("Chromium (4 app windows)"));
  }
}

// ---- idle, signed in -------------------------------------------------------------------------

// What a page does while nothing happens: its visibility, running animations, and the
// animation frames it gets in half a second (a hidden page should get none).
const paintProbe = `
  let frames = 0;
  const count = () => { frames += 1; requestAnimationFrame(count); };
  requestAnimationFrame(count);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const animations = document.getAnimations().map((a) => (a.animationName ?? a.transitionProperty) + " on ." + String(a.effect?.target?.className).replaceAll(" ", "."));
  return { visibility: document.visibilityState, animations, frames };`;

// The demo merchant has public orders waiting, whose alert pulses and rings: accept them through
// the back end first, so that nothing happens while the figures are taken.
async function acceptWaitingOrders(backend) {
  const post = (route, body, token) =>
    fetch(`${backend.url}/api${route}`, {
      method: "POST",
      headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify(body),
    });
  const { token } = await (await post("/auth/login", { ...DEMO_ACCOUNTS.main, role: "merchant", appVersion: {} })).json();
  const list = await (await fetch(`${backend.url}/api/orders/merchant?active=true&limit=100`, { headers: { authorization: `Bearer ${token}` } })).json();
  // Only a waiting public order takes an answer; the others refuse it (409).
  for (const order of list.data) await post(`/orders/${order._id}/merchant-response`, { accepted: true }, token);
}

async function idle() {
  // The pages of a test build talk to the stand-in on its fixed loopback ports.
  const stack = await startDevStack({ pages: false, log: () => {} });
  await acceptWaitingOrders(stack.production);
  const session = await startSession();
  try {
    const shell = await launchShell(session);
    await waitFor(async () => (await shell.windows()).some((w) => w.label === "launcher"), Boolean, { what: "the launcher" });
    for (const page of PAGES) await shell.waitForPage(page, { timeout: 30000 });
    await waitFor(() => shell.evalIn("main", "return document.querySelector('input.credential-input') !== null"), Boolean, { what: "the sign-in form" });
    await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
    // Signed in once the form has given way to the home.
    await waitFor(() => shell.evalIn("main", "return document.querySelector('main.login') === null && document.querySelector('main') !== null"), Boolean, {
      timeout: 20000,
      what: "the signed-in home",
    });
    await sleep(5000);
    stack.production.recorder.requests = [];
    const before = treeCounters(shell.pid);
    const startedAt = now();
    await sleep(idleSeconds * 1000);
    const after = treeCounters(shell.pid);
    const seconds = (now() - startedAt) / 1000;
    const requests = stack.production.recorder.requests.length;

    const byName = new Map();
    for (const [pid, { ticks, name }] of after.cpu) {
      const spent = ticks - (before.cpu.get(pid)?.ticks ?? 0);
      byName.set(name, (byName.get(name) ?? 0) + spent / ticksPerSecond);
    }
    const wakeupsBy = new Map();
    for (const [tid, { name, count }] of after.switches) {
      wakeupsBy.set(name, (wakeupsBy.get(name) ?? 0) + count - (before.switches.get(tid)?.count ?? 0));
    }
    const wakeups = [...wakeupsBy.values()].reduce((a, b) => a + b, 0);
    const busiest = [...wakeupsBy].filter(([, n]) => n > 0).sort((a, b) => b[1] - a[1]).slice(0, 6);
    const cpuSeconds = [...byName.values()].reduce((a, b) => a + b, 0);
    console.log(`\nidle, signed in against the stand-in, nothing happening, ${seconds.toFixed(0)} s (load average ${load()})`);
    console.log(
      `CPU ${cpuSeconds.toFixed(2)} s (${((cpuSeconds / seconds) * 100).toFixed(2)} % of one core): ` +
        [...byName].map(([name, s]) => `${name} ${s.toFixed(2)} s`).join(", "),
    );
    console.log(`wake-ups (context switches of every thread) ${wakeups} = ${(wakeups / seconds).toFixed(1)}/s; back-end requests ${requests}`);
    console.log(`  busiest threads: ${busiest.map(([name, n]) => `${name} ${n}`).join(", ")}`);
    for (const page of PAGES) {
      const probe = await shell.evalIn(page, paintProbe);
      const animations = probe.animations.length ? ` (${probe.animations.join(", ")})` : "";
      console.log(`  ${page.padEnd(9)} ${probe.visibility.padEnd(8)} ${probe.animations.length} running animation(s)${animations}, ${probe.frames} animation frame(s) in 0.5 s`);
    }
    await shell.stop();
  } finally {
    await session.stop();
    await stack.close();
  }
}

// ---- the built page script -------------------------------------------------------------------

const brotliSize = (bytes) => brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_LGWIN]: 22 } }).length;

function bundle() {
  const assets = path.join("dist", "assets");
  console.log(`\nbuilt page files (Brotli quality 11, 22-bit window); page script budget ${kib(SCRIPT_BUDGET.raw)} raw / ${kib(SCRIPT_BUDGET.brotli)} Brotli`);
  for (const name of readdirSync(assets).filter((f) => /\.(js|css)$/.test(f)).sort()) {
    const raw = readFileSync(path.join(assets, name));
    const brotli = brotliSize(raw);
    const against = name.endsWith(".js") ? ` (${((raw.length / SCRIPT_BUDGET.raw) * 100).toFixed(0)} % / ${((brotli / SCRIPT_BUDGET.brotli) * 100).toFixed(0)} % of the budget)` : "";
    console.log(`  ${name.padEnd(24)} ${kib(raw.length)} raw ${kib(brotli)} Brotli${against}`);
  }
  scriptOwners();
}

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One source-map segment: its base64 VLQ fields.
function decodeSegment(segment) {
  const fields = [];
  let value = 0;
  let shift = 0;
  for (const char of segment) {
    const digit = BASE64.indexOf(char);
    value += (digit & 31) << shift;
    shift += 5;
    if (digit & 32) continue;
    fields.push(value & 1 ? -(value >>> 1) : value >>> 1);
    value = 0;
    shift = 0;
  }
  return fields;
}

// Bytes of the minified script per source file, from the source map of a build like dist/'s.
function bytesPerSource(code, map) {
  const lines = code.split("\n");
  const bytes = new Map();
  let source = 0;
  map.mappings.split(";").forEach((line, index) => {
    let column = 0;
    const starts = (line ? line.split(",") : []).map((segment) => {
      const [columnDelta, sourceDelta] = decodeSegment(segment);
      column += columnDelta;
      if (sourceDelta !== undefined) source += sourceDelta;
      return { column, source: sourceDelta === undefined ? null : source };
    });
    starts.forEach((start, k) => {
      const end = starts[k + 1]?.column ?? lines[index].length;
      const name = start.source === null ? "(unmapped)" : map.sources[start.source];
      bytes.set(name, (bytes.get(name) ?? 0) + Buffer.byteLength(lines[index].slice(start.column, end)));
    });
  });
  return bytes;
}

// Which part of the page script is our own code and which the libraries', from a build with a
// source map (into a temporary folder, the same settings as dist/).
function scriptOwners() {
  const out = mkdtempSync(path.join(tmpdir(), "drovika-bench-vite-"));
  try {
    execFileSync("npx", ["vite", "build", "--outDir", out, "--emptyOutDir", "--sourcemap", "--logLevel", "error"], { stdio: ["ignore", "ignore", "inherit"] });
    const assets = path.join(out, "assets");
    const script = readdirSync(assets).find((f) => f.endsWith(".js"));
    const code = readFileSync(path.join(assets, script), "utf8");
    const owners = new Map();
    for (const [source, bytes] of bytesPerSource(code, JSON.parse(readFileSync(path.join(assets, `${script}.map`), "utf8")))) {
      const pkg = source.split("node_modules/")[1];
      const owner = pkg ? pkg.split("/").slice(0, pkg.startsWith("@") ? 2 : 1).join("/") : `ours: ${source.replace(/^.*?\bweb\//, "").split("/")[0]}`;
      owners.set(owner, (owners.get(owner) ?? 0) + bytes);
    }
    const ours = [...owners].filter(([owner]) => owner.startsWith("ours"));
    const oursBytes = ours.reduce((sum, [, bytes]) => sum + bytes, 0);
    const libraries = [...owners].filter(([owner]) => !owner.startsWith("ours")).sort((a, b) => b[1] - a[1]);
    const share = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
    console.log(`  of the minified script: our code ${share(oursBytes)} (${((oursBytes / code.length) * 100).toFixed(0)} %: ${ours.sort((a, b) => b[1] - a[1]).map(([o, b]) => `${o.slice(6)} ${share(b)}`).join(", ")})`);
    console.log(`  libraries: ${libraries.map(([o, b]) => `${o} ${share(b)}`).join(", ")}`);
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// The sections to run, in order (default: all); the shell script runs idle on a network of its own.
const sections = { bundle, startup: startUp, idle };
const chosen = process.argv.slice(2).length ? process.argv.slice(2) : Object.keys(sections);
if (!existsSync("dist/index.html")) throw new Error("dist/ is missing: run npm run build");
console.log(`${cpus().length} cores, load average ${load()}`);
for (const name of chosen) {
  if (!sections[name]) throw new Error(`unknown section ${name}: one of ${Object.keys(sections).join(", ")}`);
  await sections[name]();
}
