// Pictures named by the back end in a real Chromium, on the built pages (dist/): the operator's
// logo from a host of another origin that sends no CORS headers, and from one that allows reading
// it, in the header, the sign-in block, the about dialog and the page icon; and 20,000 x 20,000
// PNGs as the logo and as every driver's picture.
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { discPng } from "../../../tools/dev-backend/src/png.mjs";
import { nestedUseSvg, pngBomb, serveImages } from "../shell/logo-images.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";

const distDir = join(REPO_ROOT, "dist");
const screenshotDir = join(REPO_ROOT, "build", "screenshots", "pictures");
const PAGE_URL = "http://127.0.0.1:47812/index.html";
const LOGO_COLOUR = [0xd9, 0x46, 0xef];
const LOGO_SVG = `<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">
  <defs><style>.disc{fill:#d946ef}</style></defs><title>Sahel Express</title><circle class="disc" cx="32" cy="32" r="30"/>
</svg>`;

let stack;
let hosts;
let browser;
let page;

async function signIn() {
  const [phone, password] = [0, 1].map((index) => page.locator("input.credential-input").nth(index));
  await phone.fill(DEMO_ACCOUNTS.main.phone);
  await password.fill(DEMO_ACCOUNTS.main.password);
  await page.locator("form.form button.primary").click();
  await page.locator(".web-shell").waitFor();
}

async function openDrawerItem(name) {
  await page.locator(".header-actions button, .language-switch").first().click();
  await page.locator(".side-drawer").getByRole("button", { name }).click();
}

/** The colour at the middle of what the page shows in `selector`, read from a picture of the page. */
async function middleColour(selector) {
  const shot = await page.locator(selector).screenshot();
  return page.evaluate(async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return [...context.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data.slice(0, 3)];
  }, shot.toString("base64"));
}

async function assertShowsLogo(selector, logoUrl) {
  await page.locator(`${selector}[src="${logoUrl}"]`).waitFor();
  await page.waitForFunction((s) => document.querySelector(s)?.complete, selector);
  const colour = await middleColour(selector);
  assert.ok(colour.every((value, index) => Math.abs(value - LOGO_COLOUR[index]) <= 8), `${selector} shows ${colour}`);
}

before(async () => {
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ distDir, simulate: false, log: () => {} });
  const files = {
    "/logo.png": { type: "image/png", body: discPng("#d946ef") },
    "/logo.svg": { type: "image/svg+xml", body: LOGO_SVG },
    "/bomb.png": { type: "image/png", body: await pngBomb() },
    "/nested.svg": { type: "image/svg+xml", body: nestedUseSvg(7) },
    "/logo": { type: "image/png", body: discPng("#d946ef") },
  };
  hosts = { unreadable: await serveImages(files, { cors: false }), readable: await serveImages(files) };
});

after(async () => {
  await browser?.close();
  await hosts?.unreadable.close();
  await hosts?.readable.close();
  await stack?.close();
});

describe("pictures from the back end in a browser", () => {
  beforeEach(async () => {
    stack.production.reset();
    // A waiting public order would cover the page with its urgent alert.
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    await browser?.close();
    browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
    page = browser.context.pages()[0] ?? (await browser.context.newPage());
    page.on("dialog", (dialog) => void dialog.accept());
  });

  for (const host of ["unreadable", "readable"]) {
    it(`the operator's logo from a host that ${host === "readable" ? "allows" : "does not allow"} reading it shows in the header, the about dialog, the page icon and the sign-in block, and nothing moves`, async () => {
      const logoUrl = `${hosts[host].url}/logo.png`;
      stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = logoUrl;
      await page.goto(PAGE_URL);
      await signIn();
      await assertShowsLogo(".header-brand img.merchant-logo", logoUrl);
      assert.equal(await page.locator('link[rel="icon"]').getAttribute("href"), logoUrl);
      await openDrawerItem(/^À propos de /);
      await assertShowsLogo(".about-modal img.about-logo", logoUrl);
      await page.locator(".about-modal .close-button").click();
      await openDrawerItem("Déconnexion");
      await assertShowsLogo(".login-box img.brand-logo", logoUrl);

      // A new page with the stored brand: the form stays where it first stood while the logo arrives.
      await page.addInitScript(() => {
        window.__formTops = [];
        const record = () => {
          const form = document.querySelector(".login-box form");
          if (form) window.__formTops.push(form.getBoundingClientRect().top);
          if (!document.querySelector(".login-box img.brand-logo")?.complete || window.__formTops.length < 10) requestAnimationFrame(record);
        };
        requestAnimationFrame(record);
      });
      await page.reload();
      await assertShowsLogo(".login-box img.brand-logo", logoUrl);
      const tops = await page.evaluate(() => window.__formTops);
      assert.ok(tops.length >= 10 && Math.max(...tops) - Math.min(...tops) < 0.5, `the form's top over the first frames: ${tops}`);
      if (host === "unreadable") await picturesInBothLanguages();
    });
  }

  it("an ordinary SVG logo from a host that allows reading it shows from the text the page read and checked", async () => {
    const logoUrl = `${hosts.readable.url}/logo.svg`;
    stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = logoUrl;
    await page.goto(PAGE_URL);
    await signIn();
    const checked = `data:image/svg+xml;charset=utf-8;base64,${Buffer.from(LOGO_SVG).toString("base64")}`;
    await assertShowsLogo(".header-brand img.merchant-logo", checked);
    assert.equal(await page.locator('link[rel="icon"]').getAttribute("href"), checked);
  });

  // The engines load an SVG only when its host says so, and a page cannot see what a host says
  // without reading: of such a host only a path that names a raster file is loaded.
  for (const name of ["logo.svg", "nested.svg", "logo"]) {
    it(`a host that does not allow reading /${name} gives the default logo, and the page keeps answering`, async () => {
      const logoUrl = `${hosts.unreadable.url}/${name}`;
      stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = logoUrl;
      await page.goto(PAGE_URL);
      await signIn();
      await page.waitForFunction(() => document.querySelectorAll(".picture-pending").length === 0, null, { timeout: 30000 });
      const shown = await page.evaluate(() => ({
        header: document.querySelector(".header-brand img").className,
        icon: document.querySelector('link[rel="icon"]').getAttribute("href"),
      }));
      assert.deepEqual(shown, { header: "header-logo", icon: "./logo-icon.png" });
    });
  }

  it("20,000 x 20,000 PNGs as the logo and as the driver pictures are never shown, and the page keeps answering", async () => {
    const { operator } = stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone);
    // Both kinds of host: the page measures what it cannot read, and reads what it may.
    const bombs = [`${hosts.unreadable.url}/bomb.png?logo`];
    operator.branding.logoUrl = bombs[0];
    for (const [index, driver] of [...stack.production.store.drivers.values()].entries()) {
      driver.profilePictureUrl = `${hosts[index % 2 ? "readable" : "unreadable"].url}/bomb.png?${driver._id}`;
      bombs.push(driver.profilePictureUrl);
    }
    await page.goto(PAGE_URL);
    const before = browser.memoryMiB();
    await signIn();
    await page.locator(".web-content .embedded .order-card").first().waitFor();
    await page.locator(".web-content .order-card:has(.status.accepted)").first().click();
    await page.locator(".person-line").first().waitFor();
    const requested = () => bombs.filter((url) => [...hosts.unreadable.requests, ...hosts.readable.requests].includes(url.slice(url.indexOf("/bomb"))));
    // Every picture on screen has been asked for, and no place waits for one any more.
    await page.waitForFunction(() => document.querySelectorAll(".picture-pending").length === 0, null, { timeout: 30000 });
    assert.ok(requested().length >= 3, `requested: ${requested()}`);
    const answers = [];
    let most = before;
    for (let round = 0; round < 20; round += 1) {
      const sent = performance.now();
      await Promise.race([page.evaluate(() => 1), new Promise((_, fail) => setTimeout(() => fail(new Error("the page did not answer within 5 s")), 5000))]);
      answers.push(Math.round(performance.now() - sent));
      most = Math.max(most, browser.memoryMiB());
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    const shown = await page.evaluate(() => ({
      largest: Math.max(0, ...[...document.images].map((image) => image.naturalWidth * image.naturalHeight)),
      header: document.querySelector(".header-brand img").className,
      avatars: document.querySelectorAll(".driver-avatar, .person-avatar").length,
      icon: document.querySelector('link[rel="icon"]').getAttribute("href"),
    }));
    console.log(`Chromium ${before} -> ${browser.memoryMiB()} MiB (most ${most}) with the bombs named; page answers ${Math.min(...answers)}-${Math.max(...answers)} ms`);
    // One of these PNGs decoded takes 1.5 GiB; signing in and the lists take about 100 MiB.
    assert.ok(most - before < 1024, `Chromium grew from ${before} to ${most} MiB`);
    assert.deepEqual(
      { ...shown, largest: shown.largest <= 4096 * 1024 },
      { largest: true, header: "header-logo", avatars: 0, icon: "./logo-icon.png" },
    );
  });
});

/** The header, the about dialog and the sign-in block with the operator's logo, in French and Arabic. */
async function picturesInBothLanguages() {
  for (const language of ["fr", "ar"]) {
    await page.evaluate((value) => localStorage.setItem("drovika_merchant_desktop_language", value), language);
    await page.reload();
    await page.locator(".login-box img.brand-logo").waitFor();
    await page.waitForFunction(() => document.querySelector(".login-box img.brand-logo").complete);
    await page.screenshot({ path: join(screenshotDir, `signin-${language}.png`) });
    await signIn();
    await page.waitForFunction(() => document.querySelector(".header-brand img.merchant-logo")?.complete);
    await page.screenshot({ path: join(screenshotDir, `header-${language}.png`) });
    await page.locator(".header-actions button").click();
    await page.locator(".side-drawer .drawer-item").nth(1).click();
    await page.waitForFunction(() => document.querySelector(".about-modal img.about-logo")?.complete);
    await page.screenshot({ path: join(screenshotDir, `about-${language}.png`) });
    await page.locator(".about-modal .close-button").click();
    await page.locator(".header-actions button").click();
    await page.locator(".side-drawer .danger-text").click();
    await page.locator(".login-box").waitFor();
  }
}
