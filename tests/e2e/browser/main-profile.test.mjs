// The built main window in Chromium (a stand-in of the shell's page interface) against the
// stand-in, whose profile reply carries members of the wrong type: the session keeps a user the
// page can draw, the home shows after every reload, and its sign-out stays in reach.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { signInScript, signOutScript } from "../shell/pages.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT, startStandInOnBuiltPages } from "./pages.mjs";
import { standInShell } from "./shellpages.mjs";
import { ANSWER_LIMIT_MS } from "../limits.mjs";

const PAGES = "http://127.0.0.1:47812";
const MERCHANT = { phone: "20000001", password: "drovika-demo", name: "Pâtisserie El Yasmine" };
const SHOTS = join(REPO_ROOT, "build", "test", "screenshots", "main-profile");
const AUTH_KEY = "drovika_merchant_desktop_auth";

let stack;
let browser;

before(async () => {
  stack = await startStandInOnBuiltPages();
  browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  await browser.context.addInitScript(standInShell);
  mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

const control = (path, body) =>
  fetch(`${stack.production.url}/__test${path}`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });

const run = (page, script) => page.evaluate(`(async () => { ${script} })()`);

async function profileRequests() {
  return (await (await fetch(`${stack.production.url}/__test/requests?path=/api/auth/me`)).json()).data.length;
}

async function until(what, condition, timeout = ANSWER_LIMIT_MS) {
  const deadline = performance.now() + timeout;
  while (!(await condition())) {
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test("a profile reply with a name object and a wrong-typed operator leaves main drawn and sign-out in reach", { timeout: 60000 }, async () => {
  const pageErrors = [];
  const main = await browser.context.newPage();
  main.on("pageerror", (error) => pageErrors.push(error.message));
  await main.goto(`${PAGES}/index.html?window=main`);
  await main.waitForSelector("input.credential-input");
  await run(main, signInScript(MERCHANT));
  await main.waitForSelector(".app-header");

  const poisoned = {
    name: { fr: "Yasmine" },
    logoUrl: { url: "x" },
    mustChangePassword: "no",
    operator: { name: "Sahel Express", branding: { primaryColor: 14, logoUrl: ["x"], supportPhone: 70000111 } },
  };
  assert.equal((await control("/faults", { method: "GET", path: "/api/auth/me", status: 200, body: poisoned, always: true })).status, 201);
  for (let reload = 0; reload < 2; reload += 1) {
    const profiles = await profileRequests();
    await main.reload();
    await main.waitForSelector(".app-header h1");
    await until("the profile request", async () => (await profileRequests()) > profiles);
    await main.waitForFunction((key) => JSON.parse(localStorage.getItem(key) ?? "{}").user?.operator?.branding?.supportPhone === "70000111", AUTH_KEY);
    const user = await main.evaluate((key) => JSON.parse(localStorage.getItem(key)).user, AUTH_KEY);
    assert.equal(user.name, MERCHANT.name, "the stored name stays a text");
    assert.equal(user.mustChangePassword, false);
    assert.match(await main.locator(".app-header").textContent(), new RegExp(MERCHANT.name));
  }
  assert.equal(await main.locator(".view-failed").count(), 0);
  await main.screenshot({ path: join(SHOTS, "main-after-poisoned-profile.png") });

  await run(main, signOutScript);
  await main.waitForSelector("input.credential-input");
  assert.deepEqual(pageErrors, []);
});

test("a view that fails to draw shows a panel in the language, with reload and sign-out, and is reported", { timeout: 60000 }, async () => {
  const main = await browser.context.newPage();
  await main.goto(`${PAGES}/index.html?window=main`);
  await main.waitForSelector("input.credential-input, .app-header");
  if (await main.locator("input.credential-input").count()) await run(main, signInScript(MERCHANT));
  await main.waitForSelector(".app-header");
  // A render fault: every date the home draws (its order cards) throws.
  await main.addInitScript(() => {
    Object.defineProperty(Intl.DateTimeFormat.prototype, "format", {
      get() {
        throw new Error("forced render fault");
      },
    });
  });
  for (const [language, text, reload, logout] of [
    ["fr", "Cette fenêtre n'a pas pu s'afficher.", "Recharger", "Déconnexion"],
    ["ar", "تعذّر عرض هذه النافذة.", "إعادة التحميل", "تسجيل الخروج"],
  ]) {
    await main.evaluate((value) => localStorage.setItem("drovika_merchant_desktop_language", value), language);
    await main.reload();
    const panel = main.locator(".view-failed");
    await panel.waitFor();
    assert.equal(await panel.locator("p").textContent(), text);
    assert.deepEqual(await panel.locator("button").allTextContents(), [reload, logout]);
    await main.screenshot({ path: join(SHOTS, `view-failed-${language}.png`) });
  }
  await until("the fault's report", async () => {
    const reports = (await (await fetch(`${stack.production.url}/__test/client-errors`)).json()).data;
    return reports.some((report) => report.event.message === "forced render fault");
  });
  await main.locator(".view-failed button", { hasText: "تسجيل الخروج" }).click();
  await main.waitForSelector("input.credential-input");
});
