// What the built pages (dist/) make of hostile replies of the stand-in, in Chromium with a stand-in
// of the shell's page interface:
// 1. a sign-in (and profile) reply whose operator carries a member of 2.7 M characters, then one
//    whose user carries one of 6 M: what is stored, whether a new window and a reload are signed
//    in, and whether an order can be created;
// 2. active-order replies of 3,000 and 10,000 orders (the pages ask for 50): how long the main and
//    active pages could not run a task (a timer due every 50 ms in each page) over MEASURE_SECONDS
//    (60) while a status change arrives every 5 s;
// 3. every order of the list repeated: the urgent alert's title and the launcher's badge for one
//    waiting order, and what stays once the list is right again and that order was refused.
// Prints figures only; asserts nothing.
// Run: source scripts/test-env.sh; npm run build; scripts/own-network.sh node scripts/measure-record-bounds.mjs
// (MEASURE_DIST: another build of the pages, e.g. an earlier tree's, in place of dist/;
// MEASURE_CASES: the parts to run, e.g. "1,3"; MEASURE_SIZES: the list sizes of part 2.)
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";
import { launchChromium } from "../tests/e2e/browser/chromium.mjs";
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
} from "../tests/e2e/browser/hostile-records.mjs";
import { REPO_ROOT } from "../tests/e2e/browser/pages.mjs";
import { standInShell } from "../tests/e2e/browser/shellpages.mjs";
import { refusePublicOrders, standInControl } from "../tests/e2e/standin.mjs";

const CASES = (process.env.MEASURE_CASES ?? "1,2,3").split(",").map(Number);
const SIZES = (process.env.MEASURE_SIZES ?? "3000,10000").split(",").map(Number);
const WATCH_MS = Number(process.env.MEASURE_SECONDS ?? 60) * 1000;
const BACKEND = "http://127.0.0.1:47810";

const stack = await startDevStack({ distDir: process.env.MEASURE_DIST ?? join(REPO_ROOT, "dist"), simulate: false, log: () => {} });

async function withBrowser(work) {
  await standInControl("/reset", {});
  const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  await browser.context.addInitScript(standInShell);
  try {
    return await work(browser.context);
  } finally {
    await browser.close();
    await clearFaults();
  }
}

const signedIn = async (page) =>
  (await page.waitForSelector(".app-header, .order-list, .empty, .create-flow, .panel-body strong", { timeout: 15000 }).catch(() => null)) &&
  (await page.getByText("Connexion requise").count()) === 0 &&
  (await page.locator("input.credential-input").count()) === 0;

async function hugeMember(name, at, length) {
  await withBrowser(async (context) => {
    await reshapeReplies("POST", "/api/auth/login", { pad: { at: at.login, member: "notes", length } });
    await reshapeReplies("GET", "/api/auth/me", { pad: { at: at.me, member: "notes", length } });
    const main = await openWindow(context, "main");
    await signIn(main, DEMO_ACCOUNTS.main);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const session = await storedLength(main, AUTH_KEY);
    const brand = await storedLength(main, BRAND_KEY);
    const active = await openWindow(context, "active");
    const activeSignedIn = await signedIn(active);
    await main.reload();
    const mainSignedIn = await signedIn(main);
    const create = await openWindow(context, "create");
    let order = "no form";
    if (await signedIn(create)) {
      await createOrder(create, "98765432");
      const created = await createdOrders(10000);
      order = created.length ? `created (${created[0].reference})` : `not created: "${await create.locator(".error").allTextContents()}"`;
    }
    console.log(
      `${name}: session stored ${session} characters, brand ${brand}; new active window ${activeSignedIn ? "signed in" : "not signed in"}; ` +
        `main after a reload ${mainSignedIn ? "signed in" : "signed out"}; one order: ${order}`,
    );
  });
}

function summary(name, { worst, held }) {
  return `${name} held ${(worst / 1000).toFixed(1)} s at worst, ${(held / 1000).toFixed(1)} s in stalls of 1 s or more`;
}

async function largeList(size) {
  await withBrowser(async (context) => {
    const main = await openWindow(context, "main");
    const active = await openWindow(context, "active");
    await signIn(main, DEMO_ACCOUNTS.main);
    await active.waitForSelector(".order-list, .empty");
    await reshapeReplies("GET", "/api/orders/merchant", { grow: size });
    const [inMain, inActive] = await pageStalls([main, active], { during: WATCH_MS, meanwhile: statusChangesUntil });
    const cards = await active.locator(".order-card").count();
    console.log(`${size} orders in each list reply, ${WATCH_MS / 1000} s: ${summary("main", inMain)}; ${summary("active", inActive)}; active shows ${cards} cards`);
  });
}

async function repeatedList() {
  await withBrowser(async (context) => {
    await refusePublicOrders(BACKEND, DEMO_ACCOUNTS.main);
    const waiting = await standInControl("/orders", { merchant: MERCHANT, source: "public_page", status: "pending_merchant_acceptance" });
    await reshapeReplies("GET", "/api/orders/merchant", { repeat: 2 });
    const main = await openWindow(context, "main");
    const active = await openWindow(context, "active");
    const launcher = await openWindow(context, "launcher");
    await signIn(main, DEMO_ACCOUNTS.main);
    await active.waitForSelector(".urgent-order-alert");
    await launcher.waitForSelector(".bubble-badge");
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const listed = (await standInControl(`/orders?merchant=${MERCHANT}`)).data.filter(
      (order) => !["delivered", "cancelled", "returned", "failed"].includes(order.status),
    ).length;
    const doubled = await listShown(active, launcher);
    console.log(
      `every order listed twice (${listed} active, 1 waiting): active shows ${doubled.cards} cards (${doubled.distinct} distinct), ` +
        `alert "${doubled.alert}", launcher badge ${doubled.badge}`,
    );
    await clearFaults();
    await standInControl("/orders/" + waiting._id + "/status", { status: "cancelled" });
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const right = await listShown(active, launcher);
    const cancelledShown = await active.locator(".order-card .order-reference small", { hasText: waiting.reference }).count();
    console.log(
      `the list right again, the waiting order cancelled: active shows ${right.cards} cards (${right.distinct} distinct), ` +
        `${cancelledShown} of the cancelled order, alert ${right.alert === null ? "none" : `"${right.alert}"`}, launcher badge ${right.badge}`,
    );
  });
}

try {
  const load = (await import("node:os")).loadavg().map((value) => value.toFixed(2)).join(" ");
  console.log(`load average at the start: ${load}`);
  if (CASES.includes(1)) {
    await hugeMember("operator member of 2.7 M characters", { login: "user.operator", me: "operator" }, 2_700_000);
    await hugeMember("user member of 6 M characters", { login: "user", me: undefined }, 6_000_000);
  }
  if (CASES.includes(2)) for (const size of SIZES) await largeList(size);
  if (CASES.includes(3)) await repeatedList();
} finally {
  await stack.close();
}
