// SVG logos as drawing programs export them (a drop shadow, a symbol drawn through use, a colour
// matrix, a mask, an embedded PNG, a pattern, text, an editor's metadata), each as the operator's
// logo on a host that allows reading it, in the main page's header of the built pages (dist/) in
// Chromium: each shows, from the text the page read and checked, with its pixels where the logo
// draws them. Pictures of the header in French and Arabic in build/screenshots/svg-logos/.
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { signInScript } from "../shell/pages.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { failedProbes, serveExportedLogos, svgFixtures } from "../svgLogos.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";

const distDir = join(REPO_ROOT, "dist");
const screenshotDir = join(REPO_ROOT, "build", "screenshots", "svg-logos");
const PAGE_URL = "http://127.0.0.1:47812/index.html";
const HEADER_LOGO = ".header-brand img.merchant-logo";

let stack;
let host;
let browser;
let page;

async function signIn() {
  await page.locator("input.credential-input").first().waitFor();
  await page.evaluate(`(async () => { ${signInScript(DEMO_ACCOUNTS.main)} })()`);
  await page.locator(".web-shell").waitFor();
}

/** Waits until the header shows the operator's logo, drawn from what the page read; answers its source. */
async function shownLogo() {
  const handle = await page.waitForFunction(
    (selector) => {
      const image = document.querySelector(selector);
      return image?.complete && image.naturalWidth > 0 && image.getAttribute("src");
    },
    HEADER_LOGO,
    { timeout: 30000 },
  );
  return handle.jsonValue();
}

/** The header logo's pixels as the page shows them: a picture of its place, read back. */
async function headerPixels() {
  const shot = await page.locator(HEADER_LOGO).screenshot();
  return page.evaluate(async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return { width: bitmap.width, height: bitmap.height, channels: 4, data: [...context.getImageData(0, 0, bitmap.width, bitmap.height).data] };
  }, shot.toString("base64"));
}

before(async () => {
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built with the test addresses (source scripts/test-env.sh; npm run build) before these tests");
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ distDir, simulate: false, log: () => {} });
  host = await serveExportedLogos();
});

after(async () => {
  await browser?.close();
  await host?.close();
  await stack?.close();
});

describe("SVG logos as drawing programs export them", () => {
  beforeEach(async () => {
    stack.production.reset();
    // A waiting public order would cover the page with its urgent alert.
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    await browser?.close();
    browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
    page = browser.context.pages()[0] ?? (await browser.context.newPage());
  });

  svgFixtures.EXPORTED_LOGOS.forEach(({ name, probes }, index) => {
    it(`${name} shows in the header as drawn`, async () => {
      const logoUrl = `${host.url}/${index}.svg`;
      stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = logoUrl;
      await page.goto(PAGE_URL);
      await signIn();
      const source = await shownLogo();
      assert.match(source, /^(data|blob):/, "the header shows the text the page read, not the host's answer again");
      const shown = await headerPixels();
      assert.deepEqual(failedProbes(probes, shown), [], `${name}, drawn ${shown.width} x ${shown.height}`);
      if (index === 0) await picturesInBothLanguages();
    });
  });
});

/** The header with the logo, in French and Arabic. */
async function picturesInBothLanguages() {
  for (const language of ["fr", "ar"]) {
    await page.evaluate((value) => localStorage.setItem("drovika_merchant_desktop_language", value), language);
    await page.reload();
    await shownLogo();
    await page.screenshot({ path: join(screenshotDir, `header-${language}.png`) });
  }
}
