// The about dialog in a real Chromium against the stand-in back end: the seven-tap unlock and
// the environment switch with its reload, on the built pages (dist/).
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";

const distDir = join(REPO_ROOT, "dist");
const screenshotDir = join(REPO_ROOT, "build", "screenshots");
const PAGE_URL = "http://127.0.0.1:47812/index.html";
const FIRST_OPENED = "drovika_merchant_desktop_first_opened_at";

let stack;
let browser;
let page;
let dialogs;
let answerConfirm;

async function openSignedIn() {
  await page.goto(PAGE_URL);
  await page.getByLabel("Numéro de téléphone").fill(DEMO_ACCOUNTS.main.phone);
  await page.getByLabel("Mot de passe").fill(DEMO_ACCOUNTS.main.password);
  await page.getByRole("button", { name: "Connexion", exact: true }).click();
  await page.locator(".web-shell").waitFor();
}

async function openAbout() {
  await page.locator(".header-actions button").click();
  await page.locator(".side-drawer").getByRole("button", { name: /^À propos de / }).click();
  await page.locator(".about-modal").waitFor();
}

async function closeAbout() {
  await page.locator(".about-modal .close-button").click();
  await page.locator(".about-modal").waitFor({ state: "detached" });
}

async function tap(times) {
  for (let i = 0; i < times; i += 1) await page.locator(".tap-line").click();
}

const storedKeys = () => page.evaluate(() => Object.keys(localStorage).sort());
const devPanel = () => page.getByText("Utiliser le backend staging");
const logoutRequests = (backend) => backend.recorder.requests.filter((r) => r.method === "POST" && r.path === "/api/auth/logout");

before(async () => {
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ distDir, simulate: false, log: () => {} });
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

describe("about dialog in a browser", () => {
  beforeEach(async () => {
    stack.production.reset();
    stack.staging.reset();
    // A waiting public order would cover the page with its urgent alert.
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    await browser?.close();
    browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
    page = browser.context.pages()[0] ?? (await browser.context.newPage());
    dialogs = [];
    answerConfirm = true;
    page.on("dialog", (dialog) => {
      dialogs.push(`${dialog.type()}: ${dialog.message()}`);
      void (dialog.type() === "confirm" && !answerConfirm ? dialog.dismiss() : dialog.accept());
    });
    await openSignedIn();
  });

  it("six taps, a reopening and one tap unlock nothing; seven taps unlock and the panel stays", async () => {
    await openAbout();
    await tap(6);
    await closeAbout();
    await openAbout();
    await tap(1);
    assert.deepEqual(dialogs, ["alert: encore 3 appuis", "alert: encore 2 appuis", "alert: encore 1 appuis"]);
    assert.equal(await devPanel().count(), 0);
    await closeAbout();
    await openAbout();
    await tap(7);
    assert.equal(dialogs.at(-1), "alert: Options développeur activées");
    await devPanel().waitFor();
    await closeAbout();
    await openAbout();
    assert.equal(await devPanel().count(), 1);
    await page.screenshot({ path: join(screenshotDir, "browser-about-developer-fr.png") });
  });

  it("switching to staging signs out, keeps exactly the kept keys and reloads French on staging", async () => {
    await page.evaluate(() => {
      localStorage.setItem("drovika_merchant_desktop_language", "ar");
      localStorage.setItem("drovika_merchant_desktop_floating_layout", JSON.stringify({ create: { preset: "top" } }));
      localStorage.setItem("drovika_merchant_desktop_select_order", JSON.stringify({ orderId: "o1", updatedAt: 1 }));
      localStorage.setItem("drovika_notification_status:o1", "1");
      // Still in force when the page starts again: the start removes only expired throttle entries.
      localStorage.setItem("drovika_order_alert_o1", String(Date.now() + 60_000));
      localStorage.setItem("drovika_pending_order:http://127.0.0.1:47810/api:u1:/orders", "{}");
      localStorage.setItem("drovika_client_error_queue", "[]");
    });
    const firstOpened = await page.evaluate((key) => localStorage.getItem(key), FIRST_OPENED);
    assert.ok(firstOpened);
    await openAbout();
    await tap(7);
    const reloaded = page.waitForEvent("load");
    await page.locator(".switch-line input").click(); // not check(): the switch reloads the page, so the box is gone before it reads as checked
    await reloaded;
    assert.equal(dialogs.filter((d) => d.startsWith("confirm:")).length, 1);
    assert.match(dialogs.find((d) => d.startsWith("confirm:")), /Changer d'environnement va vous déconnecter/);
    assert.equal(logoutRequests(stack.production).length, 1);
    await page.getByRole("button", { name: "Connexion", exact: true }).waitFor();
    assert.deepEqual(await storedKeys(), [
      "drovika_client_error_queue",
      "drovika_merchant_desktop_dev_options_enabled",
      "drovika_merchant_desktop_environment",
      FIRST_OPENED,
      "drovika_operator_brand",
      "drovika_order_alert_o1",
      "drovika_pending_order:http://127.0.0.1:47810/api:u1:/orders",
    ]);
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), FIRST_OPENED), firstOpened);
    assert.equal(await page.evaluate(() => localStorage.getItem("drovika_merchant_desktop_environment")), "staging");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "fr");
    assert.equal(await page.locator(".staging-banner").textContent(), "ENVIRONNEMENT STAGING");
    // The sign-in screen's drawer opens the dialog with the developer panel already on.
    await page.locator("button.language-switch").click();
    await page.locator(".side-drawer").getByRole("button", { name: /^À propos de / }).click();
    await devPanel().waitFor();
    assert.equal(await page.locator(".switch-line input").isChecked(), true);
    await page.screenshot({ path: join(screenshotDir, "browser-about-staging-fr.png") });
  });

  it("declining the switch sends nothing and removes nothing", async () => {
    answerConfirm = false;
    await openAbout();
    await tap(7);
    const before = await storedKeys();
    stack.production.recorder.clear();
    await page.locator(".switch-line input").click();
    assert.equal(dialogs.filter((d) => d.startsWith("confirm:")).length, 1);
    assert.equal(await page.locator(".switch-line input").isChecked(), false);
    const after = await storedKeys();
    assert.deepEqual(before.filter((key) => !after.includes(key)), []);
    assert.deepEqual(logoutRequests(stack.production), []);
    assert.equal(await page.locator(".web-shell").count(), 1);
  });
});
