// Pictures named by the back end in a real Chromium, on the built pages (dist/): the operator's
// logo from a host of another origin that sends no CORS headers, and from one that allows reading
// it, in the header, the sign-in block, the about dialog and the page icon, at its own ratio and
// read once; a logo that cannot be shown; phone photos as drivers' pictures; 20,000 x 20,000 PNGs
// as the logo and as every driver's picture; and costly driver pictures on the list while a
// customer's order waits, the urgent alert and its alarm keeping their time.
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { discPng } from "../../../tools/dev-backend/src/png.mjs";
import { ANSWER_LIMIT_MS } from "../limits.mjs";
import { clipPathSvg, flatJpeg, flatPng, nestedUseSvg, pngBomb, serveImages } from "../shell/logo-images.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";
import { alarmRings, drawnPictures, ordersWithDriverPictures, picturesSettled, recordAlertTimes } from "./picture-places.mjs";

const distDir = join(REPO_ROOT, "dist");
const screenshotDir = join(REPO_ROOT, "build", "screenshots", "pictures");
const PAGE_URL = "http://127.0.0.1:47812/index.html";
const LOGO_COLOUR = [0xd9, 0x46, 0xef];
const PHOTO_COLOUR = [0x0e, 0x74, 0x90];
const PHOTO = { width: 4032, height: 3024 };
/** The pixels a page's copy of a picture it read holds at most (the pages' `shownPixels`). */
const SHOWN_PIXELS = 512 * 512;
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
  const shot = await page.locator(selector).first().screenshot();
  return page.evaluate(async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return [...context.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data.slice(0, 3)];
  }, shot.toString("base64"));
}

const near = (colour, expected) => colour.every((value, index) => Math.abs(value - expected[index]) <= 8);

/**
 * Waits until `selector` shows the picture at `url`: the address itself of a host that does not
 * allow reading, else the page's own copy of what it read (a blob: URL). Answers what is drawn.
 */
async function assertShowsPicture(selector, url, { readable = !url.startsWith(hosts.unreadable.url), colour = LOGO_COLOUR } = {}) {
  await page.waitForFunction(picturesSettled, null, { timeout: 30000 });
  await page.waitForFunction((s) => document.querySelector(s)?.complete, selector);
  const [drawn] = await page.evaluate(drawnPictures, selector);
  const src = await page.locator(selector).first().getAttribute("src");
  if (readable) assert.match(src, /^blob:/, `${selector} shows the page's copy`);
  else assert.equal(src, url);
  const shown = await middleColour(selector);
  assert.ok(near(shown, colour), `${selector} shows ${shown}`);
  return drawn;
}

/** Records, on every frame of the next page load, the box of the first element matching `selector`. */
async function recordBoxes(selector) {
  await page.addInitScript((s) => {
    window.__boxes = [];
    const record = () => {
      const element = document.querySelector(s);
      if (element) {
        const { top, left, right } = element.getBoundingClientRect();
        window.__boxes.push({ top, left, right });
      }
      requestAnimationFrame(record);
    };
    requestAnimationFrame(record);
  }, selector);
}

/** The distinct values `side` took over the recorded frames, to half a pixel. */
async function recordedValues(side) {
  const boxes = await page.evaluate(() => window.__boxes);
  assert.ok(boxes.length >= 10, `${boxes.length} frames recorded`);
  return [...new Set(boxes.map((box) => Math.round(box[side] * 2) / 2))];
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
    // The shape of the French product logo, 1150 x 375.
    "/product-shape.png": { type: "image/png", body: await flatPng(1150, 375, LOGO_COLOUR) },
    "/late-missing.png": { type: "image/png", body: "", status: 404, delayMs: 1500 },
    "/photo.png": { type: "image/png", body: await flatPng(PHOTO.width, PHOTO.height, PHOTO_COLOUR) },
    "/photo.jpg": { type: "image/jpeg", body: flatJpeg(PHOTO.width, PHOTO.height, PHOTO_COLOUR) },
    "/clip.svg": { type: "image/svg+xml", body: clipPathSvg() },
  };
  hosts = { unreadable: await serveImages(files, { cors: false }), readable: await serveImages(files) };
});

after(async () => {
  await browser?.close();
  await hosts?.unreadable.close();
  await hosts?.readable.close();
  await stack?.close();
});

const operator = () => stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator;
/** Requests the hosts were asked for `path` (with its query). */
const requestsFor = (path) => [...hosts.unreadable.requests, ...hosts.readable.requests].filter((url) => url === path);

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
    it(`a square logo from a host that ${host === "readable" ? "allows" : "does not allow"} reading it shows at its own ratio in the header, the about dialog and the sign-in block, and the page icon is it`, async () => {
      const logoUrl = `${hosts[host].url}/logo.png`;
      operator().branding.logoUrl = logoUrl;
      await page.goto(PAGE_URL);
      await signIn();
      const header = await assertShowsPicture(".header-brand img.merchant-logo", logoUrl);
      assert.deepEqual(header.drawn, [48, 48]);
      const shown = await page.locator(".header-brand img").getAttribute("src");
      await page.waitForFunction((src) => document.querySelector('link[rel="icon"]').getAttribute("href") === src, shown);
      await openDrawerItem(/^À propos de /);
      assert.deepEqual((await assertShowsPicture(".about-modal img.about-logo", logoUrl)).drawn, [170, 170]);
      await page.locator(".about-modal .close-button").click();
      await openDrawerItem("Déconnexion");
      assert.deepEqual((await assertShowsPicture(".login-box img.brand-logo", logoUrl)).drawn, [142, 142]);

      // A new page with the stored brand: the form moves once, when the logo has come, and never after.
      await recordBoxes(".login-box form");
      await page.reload();
      await assertShowsPicture(".login-box img.brand-logo", logoUrl);
      await page.waitForTimeout(300);
      const tops = await recordedValues("top");
      assert.ok(tops.length <= 2, `the form's top over the frames: ${tops}`);
      const now = await page.evaluate(() => document.querySelector(".login-box form").getBoundingClientRect().top);
      assert.equal(tops.at(-1), Math.round(now * 2) / 2);
      await picturesInBothLanguages(host);
    });
  }

  it("a logo of the product logo's shape arrives without moving the sign-in form by a pixel", async () => {
    const logoUrl = `${hosts.readable.url}/product-shape.png`;
    operator().branding.logoUrl = logoUrl;
    await page.goto(PAGE_URL);
    await signIn();
    await assertShowsPicture(".header-brand img.merchant-logo", logoUrl);
    await openDrawerItem("Déconnexion");
    await recordBoxes(".login-box form");
    await page.reload();
    assert.deepEqual((await assertShowsPicture(".login-box img.brand-logo", logoUrl)).drawn, [142, 46.3]);
    await page.waitForTimeout(300);
    const tops = await recordedValues("top");
    assert.equal(tops.length, 1, `the form's top over the frames: ${tops}`);
  });

  for (const language of ["fr", "ar"]) {
    it(`a logo that cannot be shown leaves the product logo in the header, and the merchant's name where it stands (${language})`, async () => {
      operator().branding.logoUrl = `${hosts.readable.url}/late-missing.png`;
      await page.goto(PAGE_URL);
      await page.evaluate((value) => localStorage.setItem("drovika_merchant_desktop_language", value), language);
      await page.reload();
      await signIn();
      await recordBoxes(".header-brand h1");
      // The stored session: the header comes at once, the logo's answer 1.5 s later.
      await page.reload();
      await page.locator(".header-brand h1").waitFor();
      await page.waitForFunction(picturesSettled, null, { timeout: 30000 });
      await page.waitForTimeout(300);
      assert.equal(await page.locator(".header-brand img").getAttribute("class"), "header-logo");
      const edges = [await recordedValues("left"), await recordedValues("right")];
      assert.deepEqual(edges.map((values) => values.length), [1, 1], `the name's edges over the frames: ${JSON.stringify(edges)}`);
      await page.screenshot({ path: join(screenshotDir, `missing-logo-header-${language}.png`) });
    });
  }

  it("a logo from a host that allows reading it is fetched once by a page, for every place and the page icon", async () => {
    const path = "/logo.png?once";
    operator().branding.logoUrl = `${hosts.readable.url}${path}`;
    await page.goto(PAGE_URL);
    await signIn();
    await assertShowsPicture(".header-brand img.merchant-logo", operator().branding.logoUrl);
    await openDrawerItem(/^À propos de /);
    await assertShowsPicture(".about-modal img.about-logo", operator().branding.logoUrl);
    await page.locator(".about-modal .close-button").click();
    await openDrawerItem("Déconnexion");
    await assertShowsPicture(".login-box img.brand-logo", operator().branding.logoUrl);
    assert.equal(requestsFor(path).length, 1);
    await page.reload();
    await assertShowsPicture(".login-box img.brand-logo", operator().branding.logoUrl);
    assert.equal(requestsFor(path).length, 2);
  });

  it("an ordinary SVG logo from a host that allows reading it shows from the text the page read and checked", async () => {
    const logoUrl = `${hosts.readable.url}/logo.svg`;
    operator().branding.logoUrl = logoUrl;
    await page.goto(PAGE_URL);
    await signIn();
    const checked = `data:image/svg+xml;charset=utf-8;base64,${Buffer.from(LOGO_SVG).toString("base64")}`;
    await page.locator(`.header-brand img.merchant-logo[src="${checked}"]`).waitFor();
    assert.ok(near(await middleColour(".header-brand img.merchant-logo"), LOGO_COLOUR));
    assert.equal(await page.locator('link[rel="icon"]').getAttribute("href"), checked);
  });

  // The engines load an SVG only when its host says so, and a page cannot see what a host says
  // without reading: of such a host only a path that names a raster file is loaded.
  for (const name of ["logo.svg", "nested.svg", "logo"]) {
    it(`a host that does not allow reading /${name} gives the default logo, and the page keeps answering`, async () => {
      const logoUrl = `${hosts.unreadable.url}/${name}`;
      operator().branding.logoUrl = logoUrl;
      await page.goto(PAGE_URL);
      await signIn();
      await page.waitForFunction(picturesSettled, null, { timeout: 30000 });
      const shown = await page.evaluate(() => ({
        header: document.querySelector(".header-brand img").className,
        icon: document.querySelector('link[rel="icon"]').getAttribute("href"),
      }));
      assert.deepEqual(shown, { header: "header-logo", icon: "./logo-icon.png" });
    });
  }

  for (const file of ["photo.png", "photo.jpg"]) {
    for (const host of ["unreadable", "readable"]) {
      it(`phone photos (${PHOTO.width} x ${PHOTO.height}, ${file.slice(-3).toUpperCase()}) on a host that ${host === "readable" ? "allows" : "does not allow"} reading them show on every card with a driver and in the details`, async () => {
        for (const driver of stack.production.store.drivers.values()) driver.profilePictureUrl = `${hosts[host].url}/${file}?${driver._id}`;
        await page.goto(PAGE_URL);
        await signIn();
        await page.locator(".web-tabs button").nth(2).click();
        const withDriver = page.locator(".web-content .order-card:has(.status:is(.accepted, .ready_for_pickup, .picked_up))");
        await withDriver.first().waitFor();
        await page.locator(".web-content .order-card:has(.status.accepted)").first().click();
        await page.locator(".person-line").first().waitFor();
        await page.waitForFunction(picturesSettled, null, { timeout: 30000 });
        const avatars = await page.evaluate(drawnPictures, ".web-content .driver-avatar, .web-content .person-avatar");
        assert.deepEqual(
          avatars.map(({ className, box }) => [className, box]).sort(),
          [...Array(await withDriver.count()).fill(["driver-avatar", [30, 30]]), ["person-avatar", [30, 30]]].sort(),
          JSON.stringify(avatars),
        );
        for (const { natural } of avatars) {
          // Of a host that allows reading, the page's copy, as large as it is ever shown; else the photo itself.
          if (host === "readable") assert.ok(natural[0] * natural[1] <= SHOWN_PIXELS && Math.abs(natural[0] / natural[1] - 4 / 3) < 0.01, `${natural}`);
          else assert.deepEqual(natural, [PHOTO.width, PHOTO.height]);
        }
        assert.ok(near(await middleColour(".web-content .driver-avatar"), PHOTO_COLOUR));
        assert.ok(near(await middleColour(".web-content .person-avatar"), PHOTO_COLOUR));
      });
    }
  }

  it("20,000 x 20,000 PNGs as the logo and as the driver pictures are never shown, and the page keeps answering", async () => {
    // Both kinds of host: the page measures what it cannot read, and reads what it may.
    const bombs = [`${hosts.unreadable.url}/bomb.png?logo`];
    operator().branding.logoUrl = bombs[0];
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
    await page.waitForFunction(picturesSettled, null, { timeout: 30000 });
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

describe("costly driver pictures while a customer's order waits", () => {
  // What only a held page reaches: the alarm rings every 1.8 s, and a loaded machine holds a page
  // well under the 2 s the other picture tests' answers come within.
  const RING_GAP_MS = 1800 + 2000;

  after(async () => {
    await browser?.close();
    browser = undefined;
  });

  for (const [what, file] of [
    ["clip-path SVGs", "clip.svg"],
    ["phone photos as PNG", "photo.png"],
  ]) {
    it(`${what} as the pictures of six drivers on the list while a customer's order waits: the urgent alert comes and the alarm keeps its time`, async () => {
      stack.production.reset();
      ordersWithDriverPictures(stack.production.store, DEMO_ACCOUNTS.main.phone, 6, (index) => `${hosts.readable.url}/${file}?${index}`);
      await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
      await browser?.close();
      browser = await launchChromium({ viewport: { width: 1060, height: 760 }, args: ["--autoplay-policy=no-user-gesture-required"] });
      page = browser.context.pages()[0] ?? (await browser.context.newPage());
      await page.addInitScript(recordAlertTimes);
      await page.goto(PAGE_URL);
      await signIn();
      await page.locator(".web-tabs button").nth(2).click();
      await page.locator(".web-content .order-card:has(.status.accepted)").first().waitFor();
      const merchant = stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone);
      await page.evaluate(() => (window.__held = 0));
      const placed = Date.now();
      stack.production.store.insertOrder(merchant._id, { source: "public_page", status: "pending_merchant_acceptance" });
      await page.locator(".urgent-order-alert").waitFor({ timeout: ANSWER_LIMIT_MS });
      await page.waitForTimeout(10000);
      const { alertAt, tones, held } = await page.evaluate(() => ({ alertAt: window.__alertAt, tones: window.__tones, held: window.__held }));
      const rang = alarmRings(tones);
      const gaps = rang.slice(1).map((at, index) => at - rang[index]);
      console.log(`the alert ${alertAt - placed} ms after the order; the alarm rang ${rang.length} times, ${gaps.join(", ")} ms apart; the page's timer waited at most ${Math.round(held)} ms past its time meanwhile`);
      // A ring cannot start while something holds the page.
      assert.ok(rang.length >= 4 && gaps.every((gap) => gap < RING_GAP_MS), `rings ${gaps}`);
    });
  }
});

/** The header, the about dialog and the sign-in block with the operator's logo, in French and Arabic. */
async function picturesInBothLanguages(host) {
  const logoUrl = operator().branding.logoUrl;
  for (const language of ["fr", "ar"]) {
    await page.evaluate((value) => localStorage.setItem("drovika_merchant_desktop_language", value), language);
    await page.reload();
    await assertShowsPicture(".login-box img.brand-logo", logoUrl);
    await page.screenshot({ path: join(screenshotDir, `signin-${host}-${language}.png`) });
    await signIn();
    await assertShowsPicture(".header-brand img.merchant-logo", logoUrl);
    await page.screenshot({ path: join(screenshotDir, `header-${host}-${language}.png`) });
    await page.locator(".header-actions button").click();
    await page.locator(".side-drawer .drawer-item").nth(1).click();
    await assertShowsPicture(".about-modal img.about-logo", logoUrl);
    await page.screenshot({ path: join(screenshotDir, `about-${host}-${language}.png`) });
    await page.locator(".about-modal .close-button").click();
    await page.locator(".header-actions button").click();
    await page.locator(".side-drawer .danger-text").click();
    await page.locator(".login-box").waitFor();
  }
}
