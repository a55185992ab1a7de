// What drawing an SVG costs, printed as figures (nothing is asserted): for each bound of the SVG
// check, an SVG just within it and one just past it, each fetched by a page from a loopback host
// that allows reading it, checked there (the check's own time), loaded into an image, drawn into
// the shell's 256-px icon canvas, and shown at the sizes of the logo places (header 126 x 42 and
// 48 x 48, sign-in 142 wide, about 170 wide, avatar 30 x 30), in Chromium and in the real shell
// (WebKitGTK). Each case gives the check's verdict and per engine the time of each step, the
// longest frame while the places were drawn, and the slowest answer of the page to a round trip
// asked every 100 ms meanwhile (in the shell one web process serves every window).
// Run: source scripts/test-env.sh; DROVIKA_BUILD_DIR=$PWD/build/test scripts/own-network.sh node scripts/measure-svg-costs.mjs
// (SVG_COST_ENGINES: "chromium,shell"; SVG_COST_CASES: the families to run, e.g. "text,clip path";
// SVG_COST_SWEEP: sizes to draw instead of the bounds, "family:k,k;family:k", k the family's size;
// SVG_COST_LIMIT_MS: how long one case may take before its engine is started afresh, 120000.)
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { launchChromium } from "../tests/e2e/browser/chromium.mjs";
import { serveImages } from "../tests/e2e/shell/logo-images.mjs";
import { startShell } from "../tests/e2e/shell/rig.mjs";
import { loadWebModules, pageScriptOf } from "../tests/e2e/webModules.mjs";

const ENGINES = (process.env.SVG_COST_ENGINES ?? "chromium,shell").split(",");
const LIMIT_MS = Number(process.env.SVG_COST_LIMIT_MS ?? 120000);
const ONLY = process.env.SVG_COST_CASES?.split(",").map((name) => name.trim());
// The check runs here too, on jsdom's parser, to find the SVGs just within each bound.
const { window } = new JSDOM("");
Object.assign(globalThis, { DOMParser: window.DOMParser, Node: window.Node, NodeFilter: window.NodeFilter });
const [fixtures, { PICTURE_BOUNDS: B }, { checkSvg }] = await loadWebModules("web/test/svgFixtures.ts", "web/core/pictureBounds.ts", "web/core/svgCheck.ts");
const checkScript = await pageScriptOf("web/core/svgCheck.ts", "__svgCheck");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

/** The logo places as the style sheet sizes them, and the icon canvas. */
const PLACES = [
  { width: 126, height: 42, fit: "contain" },
  { width: 48, height: 48, fit: "cover" },
  { width: 142, height: 0, fit: "contain" },
  { width: 170, height: 0, fit: "contain" },
  { width: 30, height: 30, fit: "cover" },
];

/** Runs in the page: checks, loads, draws as an icon and shows in the places the SVG at `url`; the figures go to window.__svgCost. */
async function measureInPage({ url, places, iconSide }) {
  const state = { phase: "fetch" };
  window.__svgCost = state;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const urls = [];
  try {
    const text = await (await fetch(url)).text();
    let start = performance.now();
    const verdict = window.__svgCheck.checkSvg(text);
    state.checkMs = performance.now() - start;
    state.verdict = verdict.drawable ? "passes" : `refused (${verdict.reason})`;
    const source = () => {
      urls.push(URL.createObjectURL(new Blob([text], { type: "image/svg+xml" })));
      return urls[urls.length - 1];
    };
    state.phase = "load";
    const image = new Image();
    start = performance.now();
    state.loaded = await new Promise((resolve) => {
      image.onload = () => resolve(true);
      image.onerror = () => resolve(false);
      image.src = source();
    });
    state.loadMs = performance.now() - start;
    if (!state.loaded) return;
    state.phase = "icon";
    const { naturalWidth: width, naturalHeight: height } = image;
    const scale = width > 0 && height > 0 ? Math.min(1, iconSide / Math.max(width, height)) : 0;
    const canvas = document.createElement("canvas");
    canvas.width = scale ? Math.max(1, Math.round(width * scale)) : iconSide;
    canvas.height = scale ? Math.max(1, Math.round(height * scale)) : iconSide;
    const context = canvas.getContext("2d");
    start = performance.now();
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    context.getImageData(0, 0, 1, 1);
    state.iconMs = performance.now() - start;
    // Each place in a frame of its own, as a page shows the logo in one place at a time.
    state.phase = "places";
    const box = document.createElement("div");
    box.style.cssText = "position:fixed;left:0;top:0;z-index:2147483647;display:flex;gap:4px;align-items:flex-start;background:#0f172a";
    document.body.append(box);
    const shown = source();
    state.places = [];
    for (const { width: w, height: h, fit } of places) {
      let last = performance.now();
      let longest = 0;
      let watching = true;
      const tick = () => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
        if (watching) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      start = performance.now();
      const place = document.createElement("img");
      place.style.cssText = `width:${w}px;height:${h ? `${h}px` : "auto"};object-fit:${fit}`;
      place.src = shown;
      box.append(place);
      await place.decode().catch(() => {});
      for (let i = 0; i < 3; i += 1) await frame();
      watching = false;
      state.places.push({ ms: performance.now() - start, longestFrameMs: longest });
    }
    box.remove();
  } catch (error) {
    state.error = String(error);
  } finally {
    urls.forEach((u) => URL.revokeObjectURL(u));
    state.phase = "done";
  }
}

const pageSetup = `${checkScript}\nwindow.__measureSvg = ${measureInPage.toString()};`;

/** Chromium on a blank page of the images host; `ask(script)` runs a function body in it. */
async function chromiumEngine(host) {
  const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(`${host.url}/blank.html`);
  await page.addScriptTag({ content: pageSetup });
  return {
    name: "Chromium",
    ask: (script) => page.evaluate(`(async () => { ${script} })()`),
    close: () => browser.close(),
  };
}

/** The real shell's main page (its sign-in screen). */
async function shellEngine() {
  const shell = await startShell({});
  try {
    await shell.waitForPage("main");
    await shell.evalIn("main", `${pageSetup}\nreturn true;`);
  } catch (error) {
    await shell.stop();
    throw error;
  }
  return {
    name: "shell",
    ask: (script) => shell.evalIn("main", script),
    close: () => shell.stop(),
  };
}

const ms = (value) => (value === undefined ? "-" : `${Math.round(value)} ms`);

/** Draws one SVG in one engine; answers a line of figures, and whether the engine should start afresh. */
async function drawIn(engine, url) {
  const args = JSON.stringify({ url, places: PLACES, iconSide: B.iconSide });
  await engine.ask(`window.__svgCost = { phase: "start" }; void window.__measureSvg(${args}); return true;`);
  const started = performance.now();
  let slowest = 0;
  let state;
  while (performance.now() - started < LIMIT_MS) {
    const sent = performance.now();
    // A page held by its engine does not answer: the question ends with the case's time.
    const timeout = sleep(Math.max(0, started + LIMIT_MS - sent)).then(() => null);
    state = await Promise.race([engine.ask("return window.__svgCost;").catch(() => null), timeout]);
    slowest = Math.max(slowest, performance.now() - sent);
    if (state?.phase === "done") break;
    await sleep(100);
  }
  if (state?.phase !== "done") return { line: `still ${state?.phase ?? "held"} after ${LIMIT_MS} ms`, verdict: state?.verdict, stuck: true };
  const places = (state.places ?? []).map((place) => Math.round(place.longestFrameMs)).join("/");
  const steps = `check ${ms(state.checkMs)}, load ${ms(state.loadMs)}, icon ${ms(state.iconMs)}, longest frame per place ${places || "-"} ms`;
  const line = `${steps}, slowest answer ${ms(slowest)}${state.loaded === false ? ", not loaded" : ""}${state.error ? `, ${state.error}` : ""}`;
  return { line, verdict: state.verdict, stuck: false };
}

// ---- the cases

const within = (family, n, text) => ({ family, side: "within", n, text });
const past = (family, n, text) => ({ family, side: "past", n, text });
const filler = (bytes) => `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256"><desc>${"x".repeat(bytes - 110)}</desc><circle cx="32" cy="32" r="20"/></svg>`;

/** Per bound: the SVG of size k, and the cost the check counts in it. */
const FAMILIES = {
  elements: [(k) => fixtures.shapesSvg(k), "elements"],
  copies: [(k) => fixtures.copiedShapeSvg(k), "elements"],
  depth: [(k) => fixtures.deepSvg(k), "depth"],
  "use chain": [(k) => fixtures.useChainSvg(k), "depth"],
  "one text": [(k) => fixtures.longTextSvg(k), "textRun"],
  text: [(k) => fixtures.textsSvg(k, 100), "text"],
  points: [(k) => fixtures.copiedPathSvg(k, 10), "points"],
  "clip path": [(k) => fixtures.clipPathSvg(k, 50), "resourcePoints"],
  mask: [(k) => fixtures.maskSvg(k, 50), "resourcePoints"],
  pattern: [(k) => fixtures.patternSvg(k, 50), "resourcePoints"],
  marker: [(k) => fixtures.markerSvg(k, 100), "resourcePoints"],
  filter: [(k) => fixtures.filterSvg(4, k), "effects"],
  "css filter, small": [(k) => fixtures.escapedFilterSvg(k, 1), "effects"],
  "css filter, large": [(k) => fixtures.escapedFilterSvg(k, 12), "effects"],
  dashes: [(k) => fixtures.dashedSvg(10, 200 / k), "dashes"],
  raster: [(k) => fixtures.embeddedRasterSvg(1024, k, 4), "rasterPixels"],
  bytes: [(k) => filler(k * 1024), "bytes"],
  "photo logo": [(k) => fixtures.photoLogoSvg(k * 10), "bytes"],
  "style work": [(k) => fixtures.styleRulesSvg(k, 998), "styleWork"],
};

/** The largest k whose SVG the check lets through (doubling, then halving the step); 0 when none is. */
function largestWithin(make) {
  const passes = (k) => checkSvg(make(k)).drawable;
  if (!passes(1)) return 0;
  let low = 1;
  while (passes(low * 2)) low *= 2;
  for (let step = low >> 1; step >= 1; step >>= 1) if (passes(low + step)) low += step;
  return low;
}

/** Each bound: the largest SVG of its family within it, and one a step larger. */
function boundCases() {
  const baseline = () => within("baseline: one disc", 1, fixtures.deepSvg(0));
  const cases = [baseline()];
  for (const [family, [make]] of Object.entries(FAMILIES)) {
    if (ONLY && !ONLY.some((name) => family.startsWith(name))) continue;
    const k = largestWithin(make);
    if (k > 0) cases.push(within(family, k, make(k)));
    cases.push(past(family, k + 1, make(k + 1)));
  }
  cases.push(
    baseline(),
    past("hostile: one text of 10,000 characters", 10000, fixtures.longTextSvg(10000)),
    past("hostile: a 10,000-point clip path used by 600 squares", 600, fixtures.clipPathSvg(10000, 600)),
    past("hostile: a CSS-escaped blur and shadow on 200 squares", 200, fixtures.escapedFilterSvg(200)),
    past("hostile: nested use, 7 levels of ten", 7, fixtures.nestedUseSvg(7)),
    ...fixtures.EXPORTED_LOGOS.map((logo) => within(`exported logo: ${logo.name}`, 1, logo.text)),
    baseline(),
  );
  return cases;
}

function sweepCases(sweep) {
  return sweep.split(";").flatMap((part) => {
    const [family, sizes] = part.split(":").map((text) => text.trim());
    return sizes.split(",").map(Number).map((k) => within(family, k, FAMILIES[family][0](k)));
  });
}

const cases = (process.env.SVG_COST_SWEEP ? sweepCases(process.env.SVG_COST_SWEEP) : boundCases()).filter(
  ({ family }) => !ONLY || ONLY.some((name) => family.startsWith(name)) || family.startsWith("baseline"),
);

const files = { "/blank.html": { type: "text/html", body: "<!doctype html><html><body></body></html>" } };
const host = await serveImages(files);
console.log(`machine load ${load()}; ${ENGINES.join(" and ")}; bounds ${JSON.stringify(Object.fromEntries(Object.entries(B).filter(([k]) => k.startsWith("svg"))))}`);
const engines = {};
const startEngine = (name) => (name === "shell" ? shellEngine() : chromiumEngine(host));
try {
  for (const name of ENGINES) engines[name] = await startEngine(name);
  for (const [index, { family, side, n, text }] of cases.entries()) {
    const path = `/case-${index}.svg`;
    files[path] = { type: "image/svg+xml", body: text };
    const lines = [];
    let verdict;
    for (const name of ENGINES) {
      const result = await drawIn(engines[name], host.url + path);
      verdict ??= result.verdict;
      lines.push(`  ${engines[name].name}: ${result.line}`);
      if (result.stuck) {
        await engines[name].close().catch(() => {});
        engines[name] = await startEngine(name);
      }
    }
    const counted = checkSvg(text);
    // An engine held before it told its verdict: the check's own, here.
    verdict ??= counted.drawable ? "passes" : `refused (${counted.reason})`;
    const cost = FAMILIES[family] && counted.drawable ? `, ${FAMILIES[family][1]} ${Math.round(FAMILIES[family][1] === "bytes" ? text.length : counted.costs[FAMILIES[family][1]])}` : "";
    console.log(`${family}, ${side} (size ${n}${cost}; ${text.length} bytes): ${verdict ?? "?"}; load ${load()}\n${lines.join("\n")}`);
    delete files[path];
  }
} finally {
  for (const engine of Object.values(engines)) await engine.close().catch(() => {});
  await host.close();
  console.log(`machine load at the end ${load()}`);
}
