// A flood of driver changes with 20,000-character references, sent through the stand-in's socket
// to main and active (built dist/, a stand-in of the shell's page interface) in Chromium: the
// notification throttles keep the origin's storage small, so an order can still be created and
// the merchant can still sign out and in. Prints the stored characters after the flood.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { DEMO_ACCOUNTS } from "../../../tools/dev-backend/index.mjs";
import { signInScript, signOutScript } from "../shell/pages.mjs";
import { refusePublicOrders, standInControl } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import { REPO_ROOT, startStandInOnBuiltPages } from "./pages.mjs";
import { standInShell } from "./shellpages.mjs";

const PAGES = "http://127.0.0.1:47812/index.html";
const MERCHANT = "merchant-yasmine";
const AUTH_KEY = "drovika_merchant_desktop_auth";
const FLOOD_MS = 3000;
const SHOTS = join(REPO_ROOT, "build", "test", "screenshots", "storage-flood");

let stack;
let browser;

before(async () => {
  stack = await startStandInOnBuiltPages();
  await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
  mkdirSync(SHOTS, { recursive: true });
  browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  await browser.context.addInitScript(standInShell);
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

async function open(label) {
  const page = await browser.context.newPage();
  await page.goto(`${PAGES}?window=${label}`);
  return page;
}

const run = (page, script) => page.evaluate(`(async () => { ${script} })()`);

/** Characters held by the origin's local storage, keys and values. */
const storedCharacters = (page) =>
  page.evaluate(() => {
    let characters = 0;
    for (let index = 0; index < localStorage.length; index += 1) {
      const key = localStorage.key(index);
      characters += key.length + localStorage.getItem(key).length;
    }
    return characters;
  });

const notified = (pages) => Promise.all(pages.map((page) => page.evaluate(() => window.__notifyCalls)));

/** Driver changes, each with a reference of its own, sent for `ms` through the stand-in's control. */
async function driverChangeFlood(ms) {
  const end = Date.now() + ms;
  let sent = 0;
  while (Date.now() < end) {
    const batch = Array.from({ length: 8 }, () => {
      sent += 1;
      const reference = `${sent}-`.padEnd(20_000, "R");
      return standInControl("/emit", {
        merchant: MERCHANT,
        event: "order:driver:changed",
        payload: { orderId: `flood-${sent}`, reference, newDriverName: "Karim Ben Ali" },
      });
    });
    await Promise.all(batch);
  }
  return sent;
}

/** Until the pages' notification counts have not moved for a second. */
async function notificationsSettled(pages) {
  const deadline = performance.now() + 120_000;
  let before = await notified(pages);
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const now = await notified(pages);
    if (now.every((count, index) => count === before[index])) return now;
    assert.ok(performance.now() < deadline, `notifications still coming: ${now.join(", ")}`);
    before = now;
  }
}

test("after a flood of driver changes with long references, Create and a sign-in still work", { timeout: 240_000 }, async () => {
  const main = await open("main");
  const active = await open("active");
  const create = await open("create");
  await main.waitForSelector("input.credential-input");
  await run(main, signInScript(DEMO_ACCOUNTS.main));
  await main.waitForSelector(".app-header");
  await active.waitForSelector(".order-list, .empty");
  await create.getByRole("button", { name: "Sakiet Ezzit" }).waitFor();

  const sent = await driverChangeFlood(FLOOD_MS);
  const counts = await notificationsSettled([main, active]);
  const characters = await storedCharacters(main);
  console.log(`${sent} driver changes in ${FLOOD_MS} ms; notifications main ${counts[0]}, active ${counts[1]}; stored characters after the flood: ${characters}`);
  assert.ok(counts[0] + counts[1] > 0, "the flood reached the pages");
  assert.ok(characters < 100_000, `stored characters: ${characters}`);

  await create.getByRole("button", { name: "Sakiet Ezzit" }).click();
  await create.getByPlaceholder("Téléphone").fill("98765432");
  const submit = create.getByRole("button", { name: "Créer", exact: true });
  await create.waitForFunction(() => !document.querySelector(".sticky-actions button.primary")?.disabled);
  await submit.click();
  const created = await waitForCreated();
  assert.equal(created.length, 1);
  assert.equal(created[0].thirdParty.phone, "98765432");
  await create.screenshot({ path: join(SHOTS, "create-after-flood.png") });

  const before = await main.evaluate((key) => JSON.parse(localStorage.getItem(key)).token, AUTH_KEY);
  await run(main, signOutScript);
  await main.waitForSelector("input.credential-input");
  await run(main, signInScript(DEMO_ACCOUNTS.main));
  await main.waitForSelector(".app-header");
  const after = await main.evaluate((key) => JSON.parse(localStorage.getItem(key)), AUTH_KEY);
  assert.ok(after.token && after.token !== before, "a new session is stored");
  await main.screenshot({ path: join(SHOTS, "main-signed-in-after-flood.png") });
});

async function waitForCreated() {
  const deadline = performance.now() + 15_000;
  for (;;) {
    const { data } = await standInControl(`/created-orders?merchant=${MERCHANT}`);
    if (data.length > 0 || performance.now() > deadline) return data;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
