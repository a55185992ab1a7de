// The launcher strip's page (built dist/, a stand-in of the shell's page interface) in Chromium
// against the stand-in: no badge without a session whatever an earlier session stored, not even
// for a frame; signed in, the badge is whole and reads "99+" in both directions.
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { badgeInView } from "../layout.mjs";
import { signInScript } from "../shell/pages.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";
import { standInShell } from "./shellpages.mjs";

const PAGES = "http://127.0.0.1:47812";
const ACTIVE_COUNT_KEY = "drovika_merchant_desktop_active_count";
const LANGUAGE_KEY = "drovika_merchant_desktop_language";
const SHOTS = join(REPO_ROOT, "build", "test", "screenshots", "launcher-badge");

let stack;
let browser;

// Before any page script: every badge the page ever draws is noted, however briefly it stays.
function recordBadges() {
  window.__badges = [];
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of [...change.addedNodes, ...change.removedNodes]) {
        if (node instanceof Element && (node.matches(".bubble-badge") || node.querySelector(".bubble-badge"))) {
          window.__badges.push(node.textContent);
        }
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

before(async () => {
  const distDir = join(REPO_ROOT, "dist");
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  stack = await startDevStack({ distDir, simulate: false, log: () => {} });
  await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
  mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

async function freshBrowser() {
  await browser?.close();
  browser = await launchChromium({ viewport: { width: 132, height: 300 } });
  await browser.context.addInitScript(standInShell);
  await browser.context.addInitScript(recordBadges);
}

async function openLauncher() {
  const page = await browser.context.newPage();
  await page.goto(`${PAGES}/index.html?window=launcher`);
  await page.waitForSelector(".launcher .bubble-mid");
  return page;
}

test("signed out, a count that an earlier session stored draws no badge, not even for a frame", async () => {
  await freshBrowser();
  const main = await browser.context.newPage();
  await main.goto(`${PAGES}/index.html?window=main`);
  await main.evaluate((key) => localStorage.setItem(key, JSON.stringify({ count: 10, updatedAt: Date.now() })), ACTIVE_COUNT_KEY);
  const launcher = await openLauncher();
  // Long enough for a refresh, a poll answer or a storage event to draw one.
  await launcher.waitForTimeout(1500);
  assert.deepEqual(await launcher.evaluate(() => window.__badges), []);
  assert.equal(await launcher.$(".bubble-badge"), null);
});

test("signed in, the badge is whole and reads 99+ from left to right, in French and in Arabic", async () => {
  await freshBrowser();
  const main = await browser.context.newPage();
  await main.goto(`${PAGES}/index.html?window=main`);
  await main.waitForSelector("main.login input.credential-input");
  await main.evaluate(`(async () => { ${signInScript(DEMO_ACCOUNTS.main)} })()`);
  await main.waitForSelector("main.main .action-grid");
  for (const [language, dir] of [["fr", "ltr"], ["ar", "rtl"]]) {
    await main.evaluate(([key, value]) => localStorage.setItem(key, value), [LANGUAGE_KEY, language]);
    const launcher = await openLauncher();
    assert.equal(await launcher.getAttribute("html", "dir"), dir);
    for (const [count, text] of [[7, "7"], [142, "99+"]]) {
      await main.evaluate(([key, n]) => localStorage.setItem(key, JSON.stringify({ count: n, updatedAt: Date.now() })), [ACTIVE_COUNT_KEY, count]);
      await launcher.waitForFunction((t) => document.querySelector(".bubble-badge")?.textContent === t, text);
      const seen = await launcher.evaluate(badgeInView);
      assert.ok(seen.whole, `${language}, ${text}: ${JSON.stringify(seen)}`);
    }
    await launcher.screenshot({ path: join(SHOTS, `launcher-99-${language}.png`) });
    await launcher.close();
  }
});
