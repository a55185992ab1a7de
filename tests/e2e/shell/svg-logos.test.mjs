// SVG logos in the real shell. An exported logo (a drop shadow primitive on a symbol drawn
// through use) shows in main's header, from the text the page read, with its shadow on the screen,
// in French and in Arabic (pictures in build/screenshots/svg-logos/shell-header-<language>.png).
// SVGs small in bytes that would hold the one web process for seconds to minutes (one text of
// 10,000 characters; a 10,000-point clip path used by 600 squares) as the operator's logo and as
// every driver's picture, then the other way round: main's and active's pages answer a round trip
// within 2 s, once a second for 30 s, and the header shows the product logo.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { failedProbes, serveExportedLogos, svgFixtures } from "../svgLogos.mjs";
import { screenshotWindow } from "./desk.mjs";
import { signInThroughForm } from "./logo-images.mjs";
import { startShell, waitFor, watchPage } from "./rig.mjs";
import { shellWindows, tree } from "./x11.mjs";

const run = promisify(execFile);
const screenshotDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../build/screenshots/svg-logos");
const PAGE_WATCH = { every: 1000, during: 30000, limit: 2000 };
const SHADOWED = 1;

let stack;
let host;

before(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  host = await serveExportedLogos({
    "/long-text.svg": svgFixtures.longTextSvg(10000),
    "/clipped.svg": svgFixtures.clipPathSvg(10000, 600),
  });
});

after(async () => {
  await host?.close();
  await stack?.close();
});

const merchant = () => stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone);

/** Main's header logo once it has loaded: its source, and its place on the screen in device pixels. */
function loadedLogo(shell, selector) {
  return waitFor(
    () =>
      shell.evalIn(
        "main",
        `const image = document.querySelector(${JSON.stringify(selector)});
         if (!image?.complete || image.naturalWidth === 0) return null;
         const r = image.getBoundingClientRect();
         const scale = devicePixelRatio;
         return { src: image.getAttribute("src"), x: r.x * scale, y: r.y * scale, width: r.width * scale, height: r.height * scale };`,
      ),
    Boolean,
    { timeout: 30000, what: `${selector} to load` },
  );
}

/** Where the page of window `label` is on the screen: the shell's X window of its page's size inside its frame. */
async function pageOnScreen(shell, label) {
  const { outer, inner, scale } = await shell.window(label);
  const ids = new Set(await shellWindows(shell.session.env));
  const inside = (w) => w.x >= outer.x && w.y >= outer.y && w.x + w.width <= outer.x + outer.width && w.y + w.height <= outer.y + outer.height;
  const client = (await tree(shell.session.env)).find(
    (w) => ids.has(w.id) && w.width === Math.round(inner.width * scale) && w.height === Math.round(inner.height * scale) && inside(w),
  );
  assert.ok(client, `the X window of ${label}'s page`);
  return client;
}

/** The screen's pixels over `place` (device pixels of the page) of window `label`. */
async function screenPixels(shell, label, place) {
  await shell.evalIn(label, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  const page = await pageOnScreen(shell, label);
  const width = Math.floor(place.width);
  const height = Math.floor(place.height);
  const crop = `${width}x${height}+${Math.ceil(page.x + place.x)}+${Math.ceil(page.y + place.y)}`;
  const folder = mkdtempSync(path.join(tmpdir(), "drovika-svg-"));
  try {
    const whole = path.join(folder, "screen.png");
    await shell.session.screenshot(whole);
    const { stdout } = await run("convert", [whole, "-crop", crop, "+repage", "-depth", "8", "rgb:-"], { encoding: "buffer", maxBuffer: 1 << 24 });
    return { width, height, channels: 3, data: stdout };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function assertAnswered(times, name) {
  const late = times.filter((t) => !Number.isFinite(t)).length;
  console.log(`${name}: ${times.length} round trips, slowest ${Math.round(Math.max(...times))} ms`);
  assert.equal(late, 0, `${late} of ${times.length} round trips got no answer within 2 s`);
}

describe("SVG logos in the shell", () => {
  for (const language of ["fr", "ar"]) {
    it(`an exported logo with a drop shadow drawn through use shows in main's header as drawn (${language})`, async () => {
      merchant().operator.branding.logoUrl = `${host.url}/${SHADOWED}.svg`;
      let shell = await startShell({ tray: true });
      try {
        await shell.waitForPage("main");
        if (language !== "fr") {
          // The language is read when a page starts: store it, then start the shell again.
          await shell.evalIn("main", `localStorage.setItem("drovika_merchant_desktop_language", ${JSON.stringify(language)}); return true;`);
          shell = await shell.restart();
          await shell.waitForPage("main");
        }
        await signInThroughForm(shell, DEMO_ACCOUNTS.main);
        const logo = await loadedLogo(shell, ".header-brand img.merchant-logo");
        assert.match(logo.src, /^(data|blob):/, "the header shows the text the page read, not the host's answer again");
        const shown = await screenPixels(shell, "main", logo);
        const { name, probes } = svgFixtures.EXPORTED_LOGOS[SHADOWED];
        assert.deepEqual(failedProbes(probes, shown), [], `${name}, shown ${shown.width} x ${shown.height}`);
        await screenshotWindow(shell, "main", path.join(screenshotDir, `shell-header-${language}.png`));
      } finally {
        await shell.stop();
      }
    });
  }

  for (const [logo, picture] of [
    ["long-text", "clipped"],
    ["clipped", "long-text"],
  ]) {
    it(`${logo}.svg as the logo and ${picture}.svg as every driver's picture: main and active answer within 2 s, the header shows the product logo`, async () => {
      merchant().operator.branding.logoUrl = `${host.url}/${logo}.svg`;
      const drivers = [...stack.production.store.drivers.values()];
      const pictures = drivers.map((driver) => driver.profilePictureUrl);
      drivers.forEach((driver) => {
        driver.profilePictureUrl = `${host.url}/${picture}.svg?${driver._id}`;
      });
      const asked = host.requests.length;
      const shell = await startShell({ tray: true });
      try {
        await shell.waitForPage("main");
        await signInThroughForm(shell, DEMO_ACCOUNTS.main);
        const [main, active] = await Promise.all(["main", "active"].map((label) => watchPage(shell, label, PAGE_WATCH)));
        assertAnswered(main, "main's page");
        assertAnswered(active, "active's page");
        assert.equal((await loadedLogo(shell, ".header-brand img")).src, "/logo-latin-horizontal.png");
        await waitFor(() => shell.evalIn("active", 'return document.querySelectorAll(".order-card").length'), (n) => n > 0, {
          timeout: 30000,
          what: "active's cards",
        });
        assert.equal(await shell.evalIn("active", 'return document.querySelectorAll(".driver-avatar").length'), 0, "no card shows a driver's picture");
        // The pages read both, and drew neither.
        const requests = host.requests.slice(asked);
        assert.ok(requests.includes(`/${logo}.svg`), "the logo was read");
        assert.ok(requests.some((request) => request.startsWith(`/${picture}.svg?`)), "the drivers' pictures were read");
      } finally {
        drivers.forEach((driver, index) => {
          driver.profilePictureUrl = pictures[index];
        });
        await shell.stop();
      }
    });
  }
});
