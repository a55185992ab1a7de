// The merchant's daily screens (built dist/, a stand-in of the shell's page interface) in Chromium
// against the stand-in, at the shell windows' sizes, in French and in Arabic: values with Latin
// units read in their own order, the new-delivery keypad shows whole above the footer, no button
// lies under the resize grip, the home's header hides what scrolls beneath it, the support
// number stands on its own line, and icons keep their size.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DEMO_ACCOUNTS } from "../../../tools/dev-backend/index.mjs";
import { coveredByGrip, valueReadsForward } from "../layout.mjs";
import { signInScript } from "../shell/pages.mjs";
import { refusePublicOrders, standInControl } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT, startStandInOnBuiltPages } from "./pages.mjs";
import { standInShell } from "./shellpages.mjs";

const PAGES = "http://127.0.0.1:47812";
const LANGUAGE_KEY = "drovika_merchant_desktop_language";
const SHOTS = join(REPO_ROOT, "build", "test", "screenshots", "screens");
const LANGUAGES = ["fr", "ar"];
// The shell's windows: main, create, active and details.
const SIZES = { main: [1060, 760], create: [560, 760], active: [460, 660], details: [460, 660] };

let stack;
let browser;

before(async () => {
  stack = await startStandInOnBuiltPages();
  browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  await browser.context.addInitScript(standInShell);
  mkdirSync(SHOTS, { recursive: true });
  const main = await openWindow("main", "fr");
  await main.waitForSelector("main.login input.credential-input");
  await main.evaluate(`(async () => { ${signInScript(DEMO_ACCOUNTS.main)} })()`);
  await main.waitForSelector("main.main .action-grid");
  await main.close();
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

async function openWindow(view, language, query = "") {
  const page = await browser.context.newPage();
  const [width, height] = SIZES[view];
  await page.setViewportSize({ width, height });
  await page.goto(`${PAGES}/index.html?window=${view}${query}`);
  await page.evaluate(([key, value]) => localStorage.setItem(key, value), [LANGUAGE_KEY, language]);
  await page.reload();
  return page;
}

async function assertReadsForward(page, selector, pattern, what) {
  const seen = await page.evaluate(valueReadsForward(selector, pattern));
  assert.ok(seen.found && seen.readsForward, `${what}: ${JSON.stringify(seen)}`);
}

const shot = (page, name, language) => page.screenshot({ path: join(SHOTS, `${name}-${language}.png`) });

for (const language of LANGUAGES) {
  test(`${language}: the new-delivery panel shows its whole keypad above the footer, clear of the grip`, async () => {
    const page = await openWindow("create", language);
    await page.waitForSelector(".create-flow");
    await page.locator('[data-section="area"] button').nth(2).click();
    await page.waitForSelector(".fee strong");
    await page.locator('[data-section="preparation"] button').nth(3).click();
    await page.locator("input.phone-input").click();
    await page.waitForSelector(".inline-phone-keypad");
    // Every key between the panel's bar and its sticky footer, once the scroll has settled.
    await page.waitForFunction(
      () => {
        const bar = document.querySelector(".panel-bar").getBoundingClientRect();
        const footer = document.querySelector(".sticky-actions").getBoundingClientRect();
        const keys = [...document.querySelectorAll(".inline-keypad-grid button")].map((key) => key.getBoundingClientRect());
        return keys.length === 12 && keys.every((key) => key.top >= bar.bottom && key.bottom <= footer.top);
      },
    );
    assert.deepEqual(await page.evaluate(coveredByGrip(".create-flow button")), []);
    await assertReadsForward(page, ".fee strong", "\\d[\\d.]* TND", "fee");
    await assertReadsForward(page, ".fee span", "~[\\d.]+ km", "distance");
    await assertReadsForward(page, '[data-section="preparation"]', "\\d+ min", "preparation chip");
    await shot(page, "create-keypad", language);
    await page.close();
  });

  test(`${language}: the home's header hides the scrolled cards; the support number stands on its own line`, async () => {
    const page = await openWindow("main", language);
    await page.waitForSelector(".support-call");
    await page.waitForSelector(".favorite-driver");
    await page.evaluate(() => document.querySelector("main.main").scrollTo(0, 380));
    const header = await page.evaluate(() => {
      const element = document.querySelector(".app-header");
      return { top: element.getBoundingClientRect().top, ground: getComputedStyle(element).backgroundColor };
    });
    assert.equal(header.top, 0);
    assert.match(header.ground, /^rgb\(\d+, \d+, \d+\)$/, "an opaque ground");
    await shot(page, "home-scrolled", language);

    const support = await page.evaluate(() => {
      const label = document.querySelector(".support-call strong").getBoundingClientRect();
      const number = document.querySelector(".support-call small").getBoundingClientRect();
      return { label: label.bottom, number: number.top };
    });
    assert.ok(support.number >= support.label - 1, `the number below its label: ${JSON.stringify(support)}`);
    await assertReadsForward(page, ".support-call small", "\\+?\\d+", "support number");

    // The favourite's name and phone start on the same side, the reading side.
    const row = await page.evaluate(() => {
      const [name, phone] = document.querySelectorAll(".favorite-driver > div > *");
      const range = document.createRange();
      const extent = (element) => {
        range.selectNodeContents(element);
        const { left, right } = range.getBoundingClientRect();
        return { left, right };
      };
      return { name: extent(name), phone: extent(phone) };
    });
    const side = language === "ar" ? "right" : "left";
    assert.ok(Math.abs(row.name[side] - row.phone[side]) <= 2, `name and phone on the ${side}: ${JSON.stringify(row)}`);
    await assertReadsForward(page, ".favorite-driver", "\\d{8}", "favourite's phone");
    await page.evaluate(() => document.querySelector("main.main").scrollTo(0, 1e6));
    await shot(page, "home-support", language);
    await page.close();
  });

  test(`${language}: a details window's tracking actions keep whole icons and texts; its numbers read forward`, async () => {
    const page = await openWindow("main", language);
    await page.waitForSelector(".embedded .order-card .tracking-icon-button");
    const orderId = await page.evaluate(async () => {
      const { token } = JSON.parse(localStorage.getItem("drovika_merchant_desktop_auth"));
      const reply = await fetch("http://127.0.0.1:47810/api/orders/merchant?active=true&limit=50", {
        headers: { authorization: `Bearer ${token}`, "x-drovika-platform": "windows", "x-drovika-contract": "20260919" },
      });
      return (await reply.json()).data.find((order) => order.publicTrackingToken && typeof order.driverId === "object")._id;
    });
    await page.close();
    const details = await openWindow("details", language, `&orderId=${orderId}`);
    await details.waitForSelector(".tracking-actions");
    const actions = await details.evaluate(() =>
      [...document.querySelectorAll(".tracking-actions > *")].map((action) => {
        const icon = action.querySelector("svg").getBoundingClientRect();
        return { text: action.textContent.trim(), icon: [icon.width, icon.height], overflows: action.scrollWidth > action.clientWidth };
      }),
    );
    for (const action of actions) {
      assert.deepEqual(action.icon, [16, 16], `${action.text}: ${JSON.stringify(action)}`);
      assert.equal(action.overflows, false, `${action.text} fits its button`);
    }
    await assertReadsForward(details, ".metric.featured", "\\d[\\d.]* TND", "fee metric");
    await assertReadsForward(details, ".metric-grid", "~[\\d.]+ km", "distance metric");
    await assertReadsForward(details, ".reference-chip", "[A-Z]+-\\d+", "reference");
    await assertReadsForward(details, ".timeline", "\\d+m \\d+s", "a step's duration");
    await details.locator(".tracking-panel").scrollIntoViewIfNeeded();
    await shot(details, "details-tracking", language);
    await details.close();
  });

  test(`${language}: the urgent alert's numbers read forward; the list's end is clear of the grip`, async () => {
    const page = await openWindow("active", language);
    await page.waitForSelector(".urgent-order-alert");
    const lines = ".urgent-lines .info:nth-child(4) strong";
    await assertReadsForward(page, lines, "\\d[\\d.]* TND", "summary total");
    await assertReadsForward(page, ".urgent-lines .info:nth-child(1) strong", "[A-Z]+-\\d+", "reference");
    await assertReadsForward(page, ".urgent-lines .info:nth-child(2) strong", "\\d[\\d ]+\\d", "customer phone");
    await shot(page, "urgent-alert", language);

    // Without the alert, the list's end; then the public orders wait again for the next test.
    const { data } = await standInControl(`/orders?merchant=${DEMO_ACCOUNTS.main.phone}`, undefined, stack.production.url);
    const waiting = data.filter((order) => order.source === "public_page" && order.status === "pending_merchant_acceptance");
    assert.ok(waiting.length > 0);
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    await page.reload();
    await page.waitForSelector(".order-card");
    await page.evaluate(() => document.querySelector(".panel-body").scrollTo(0, 1e6));
    assert.deepEqual(await page.evaluate(coveredByGrip(".order-card button")), []);
    await shot(page, "active-end", language);
    await page.close();
    for (const order of waiting) {
      await standInControl(`/orders/${order._id}/status`, { status: "pending_merchant_acceptance" }, stack.production.url);
    }
  });

  test(`${language}: the about dialog's version reads forward`, async () => {
    const page = await openWindow("main", language);
    await page.locator(".header-actions button").click();
    await page.locator(".drawer-item").nth(1).click();
    await page.waitForSelector(".about-modal .tap-line");
    await assertReadsForward(page, ".about-modal .tap-line strong", "[\\d.]+ \\(\\d+\\)", "version");
    await page.close();
  });
}
