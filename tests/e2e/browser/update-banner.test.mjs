// The update banner over the signed-in home of the main window, in Chromium on the built pages,
// with a stand-in of the shell's page interface whose updater the test drives step by step (the
// real shell passes through most of these states too fast to look at). Every state in French
// and Arabic: pictures in build/screenshots/update-banner/, and the failed banner, which stays
// until the next start, never covers the header.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";

const distDir = join(REPO_ROOT, "dist");
const screenshotDir = join(REPO_ROOT, "build", "screenshots", "update-banner");
const PAGE_URL = "http://127.0.0.1:47812/index.html?window=main";
const LANGUAGE_KEY = "drovika_merchant_desktop_language";

// Before any page script: the shell's page interface, with an updater whose check, download
// events and install the test hands out through `window.__update`; the restart never returns.
function standInShellWithUpdater() {
  const handlers = new Map();
  const controls = {};
  const check = new Promise((resolve, reject) => Object.assign(controls, { answerCheck: resolve, failCheck: reject }));
  const install = new Promise((resolve) => Object.assign(controls, { finishInstall: () => resolve(null) }));
  window.__update = {
    ...controls,
    failCheck: (message) => controls.failCheck(new Error(message)),
    emit: (payload) => (handlers.get("update-download-progress") ?? new Set()).forEach((handler) => handler(payload)),
  };
  window.__drovikaShell = {
    label: "main",
    invoke: async (cmd) => {
      if (cmd === "plugin:updater|check") return check;
      if (cmd === "plugin:updater|download_and_install") return install;
      if (cmd === "plugin:process|restart") return new Promise(() => {});
      return cmd === "plugin:notification|is_permission_granted" ? true : null;
    },
    listen: async (event, handler) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      return async () => handlers.get(event).delete(handler);
    },
  };
}

let stack;
let browser;
let page;

before(async () => {
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ distDir, simulate: false, log: () => {} });
  // A waiting public order would bring the urgent alert forward.
  await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
  browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  await browser.context.addInitScript(standInShellWithUpdater);
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

const banner = () => page.evaluate(() => {
  const element = document.querySelector(".update-status");
  return element && { text: element.textContent, failed: element.classList.contains("failed") };
});

/** The banner's box and the home header's, in the page's pixels. */
const boxes = () => page.evaluate(() => {
  const box = (selector) => {
    const rect = document.querySelector(selector)?.getBoundingClientRect();
    return rect && { top: rect.top, bottom: rect.bottom, left: rect.left, right: rect.right };
  };
  return { banner: box(".update-status"), header: box(".app-header"), brand: box(".header-brand") };
});

async function showsText(text) {
  await page.waitForFunction((expected) => document.querySelector(".update-status")?.textContent === expected, text);
}

async function picture(language, state) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.screenshot({ path: join(screenshotDir, `${language}-${state}.png`) });
}

/** A new start of the main window's page in `language`, signed in (from the stored session). */
async function startHome(language) {
  await page.goto(PAGE_URL);
  await page.evaluate(([key, value]) => (value ? localStorage.setItem(key, value) : localStorage.removeItem(key)), [LANGUAGE_KEY, language === "ar" ? "ar" : null]);
  await page.goto(PAGE_URL);
  if (!(await page.locator(".app-header").count())) {
    await page.locator("input").nth(0).fill(DEMO_ACCOUNTS.main.phone);
    await page.locator("input[type=password]").fill(DEMO_ACCOUNTS.main.password);
    await page.locator("form button[type=submit]").click();
  }
  await page.locator(".app-header").waitFor();
}

const TEXTS = {
  fr: {
    checking: "Recherche de mise à jour...",
    available: "Nouvelle version 0.3.0 disponible.",
    downloading: "Téléchargement de la mise à jour 0.3.058%",
    installing: "Installation de la mise à jour...",
    installed: "Mise à jour installée. Redémarrage...",
    failed: "Mise à jour impossible pour le moment.",
  },
  ar: {
    checking: "جاري البحث عن تحديث...",
    available: "يتوفر إصدار جديد 0.3.0.",
    downloading: "جاري تحميل التحديث 0.3.058%",
    installing: "جاري تثبيت التحديث...",
    installed: "تم تثبيت التحديث. جاري إعادة التشغيل...",
    failed: "تعذر التحديث حاليا.",
  },
};

for (const language of ["fr", "ar"]) {
  describe(`the update banner on the home (${language})`, () => {
    it("walks through checking, available, downloading (23 of 40 bytes: 58 %), installing and installed", async () => {
      const texts = TEXTS[language];
      await startHome(language);
      await showsText(texts.checking);
      await picture(language, "1-checking");
      await page.evaluate(() => window.__update.answerCheck({ version: "0.3.0", currentVersion: "0.2.1" }));
      await showsText(texts.available);
      await picture(language, "2-available");
      await page.evaluate(() => {
        window.__update.emit({ event: "Started", data: { contentLength: 40 } });
        window.__update.emit({ event: "Progress", data: { chunkLength: 23 } });
      });
      await showsText(texts.downloading);
      await picture(language, "3-downloading");
      await page.evaluate(() => window.__update.emit({ event: "Finished" }));
      await showsText(texts.installing);
      await picture(language, "4-installing");
      await page.evaluate(() => window.__update.finishInstall());
      await showsText(texts.installed);
      await picture(language, "5-installed");
    });

    it("the failed banner keeps clear of the header's logo and greeting", async () => {
      await startHome(language);
      await page.evaluate(() => window.__update.failCheck("cannot fetch the update feed"));
      await showsText(TEXTS[language].failed);
      assert.deepEqual(await banner(), { text: TEXTS[language].failed, failed: true });
      const { banner: box, header } = await boxes();
      assert.ok(box.bottom <= header.top, `banner ${JSON.stringify(box)} over header ${JSON.stringify(header)}`);
      // It stands on the start side: the left in French, the right in Arabic.
      if (language === "ar") assert.ok(box.right >= 1060 - 16 - 1 && box.right <= 1060 - 16 + 1, JSON.stringify(box));
      else assert.ok(Math.abs(box.left - 16) <= 1, JSON.stringify(box));
      await picture(language, "6-failed");
    });
  });
}
