// The built windows' pages in Chromium (a stand-in of the shell's page interface) against the
// stand-in's hostile replies: a sign-in reply with a huge member, list replies larger than asked or
// repeated. Shared by browser/records.test.mjs and scripts/measure-record-bounds.mjs.
import { ANSWER_LIMIT_MS } from "../limits.mjs";
import { signInScript } from "../shell/pages.mjs";
import { standInControl } from "../standin.mjs";

export const PAGES = "http://127.0.0.1:47812/index.html";
export const AUTH_KEY = "drovika_merchant_desktop_auth";
export const BRAND_KEY = "drovika_operator_brand";
export const MERCHANT = "merchant-yasmine";

/** A window's page, loaded. */
export async function openWindow(context, label) {
  const page = await context.newPage();
  await page.goto(`${PAGES}?window=${label}`);
  return page;
}

export const run = (page, script) => page.evaluate(`(async () => { ${script} })()`);

/** Signs in through the main window's form and waits for the home or for the form's error. */
export async function signIn(main, account) {
  await main.waitForSelector("input.credential-input");
  await run(main, signInScript(account));
  await main.waitForSelector(".app-header, form .error");
}

/** The stand-in's reply to every matching request reshaped from now on (until the faults are cleared). */
export function reshapeReplies(method, path, reshape) {
  return standInControl("/faults", { method, path, phase: "after", reshape, always: true });
}

export const clearFaults = () => fetch("http://127.0.0.1:47810/__test/faults", { method: "DELETE" });

/** Characters that local storage holds under `key` (0 when absent). */
export const storedLength = (page, key) => page.evaluate((name) => localStorage.getItem(name)?.length ?? 0, key);

/**
 * How long each page could not run a task while `meanwhile` runs, for `during` ms: a timer due
 * every 50 ms in the page notes each wait beyond that. Measured in the page itself, so that neither
 * the stand-in's work nor the driver's, in this process, counts. Answers per page the longest wait
 * and the waits of 1 s or more added up (ms).
 */
export async function pageStalls(pages, { during, meanwhile = async () => {} }) {
  await Promise.all(
    pages.map((page) =>
      page.evaluate(() => {
        const every = 50;
        const stalls = (window.__stalls = []);
        let last = performance.now();
        const tick = () => {
          const now = performance.now();
          stalls.push(now - last - every);
          last = now;
          window.__stallTimer = setTimeout(tick, every);
        };
        clearTimeout(window.__stallTimer);
        window.__stallTimer = setTimeout(tick, every);
      }),
    ),
  );
  const end = performance.now() + during;
  await Promise.all([meanwhile(end), new Promise((resolve) => setTimeout(resolve, during))]);
  return Promise.all(
    pages.map((page) =>
      page.evaluate(() => {
        clearTimeout(window.__stallTimer);
        const stalls = window.__stalls;
        return {
          ticks: stalls.length,
          visible: document.visibilityState === "visible",
          worst: Math.max(0, ...stalls),
          held: stalls.filter((stall) => stall >= 1000).reduce((sum, stall) => sum + stall, 0),
        };
      }),
    ),
  );
}

/** Status changes sent for an order every `every` ms until `end`, so that every list loads again. */
export async function statusChangesUntil(end, every = 5000) {
  for (let sent = 1; performance.now() + every < end; sent += 1) {
    await new Promise((resolve) => setTimeout(resolve, every));
    await standInControl("/emit", {
      merchant: MERCHANT,
      event: "order:status:changed",
      payload: { orderId: `tick-${sent}`, reference: `TICK-${sent}`, status: "dispatching", previousStatus: null },
    });
  }
}

/** Creates one order in the create window's form: the area without sub-areas and the phone. */
export async function createOrder(create, phone) {
  await create.getByRole("button", { name: "Sakiet Ezzit" }).click();
  await create.getByPlaceholder("Téléphone").fill(phone);
  await create.waitForFunction(() => !document.querySelector(".sticky-actions button.primary")?.disabled);
  await create.getByRole("button", { name: "Créer", exact: true }).click();
}

/** The orders POST /api/orders stored for the demo merchant, once one is there or after `timeout`. */
export async function createdOrders(timeout = ANSWER_LIMIT_MS) {
  const deadline = performance.now() + timeout;
  for (;;) {
    const { data } = await standInControl(`/created-orders?merchant=${MERCHANT}`);
    if (data.length > 0 || performance.now() > deadline) return data;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** What the active window and the launcher show of a list: cards, distinct cards, alert title, badge. */
export async function listShown(active, launcher) {
  const cards = await active.locator(".order-card .order-reference small").allTextContents();
  const alert = await active.locator(".urgent-order-alert h2").allTextContents();
  const badge = await launcher.locator(".bubble-badge").allTextContents();
  return { cards: cards.length, distinct: new Set(cards).size, alert: alert[0] ?? null, badge: badge[0] ?? null };
}
