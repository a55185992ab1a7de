// The browser page's tabbed layout in a real Chromium against the stand-in back end, on the
// built pages (dist/): the home tab, creating an order, the tab rules and the screens around them.
import { after, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { headOnOneLine } from "../layout.mjs";
import { heavySvg, nestedUseSvg, pngBomb, serveImages } from "../shell/logo-images.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT } from "./pages.mjs";

const distDir = join(REPO_ROOT, "dist");
const screenshotDir = join(REPO_ROOT, "build", "screenshots");
const PAGE_URL = "http://127.0.0.1:47812/index.html";

let stack;
let browser;
let page;

async function signIn(account = DEMO_ACCOUNTS.main) {
  await page.getByLabel("Numéro de téléphone").fill(account.phone);
  await page.getByLabel("Mot de passe").fill(account.password);
  await page.getByRole("button", { name: "Connexion", exact: true }).click();
}

async function signOut() {
  await page.locator(".header-actions button").click();
  await page.locator(".side-drawer").getByRole("button", { name: "Déconnexion" }).click();
  await page.getByLabel("Numéro de téléphone").waitFor();
}

async function assertHeadOnOneLine(block) {
  const head = await page.evaluate(headOnOneLine(block));
  assert.ok(head.oneLine, `the head of ${block} on one line: ${JSON.stringify(head.boxes)}`);
}

const tab = (name) => page.locator(".web-tabs").getByRole("button", { name });
const selectedTab = () => page.locator(".web-tabs button.active").textContent();

before(async () => {
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ distDir, simulate: false, log: () => {} });
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

describe("browser layout", () => {
  beforeEach(async () => {
    stack.production.reset();
    // A waiting public order would cover the page with its urgent alert.
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    await browser?.close();
    browser = await launchChromium({ viewport: { width: 1060, height: 900 } });
    page = browser.context.pages()[0] ?? (await browser.context.newPage());
    page.on("dialog", (dialog) => void dialog.accept());
    await page.goto(PAGE_URL);
  });

  it("signed in, the home tab shows the actions, favourites, active orders and support, no completed deliveries", async () => {
    await signIn();
    await page.locator(".web-shell .web-tabs").waitFor();
    assert.equal(await page.locator(".web-tabs").getAttribute("aria-label"), "Espace commerçant");
    assert.deepEqual(
      (await page.locator(".web-tabs button").allTextContents()).map((text) => text.trim()),
      ["Accueil", "Nouvelle livraison", "Commandes actives"],
    );
    assert.equal((await selectedTab()).trim(), "Accueil");
    await page.locator(".web-content .action-grid").waitFor();
    await page.locator(".favorite-panel .favorite-driver").first().waitFor();
    await page.locator(".web-content .embedded .order-card").first().waitFor();
    await page.locator(".support-call").waitFor();
    assert.equal(await page.locator(".completed-panel").count(), 0);
    // The operator's logo, as the page read it from its own URL and checked it.
    await page.locator(".header-brand img.merchant-logo[src^='blob:']").waitFor();
    const read = await page.evaluate(() => performance.getEntriesByType("resource").map((entry) => entry.name));
    assert.ok(read.some((name) => name.endsWith("/media/operator-sahel.png")), `read: ${read}`);
    await assertHeadOnOneLine(".web-content .embedded");
    await page.screenshot({ path: join(screenshotDir, "browser-home-fr.png"), fullPage: true });
    await page.locator(".header-actions button").click();
    await page.locator(".side-drawer").getByRole("button", { name: "العربية" }).click();
    await page.locator(".drawer-backdrop").click({ position: { x: 900, y: 450 } });
    await page.waitForFunction(() => document.documentElement.dir === "rtl");
    await assertHeadOnOneLine(".web-content .embedded");
    await page.screenshot({ path: join(screenshotDir, "browser-home-ar.png"), fullPage: true });
  });

  it("costly operator logos are never shown: the header shows the product logo and the page icon stays", async () => {
    const images = await serveImages({
      "/bomb.png": { type: "image/png", body: await pngBomb() },
      "/heavy.svg": { type: "image/svg+xml", body: heavySvg() },
      "/nested.svg": { type: "image/svg+xml", body: nestedUseSvg(7) },
    });
    const { branding } = stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator;
    const seeded = branding.logoUrl;
    try {
      for (const name of ["bomb.png", "heavy.svg", "nested.svg"]) {
        const logoUrl = `${images.url}/${name}`;
        branding.logoUrl = logoUrl;
        await page.goto(PAGE_URL);
        await signIn();
        // The place stays empty until the page knows it may not show the logo, then shows the product logo.
        await page.locator(".web-shell .header-brand img.header-logo").waitFor();
        const seen = await page.evaluate(() => ({
          images: [...document.images].map((image) => image.src),
          icon: document.querySelector('link[rel="icon"]').getAttribute("href"),
        }));
        assert.ok(!seen.images.some((src) => src.startsWith(images.url)), `${name}: no image shows it: ${seen.images}`);
        assert.equal(seen.icon, "./logo-icon.png", `${name}: the page icon stays`);
        assert.equal(await page.locator(".header-brand img").getAttribute("src"), "/logo-latin-horizontal.png");
        await signOut();
      }
    } finally {
      branding.logoUrl = seeded;
      await images.close();
    }
  });

  it("creating in the create tab switches to active with the new order expanded; its button returns to an empty form", async () => {
    await signIn();
    await tab("Nouvelle livraison").click();
    await page.getByRole("button", { name: "Sakiet Ezzit" }).click();
    await page.getByPlaceholder("Téléphone").fill("98765432");
    const create = page.getByRole("button", { name: "Créer", exact: true });
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll(".sticky-actions button.primary")][0];
      return button && !button.disabled;
    });
    await page.screenshot({ path: join(screenshotDir, "browser-create-fr.png"), fullPage: true });
    await create.click();
    await page.locator(".web-content .order-card.expanded").waitFor();
    assert.equal((await selectedTab()).trim(), "Commandes actives");
    const created = stack.production.recorder.requests.filter((r) => r.method === "POST" && r.path === "/api/orders");
    assert.equal(created.length, 1);
    assert.equal(created[0].body.thirdParty.phone, "98765432");
    await assertHeadOnOneLine(".web-content > .web-panel");
    await page.screenshot({ path: join(screenshotDir, "browser-active-fr.png"), fullPage: true });
    await page.locator(".web-content .section-head button.primary").click();
    assert.equal((await selectedTab()).trim(), "Nouvelle livraison");
    await page.getByRole("button", { name: "Sakiet Ezzit" }).waitFor();
    assert.equal(await page.locator(".web-content .chip-grid button.selected").filter({ hasText: "Sakiet Ezzit" }).count(), 0);
  });

  it("the home's embedded list opens the active tab, and the selected tab survives a sign-out and sign-in", async () => {
    await signIn();
    await page.locator(".web-content .embedded .section-head button").click();
    assert.equal((await selectedTab()).trim(), "Commandes actives");
    await signOut();
    await signIn();
    await page.locator(".web-shell .web-tabs").waitFor();
    assert.equal((await selectedTab()).trim(), "Commandes actives");
    await page.reload();
    await page.locator(".web-shell .web-tabs").waitFor();
    assert.equal((await selectedTab()).trim(), "Accueil");
  });

  it("a pending password change shows the password screen alone, even on staging", async () => {
    await page.evaluate(() => localStorage.setItem("drovika_merchant_desktop_environment", "staging"));
    await page.reload();
    await page.locator(".staging-banner").waitFor();
    await signIn(DEMO_ACCOUNTS.mustChangePassword);
    await page.getByPlaceholder("Nouveau mot de passe").waitFor();
    assert.equal(await page.locator(".staging-banner").count(), 0);
    assert.equal(await page.locator(".web-tabs").count(), 0);
  });

  it("favourite drivers: the limit of two, spaces kept in the request, the back end's and the fixed texts", async () => {
    await signIn();
    const panel = page.locator(".favorite-panel");
    await panel.locator(".favorite-driver").first().waitFor();
    const field = panel.getByPlaceholder("Téléphone du chauffeur");
    const add = panel.getByRole("button", { name: "Ajouter" });
    await field.fill("   ");
    assert.equal(await add.isDisabled(), true);
    await field.fill(" 22 333 444 ");
    await add.click();
    await panel.locator(".favorite-driver").nth(1).waitFor();
    const posts = () => stack.production.recorder.requests.filter((r) => r.method === "POST" && r.path === "/api/merchants/me/favorite-drivers");
    assert.deepEqual(posts().map((r) => r.body), [{ phone: " 22 333 444 " }]);
    assert.equal(await field.inputValue(), "");
    await field.fill("22555666");
    assert.equal(await add.isDisabled(), true);
    await field.press("Enter");
    await page.waitForTimeout(300);
    assert.equal(posts().length, 1);
    await page.screenshot({ path: join(screenshotDir, "browser-favourites-full-fr.png") });
    // The back end's message is shown as sent.
    await panel.getByRole("button", { name: "Remove" }).first().click();
    await page.waitForFunction(() => document.querySelectorAll(".favorite-driver").length === 1);
    await field.fill("22999999");
    await add.click();
    await panel.locator(".form-error").waitFor();
    assert.equal(await panel.locator(".form-error").textContent(), "Aucun chauffeur avec ce numéro");
    assert.equal(await field.inputValue(), "22999999");
  });
});
