// The language switch sets the document's language and direction, and the style
// sheet mirrors the side-dependent placements (measured boxes in real chromium).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchChromium, serveDirectory } from "./chromium.mjs";
import { buildPage } from "./pages.mjs";

const WIDTH = 800;
const HEIGHT = 600;
let page;
let browser;
let server;
let built;

before(async () => {
  built = await buildPage("web/test/fixtures/core");
  server = await serveDirectory(built.outDir);
  browser = await launchChromium({ viewport: { width: WIDTH, height: HEIGHT } });
  page = await browser.context.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForSelector("#drawer");
});

after(async () => {
  await browser?.close();
  await server?.close();
  await built?.remove();
});

function box(selector) {
  return page.locator(selector).evaluate((element) => {
    const { left, right, top, bottom, width } = element.getBoundingClientRect();
    return { left, right, top, bottom, width };
  });
}

function style(selector, property) {
  return page.locator(selector).evaluate((element, name) => getComputedStyle(element)[name], property);
}

// Where the drawer stands when the slide-in that `action` starts begins (null: none began). The
// slide lasts 0.18 s, which a loaded machine may spend between two round trips: the page's
// animation clock is held meanwhile, so that the slide is still there to be read.
async function drawerAtSlideStartAfter(action) {
  const devtools = await browser.context.newCDPSession(page);
  await devtools.send("Animation.setPlaybackRate", { playbackRate: 0 });
  try {
    await action();
    return await page.evaluate(() => {
      const drawer = document.querySelector("#drawer");
      const [slide] = drawer.getAnimations();
      if (!slide) return null;
      slide.pause();
      slide.currentTime = 0;
      const { left, right } = drawer.getBoundingClientRect();
      slide.finish();
      return { left, right };
    });
  } finally {
    await devtools.send("Animation.setPlaybackRate", { playbackRate: 1 });
    await devtools.detach();
  }
}

function settle() {
  return page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a.effect.getTiming().iterations !== Infinity).map((a) => a.finished)));
}

function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) <= 1, `${what}: ${actual} is not ${expected}`);
}

async function measure() {
  await settle();
  return {
    lang: await page.evaluate(() => document.documentElement.lang),
    dir: await page.evaluate(() => document.documentElement.dir),
    drawer: await box("#drawer"),
    loginBox: await box("#login-box"),
    menuButton: await box("#menu-button"),
    update: await box("#update"),
    trigger: await box("#trigger"),
    menu: await box("#menu"),
    drag: await box("#drag"),
    close: await box("#close"),
    step: await box("#step"),
    dot: await box("#dot"),
    grip: await box("#grip"),
    title: await page.locator("#title").textContent(),
    language: await page.locator("#language").textContent(),
  };
}

test("French lays the panel out left to right", async () => {
  const m = await measure();
  assert.equal(m.lang, "fr");
  assert.equal(m.dir, "ltr");
  assert.equal(m.title, "Nouvelle livraison");
  assert.equal(m.language, "العربية");
  near(m.drawer.right, WIDTH, "drawer stands on the right");
  near(m.drawer.width, 312, "drawer width");
  near(m.menuButton.right, m.loginBox.right - 14, "menu button 14 px from the right");
  near(m.menuButton.top, m.loginBox.top + 14, "menu button 14 px from the top");
  near(m.update.left, 16, "update banner on the left");
  near(m.update.top, 16, "update banner 16 px from the top");
  near(m.menu.right, m.trigger.right, "menu aligned on the trigger's right edge");
  near(m.menu.top, m.trigger.bottom + 8, "menu 8 px below its trigger");
  assert.ok(m.drag.left < m.close.left, "drag button before the close button");
  near(m.dot.left, m.step.left, "timeline dot on the left");
  near(m.grip.right, WIDTH, "grip at the right edge");
  near(m.grip.bottom, HEIGHT, "grip at the bottom edge");
  assert.equal(await style("#phone", "textAlign"), "left");
  assert.equal(await style("#new-password", "textAlign"), "start");
});

test("the drawer slides in from outside on the right under ltr", async () => {
  const start = await drawerAtSlideStartAfter(() =>
    page.evaluate(() => {
      const drawer = document.querySelector("#drawer");
      drawer.style.animation = "none";
      void drawer.offsetWidth;
      drawer.style.animation = "";
    }),
  );
  assert.ok(start, "the drawer has a slide-in animation");
  near(start.left, WIDTH, "drawer starts just outside the right edge");
});

test("switching to Arabic sets lang and dir and mirrors the panel", async () => {
  const start = await drawerAtSlideStartAfter(async () => {
    await page.click("#language");
    await page.waitForFunction(() => document.documentElement.dir === "rtl");
  });
  assert.ok(start, "the drawer slides in again from its new side");
  near(start.right, 0, "drawer starts just outside the left edge");

  const m = await measure();
  assert.equal(m.lang, "ar");
  assert.equal(m.title, "توصيل جديد");
  assert.equal(m.language, "Français");
  near(m.drawer.left, 0, "drawer stands on the left");
  near(m.drawer.width, 312, "drawer width");
  near(m.menuButton.left, m.loginBox.left + 14, "menu button 14 px from the left");
  near(m.update.right, WIDTH - 16, "update banner on the right");
  near(m.menu.left, m.trigger.left, "menu aligned on the trigger's left edge");
  assert.ok(m.drag.left > m.close.left, "the bar's items run right to left");
  near(m.dot.right, m.step.right, "timeline dot on the right");
  near(m.grip.right, WIDTH, "grip stays at the right edge");
  near(m.grip.bottom, HEIGHT, "grip stays at the bottom edge");
  assert.equal(await style("#phone", "textAlign"), "left");
  assert.equal(await style("#phone", "direction"), "ltr");
  assert.equal(await style("#new-password", "textAlign"), "right");
  assert.equal(await page.evaluate(() => localStorage.getItem("drovika_merchant_desktop_language")), "ar");
});

test("a reload keeps Arabic; switching back restores left to right", async () => {
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dir === "rtl");
  assert.equal(await page.locator("#title").textContent(), "توصيل جديد");
  await page.click("#language");
  await page.waitForFunction(() => document.documentElement.dir === "ltr");
  const m = await measure();
  assert.equal(m.lang, "fr");
  near(m.drawer.right, WIDTH, "drawer back on the right");
  near(m.update.left, 16, "update banner back on the left");
});

test("the staging banner lets clicks through to what lies beneath", async () => {
  const banner = await box("#staging");
  const hit = await page.evaluate(
    ({ x, y }) => {
      const target = document.elementFromPoint(x, y);
      return { onBanner: Boolean(target?.closest("#staging")), className: target?.className ?? "" };
    },
    { x: banner.left + 20, y: banner.top + 10 },
  );
  assert.equal(hit.onBanner, false, "the pointer reaches what lies beneath the banner");
  assert.equal(hit.className, "drawer-backdrop", "here the open drawer's backdrop lies beneath");
  assert.equal(await style("#staging", "zIndex"), "100");
});

test("a brand colour replaces the primary colour but not the fixed tints", async () => {
  const before = {
    badge: await style("#badge", "backgroundColor"),
    spinner: await style("#spinner", "borderTopColor"),
  };
  await page.evaluate(() => document.documentElement.style.setProperty("--primary", "#123456"));
  assert.equal(await style("#spinner", "borderTopColor"), "rgb(18, 52, 86)");
  assert.match(await style("#primary", "backgroundImage"), /rgb\(18, 52, 86\).*rgb\(5, 150, 105\)/);
  assert.equal(await style("#badge", "backgroundColor"), before.badge);
  await page.focus("#left-field");
  assert.equal(await style("#left-field", "borderTopColor"), "rgba(34, 197, 94, 0.8)");
  await page.evaluate(() => document.documentElement.style.removeProperty("--primary"));
  assert.equal(await style("#spinner", "borderTopColor"), before.spinner);
});

test("the one breakpoint collapses the grids at 720 px and not at 721 px", async () => {
  const columns = () => page.locator("#field-grid").evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(" ").length);
  await page.setViewportSize({ width: 721, height: HEIGHT });
  assert.equal(await columns(), 2);
  await page.setViewportSize({ width: 720, height: HEIGHT });
  assert.equal(await columns(), 1);
  await page.setViewportSize({ width: WIDTH, height: HEIGHT });
  assert.equal(await columns(), 2);
});
