// Sign-in in a real Chromium against the stand-in back end, on the built pages (dist/).
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";

const distDir = join(REPO_ROOT, "dist");
const screenshotDir = join(REPO_ROOT, "build", "screenshots");
// The test build's page origin: the back ends admit it and its addresses are baked into dist/.
const PAGE_URL = "http://127.0.0.1:47812/index.html";

let stack;
let browser;
let context;

async function newProfile() {
  await browser?.close();
  browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  context = browser.context;
}

async function openPage(url = PAGE_URL) {
  const page = context.pages()[0] && context.pages()[0].url() === "about:blank" ? context.pages()[0] : await context.newPage();
  await page.goto(url);
  return page;
}

async function signIn(page, { phone, password }) {
  await page.getByLabel("Numéro de téléphone").fill(phone);
  await page.getByLabel("Mot de passe").fill(password);
  await page.getByRole("button", { name: "Connexion", exact: true }).click();
}

before(async () => {
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  const scripts = readdirSync(join(distDir, "assets")).filter((name) => name.endsWith(".js"));
  const baked = scripts.some((name) => readFileSync(join(distDir, "assets", name), "utf8").includes("http://127.0.0.1:47810"));
  assert.ok(baked, "dist/ must be built with the test addresses (source scripts/test-env.sh first)");
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ distDir, simulate: false, log: () => {} });
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

describe("sign-in in a browser", () => {
  beforeEach(async () => {
    stack.production.reset();
    stack.staging.reset();
    // A waiting public order would cover the home with its urgent alert.
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    await newProfile();
  });

  it("a new profile opens the sign-in screen in French", async () => {
    const page = await openPage();
    await page.getByRole("heading", { name: "Espace commerçant" }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "fr");
    assert.equal(await page.evaluate(() => document.documentElement.dir), "ltr");
    assert.equal(await page.getByRole("button", { name: "Connexion", exact: true }).isDisabled(), true);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("dir")), "ltr");
    assert.equal(await page.locator(".staging-banner").count(), 0);
    await page.screenshot({ path: join(screenshotDir, "browser-signin-fr.png") });
  });

  it("a wrong password shows the back end's message", async () => {
    const page = await openPage();
    await signIn(page, { phone: DEMO_ACCOUNTS.main.phone, password: "wrong-password" });
    const error = page.locator(".form .error");
    await error.waitFor();
    assert.equal(await error.textContent(), "Numéro de téléphone ou mot de passe incorrect");
    assert.equal(await page.getByLabel("Mot de passe").inputValue(), "wrong-password");
  });

  it("an unreachable back end shows the HTTP client's text", async () => {
    const page = await openPage();
    await stack.production.close();
    try {
      await signIn(page, DEMO_ACCOUNTS.main);
      const error = page.locator(".form .error");
      await error.waitFor();
      assert.equal(await error.textContent(), "Network Error");
    } finally {
      stack = await restartStack();
    }
  });

  it("signing in opens the home and brands the page; the session reaches a second page without a reload", async () => {
    const first = await openPage();
    const second = await openPage();
    await second.evaluate(() => {
      window.__notReloaded = true;
    });
    await first.bringToFront();
    await signIn(first, { phone: `  ${DEMO_ACCOUNTS.main.phone} `, password: DEMO_ACCOUNTS.main.password });
    await first.locator(".web-shell .web-tabs").waitFor();
    assert.equal(await first.title(), "Sahel Express");
    const primary = await first.evaluate(() => document.documentElement.style.getPropertyValue("--primary"));
    assert.match(primary, /^#0e7490$/i);
    await second.locator(".web-shell .web-tabs").waitFor();
    assert.equal(await second.evaluate(() => window.__notReloaded), true);
    // Signing out in the second page signs the first out too.
    await second.locator(".header-actions button").click();
    await second.getByRole("button", { name: "Déconnexion" }).click();
    await first.getByLabel("Numéro de téléphone").waitFor();
    // The operator's look stays for the next sign-in.
    assert.equal(await first.getByRole("heading", { level: 1 }).textContent(), "Sahel Express");
  });

  it("a forced password change blocks the home until it is done", async () => {
    const page = await openPage();
    await signIn(page, DEMO_ACCOUNTS.mustChangePassword);
    const newPassword = page.getByPlaceholder("Nouveau mot de passe");
    await newPassword.waitFor();
    await page.reload();
    await newPassword.waitFor();
    assert.equal(await page.locator(".web-shell .web-tabs").count(), 0);

    await page.getByPlaceholder("Mot de passe actuel").fill(DEMO_ACCOUNTS.mustChangePassword.password);
    await newPassword.fill("abcde");
    await page.getByPlaceholder("Confirmer le mot de passe").fill("zzzzz");
    await page.getByRole("button", { name: "Changer le mot de passe" }).click();
    assert.equal(await page.locator(".form .error").textContent(), "Le mot de passe doit contenir au moins 6 caractères");

    await newPassword.fill("nouveau-secret");
    await page.getByPlaceholder("Confirmer le mot de passe").fill("nouveau-secret");
    await page.getByRole("button", { name: "Changer le mot de passe" }).click();
    await page.locator(".web-shell .web-tabs").waitFor();
    await page.reload();
    await page.locator(".web-shell .web-tabs").waitFor();
  });

  it("Arabic mirrors the sign-in screen but keeps the credentials left to right", async () => {
    const page = await openPage();
    await page.locator("button.language-switch").click();
    await page.getByRole("button", { name: "العربية" }).click();
    await page.getByRole("button", { name: "Français" }).waitFor();
    await page.locator(".drawer-backdrop").click({ position: { x: 900, y: 700 } });
    await page.locator(".side-drawer").waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => document.documentElement.dir), "rtl");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "ar");
    await page.getByRole("heading", { name: "مساحة التاجر" }).waitFor();
    assert.equal(await page.locator("img.brand-logo").getAttribute("src"), "/logo-arabic-horizontal.png");

    const box = await page.locator(".login-box").boundingBox();
    const menu = await page.locator("button.language-switch").boundingBox();
    assert.ok(menu.x < box.x + box.width / 2, "the menu button sits on the start (left) side under rtl");
    for (const label of ["رقم الهاتف", "كلمة المرور"]) {
      const input = page.getByLabel(label);
      assert.equal(await input.getAttribute("dir"), "ltr");
      assert.equal(await input.evaluate((el) => getComputedStyle(el).direction), "ltr");
    }
    await page.screenshot({ path: join(screenshotDir, "browser-signin-ar.png") });

    // The choice survives a reload.
    await page.reload();
    await page.getByRole("heading", { name: "مساحة التاجر" }).waitFor();
  });

  it("the staging banner shows in staging and never takes a click", async () => {
    const page = await openPage();
    await page.evaluate(() => localStorage.setItem("drovika_merchant_desktop_environment", "staging"));
    await page.reload();
    const banner = page.locator(".staging-banner");
    await banner.waitFor();
    assert.equal(await banner.textContent(), "ENVIRONNEMENT STAGING");
    const box = await banner.boundingBox();
    const hit = await page.evaluate(
      ({ x, y }) => document.elementFromPoint(x, y)?.closest(".staging-banner") !== null,
      { x: box.x + box.width / 2, y: box.y + box.height / 2 },
    );
    assert.equal(hit, false, "a click on the banner reaches what lies beneath");
    // Staging signs in against the staging back end.
    await signIn(page, DEMO_ACCOUNTS.main);
    await page.locator(".web-shell .web-tabs").waitFor();
    assert.equal(await page.title(), "Sahel Express Staging");
    await page.locator(".staging-banner").waitFor();
  });
});

async function restartStack() {
  await stack.close().catch(() => {});
  return startDevStack({ distDir, simulate: false, log: () => {} });
}
