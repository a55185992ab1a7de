// The built windows' pages (dist/, a stand-in of the shell's page interface) in Chromium against
// the stand-in's hostile replies: a sign-in whose operator carries a member of 2.7 M characters
// keeps the session in every window; a list reply of 3,000 orders (the pages ask for 50) leaves
// main and active answering and drawing 50; a list that repeats every order counts and draws each once, and once
// the list is right again nothing of the repeats stays.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, beforeEach, test } from "node:test";
import { DEMO_ACCOUNTS } from "../../../tools/dev-backend/index.mjs";
import { ANSWER_LIMIT_MS } from "../limits.mjs";
import { activeOrderCount, refusePublicOrders, standInControl } from "../standin.mjs";
import { launchChromium } from "./chromium.mjs";
import {
  AUTH_KEY,
  BRAND_KEY,
  MERCHANT,
  clearFaults,
  createOrder,
  createdOrders,
  listShown,
  openWindow,
  pageStalls,
  reshapeReplies,
  signIn,
  statusChangesUntil,
  storedLength,
} from "./hostile-records.mjs";
import { REPO_ROOT, startStandInOnBuiltPages } from "./pages.mjs";
import { standInShell } from "./shellpages.mjs";

const BACKEND = "http://127.0.0.1:47810";
const LANGUAGE_KEY = "drovika_merchant_desktop_language";
const SHOTS = join(REPO_ROOT, "build", "test", "screenshots", "records");
/** The bound a page must answer within under a list reply of 3,000 orders. */
const ANSWER_BOUND_MS = 2000;

let stack;
let browser;

before(async () => {
  stack = await startStandInOnBuiltPages();
  mkdirSync(SHOTS, { recursive: true });
});

beforeEach(async () => {
  await browser?.close();
  await standInControl("/reset", {});
  browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  await browser.context.addInitScript(standInShell);
});

after(async () => {
  await browser?.close();
  await stack?.close();
});

/** The session and the brand hold what the pages read, and nothing of the member. */
async function storedAsRead(page) {
  for (const key of [AUTH_KEY, BRAND_KEY]) {
    assert.ok((await storedLength(page, key)) < 10_000, `${key} holds what the pages read only`);
  }
  const { user } = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), AUTH_KEY);
  assert.equal(user.operator.name, "Sahel Express");
  assert.equal(user.operator.notes, undefined);
}

const profileRequests = async () => (await standInControl("/requests?path=/api/auth/me")).data.filter((entry) => entry.status === 200).length;

async function until(what, condition, timeout = ANSWER_LIMIT_MS) {
  const deadline = performance.now() + timeout;
  while (!(await condition())) {
    assert.ok(performance.now() < deadline, `timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const signedInAs = async (page, selector) => {
  await page.waitForSelector(selector);
  assert.equal(await page.getByText("Connexion requise").count(), 0);
};

test("an operator member of 2.7 M characters: the session stays, in a new window, after a reload and for an order", { timeout: 90_000 }, async () => {
  const member = { member: "notes", length: 2_700_000 };
  await reshapeReplies("POST", "/api/auth/login", { pad: { at: "user.operator", ...member } });
  await reshapeReplies("GET", "/api/auth/me", { pad: { at: "operator", ...member } });
  const main = await openWindow(browser.context, "main");
  await signIn(main, DEMO_ACCOUNTS.main);
  await signedInAs(main, ".app-header");
  await storedAsRead(main);

  const active = await openWindow(browser.context, "active");
  await signedInAs(active, ".order-list, .empty");
  // After a restore the profile reply, with the same member, is laid over the session.
  const profiles = await profileRequests();
  await main.reload();
  await signedInAs(main, ".app-header");
  await until("the profile reply", async () => (await profileRequests()) > profiles);
  await main.waitForTimeout(500);
  await storedAsRead(main);
  const create = await openWindow(browser.context, "create");
  await signedInAs(create, ".create-flow");
  await createOrder(create, "98765432");
  const created = await createdOrders();
  assert.equal(created.length, 1);
  assert.equal(created[0].thirdParty.phone, "98765432");
});

test("a list reply of 3,000 orders keeps main and active answering", { timeout: 90_000 }, async () => {
  const main = await openWindow(browser.context, "main");
  const active = await openWindow(browser.context, "active");
  await signIn(main, DEMO_ACCOUNTS.main);
  await active.waitForSelector(".order-card");
  await main.waitForSelector(".embedded .order-card");
  // Records of the fewest members: what the test waits for is the pages' own work on 3,000 orders,
  // not Chromium's on megabytes of text (scripts/measure-record-bounds.mjs gives the figures with
  // the stand-in's whole records, 2.3 MB a reply).
  const orders = Array.from({ length: 3000 }, (_, index) => ({ _id: `many-${index}`, reference: `M-${index}`, status: "dispatching" }));
  await standInControl("/faults", { method: "GET", path: "/api/orders/merchant", status: 200, body: { data: orders }, always: true });
  // Three status changes, 4 s apart: each list of both pages and main's watcher load three times.
  const [inMain, inActive] = await pageStalls([main, active], { during: 14_000, meanwhile: (end) => statusChangesUntil(end, 4000) });
  console.log(`3,000 orders a reply: main held at most ${Math.round(inMain.worst)} ms, active ${Math.round(inActive.worst)} ms`);
  for (const [name, stalls] of [["main", inMain], ["active", inActive]]) {
    assert.ok(stalls.visible, `${name} is shown, so its timers are not slowed down`);
    assert.ok(stalls.worst < ANSWER_BOUND_MS, `${name} was held ${Math.round(stalls.worst)} ms`);
  }
  assert.equal(await active.locator(".order-card").count(), 50);
  assert.equal(await main.locator(".embedded .order-card").count(), 50);
});

for (const [language, oneWaiting] of [
  ["fr", "Nouvelle commande à accepter"],
  ["ar", "طلب جديد بانتظار القبول"],
]) {
  test(`every order listed twice (${language}): one waiting order, the right count, and nothing stays once the list is right`, { timeout: 90_000 }, async () => {
    await refusePublicOrders(BACKEND, DEMO_ACCOUNTS.main);
    const waiting = await standInControl("/orders", { merchant: MERCHANT, source: "public_page", status: "pending_merchant_acceptance" });
    const count = await activeOrderCount(BACKEND, DEMO_ACCOUNTS.main);
    await reshapeReplies("GET", "/api/orders/merchant", { repeat: 2 });
    const main = await openWindow(browser.context, "main");
    await main.evaluate(([key, value]) => localStorage.setItem(key, value), [LANGUAGE_KEY, language]);
    await main.reload();
    const active = await openWindow(browser.context, "active");
    const launcher = await openWindow(browser.context, "launcher");
    await signIn(main, DEMO_ACCOUNTS.main);
    await active.waitForSelector(".urgent-order-alert");
    await launcher.waitForSelector(".bubble-badge");
    const doubled = await listShown(active, launcher);
    assert.deepEqual(doubled, { cards: count, distinct: count, alert: oneWaiting, badge: String(count) });
    await active.screenshot({ path: join(SHOTS, `active-repeated-${language}.png`) });
    await launcher.screenshot({ path: join(SHOTS, `launcher-repeated-${language}.png`) });

    await clearFaults();
    await standInControl(`/orders/${waiting._id}/status`, { status: "cancelled" });
    await active.waitForFunction((left) => document.querySelectorAll(".order-card").length === left, count - 1);
    await launcher.waitForFunction((left) => document.querySelector(".bubble-badge")?.textContent === String(left), count - 1);
    const right = await listShown(active, launcher);
    assert.deepEqual(right, { cards: count - 1, distinct: count - 1, alert: null, badge: String(count - 1) });
    assert.equal(await active.locator(".order-card .order-reference small", { hasText: waiting.reference }).count(), 0);
    await active.screenshot({ path: join(SHOTS, `active-right-again-${language}.png`) });
  });
}
