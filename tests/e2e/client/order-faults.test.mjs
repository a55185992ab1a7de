// No order lost, none duplicated: the new-delivery form in Chromium against the stand-in over
// real HTTP, one row per fault. The merchant keeps pressing create until an order is confirmed;
// each row ends with the stand-in's own record of the orders it stored and under which keys, and
// with what the pending-order slot holds.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, describe, test } from "node:test";
import { MERCHANT, eventually, freshPageForEachTest } from "./rig.mjs";

const fresh = freshPageForEachTest({ harness: new URL("../../../web/test/fixtures/orders-client/", import.meta.url).pathname });
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const ORDERS = "/api/orders";
const SCREENSHOTS = new URL("../../../build/screenshots/", import.meta.url).pathname;

const fault = (script) => fresh.rig.control("/faults", { method: "POST", body: script });
const clearFaults = () => fresh.rig.control("/faults", { method: "DELETE" });
const orderPosts = () => fresh.rig.requests(`?method=POST&path=${ORDERS}`);
const created = async () => (await fresh.rig.control(`/created-orders?merchant=${MERCHANT.id}`)).data;

async function signIn(page = fresh.page) {
  const outcome = await page.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
  assert.ok(outcome.ok, JSON.stringify(outcome));
  await page.waitForSelector(".create-flow");
}

/** Fills the form as a merchant does: the area without sub-areas, then the phone. */
async function fill(phone, page = fresh.page) {
  await page.waitForSelector(".create-flow");
  const chip = page.locator('[data-section="area"] button', { hasText: "Sakiet Ezzit" });
  if ((await chip.getAttribute("class")) !== "selected") await chip.click();
  await page.waitForSelector(".fee strong");
  await page.fill("input.phone-input", phone);
}

/**
 * Presses create and waits until the form is back: { created, error, notice }. `notice` names an
 * earlier attempt's order that went out in place of the one on screen.
 */
async function press(page = fresh.page) {
  const before = await page.evaluate(() => window.harness.created());
  await page.click(".sticky-actions button.primary");
  return eventually(async () => {
    const state = await page.evaluate(() => ({
      created: window.harness.created(),
      error: document.querySelector(".create-flow .error")?.textContent ?? null,
      notice: document.querySelector(".create-flow .notice")?.textContent ?? null,
      busy: document.querySelector(".loading") !== null,
    }));
    if (state.busy) return null;
    if (state.created > before) return { created: true, error: null, notice: null };
    return state.error || state.notice ? { created: false, error: state.error, notice: state.notice } : null;
  }, { timeout: 20000 });
}

/** Presses until the order on screen is confirmed; returns the errors and notices seen on the way. */
async function pressUntilCreated(phone, page = fresh.page, attempts = 5) {
  const seen = [];
  for (let i = 0; i < attempts; i += 1) {
    if (!(await page.locator("input.phone-input").inputValue())) await fill(phone, page);
    const outcome = await press(page);
    if (outcome.created) return seen;
    seen.push(outcome.error ?? outcome.notice);
  }
  throw new Error(`no order after ${attempts} presses: ${seen.join(" | ")}`);
}

const draft = (phone) => ({ orderType: "outbound", selectedArea: "area-sakiet", thirdParty: { phone } });

const NOT_CONFIRMED =
  "Création non confirmée : le serveur a répondu sans la commande, elle est peut-être enregistrée. Appuyez de nouveau sur Créer : elle ne sera pas créée deux fois.";

/**
 * A 2xx whose body is not the created order: the form keeps the order and says it is not
 * confirmed, the slot keeps its key, and the next press settles it, stored or not.
 */
function unusableCreation(name, phone, script) {
  return {
    fault: name,
    intents: [phone],
    async run() {
      await fault({ method: "POST", path: ORDERS, status: 200, ...script });
      await fill(phone);
      const unconfirmed = await press();
      assert.deepEqual(unconfirmed, { created: false, error: NOT_CONFIRMED, notice: null });
      mkdirSync(SCREENSHOTS, { recursive: true });
      await fresh.page.screenshot({ path: `${SCREENSHOTS}order-not-confirmed-${phone}.png` });
      assert.equal(await fresh.page.locator("input.phone-input").inputValue(), phone, "the form keeps the order");
      assert.equal((await fresh.page.evaluate(() => window.harness.slots())).length, 1, "the slot keeps it");
      assert.deepEqual(await pressUntilCreated(phone), []);
      assert.equal(new Set((await orderPosts()).map((r) => r.headers["idempotency-key"])).size, 1, "one key for every attempt");
    },
  };
}

// Each row: the orders the merchant means to create (their phones), and the scenario.
const ROWS = [
  {
    fault: "connection cut after the order was stored",
    intents: ["22000001"],
    async run() {
      // Until cleared: Chromium itself repeats a request (same key) when a reused connection drops.
      await fault({ method: "POST", path: ORDERS, drop: true, phase: "after", always: true });
      await fill("22000001");
      assert.equal((await press()).created, false, "the lost reply is shown as a failure");
      await clearFaults();
      await pressUntilCreated("22000001");
    },
  },
  {
    fault: "a 503",
    intents: ["22000002"],
    async run() {
      await fault({ method: "POST", path: ORDERS, status: 503, message: "Service indisponible" });
      await fill("22000002");
      assert.deepEqual(await pressUntilCreated("22000002"), ["Service indisponible"]);
    },
  },
  {
    fault: "408 then 429 in a row",
    intents: ["22000003"],
    async run() {
      await fault({ faults: [{ method: "POST", path: ORDERS, status: 408 }, { method: "POST", path: ORDERS, status: 429 }] });
      await fill("22000003");
      // Chromium may repeat a 408 on a reused connection by itself; the 429 reaches the merchant.
      assert.ok((await pressUntilCreated("22000003")).length >= 1);
      assert.equal(new Set((await orderPosts()).map((r) => r.headers["idempotency-key"])).size, 1, "one key for every attempt");
    },
  },
  {
    fault: "no reply within the client's 12000-ms time-out",
    intents: ["22000004"],
    async run() {
      await fault({ method: "POST", path: ORDERS, delay: 13000 });
      await fill("22000004");
      const [error] = await pressUntilCreated("22000004");
      assert.match(error, /timeout/i);
    },
  },
  {
    fault: "a final 422 with a message",
    intents: ["22000005"],
    async run() {
      await fault({ method: "POST", path: ORDERS, status: 422, message: "Zone fermée" });
      await fill("22000005");
      assert.deepEqual(await pressUntilCreated("22000005"), ["Zone fermée"]);
    },
  },
  {
    fault: "a 401 (signed out; the slot is dropped)",
    intents: ["22000006"],
    async run() {
      await fault({ method: "POST", path: ORDERS, status: 401, message: "Session expirée" });
      await fill("22000006");
      await fresh.page.click(".sticky-actions button.primary");
      await fresh.page.waitForSelector("#signed-out", { state: "attached" });
      assert.deepEqual(await fresh.page.evaluate(() => window.harness.slots()), []);
      await signIn();
      await fill("22000006");
      await pressUntilCreated("22000006");
    },
  },
  {
    fault: "a reply arriving after sign-out and sign-in",
    intents: ["22000007"],
    async run() {
      await fault({ method: "POST", path: ORDERS, delay: 1500, phase: "after" });
      await fill("22000007");
      const pressed = fresh.page.evaluate(() => window.harness.postOrder({
        orderType: "outbound", selectedArea: "area-sakiet", thirdParty: { phone: "22000007" },
      }));
      await pause(300);
      await fresh.page.evaluate(() => window.harness.logout());
      await signIn();
      assert.deepEqual(await pressed, { ok: false, message: "Session changed" });
      assert.equal((await fresh.page.evaluate(() => window.harness.slots())).length, 1, "kept for the same merchant");
      await fill("22000007");
      await pressUntilCreated("22000007");
    },
  },
  {
    fault: "two presses in one task",
    intents: ["22000008"],
    async run() {
      await fault({ method: "POST", path: ORDERS, delay: 300 });
      const [first, second] = await fresh.page.evaluate((d) => window.harness.postTwice(d), draft("22000008"));
      assert.ok(first.ok && second.ok);
      assert.equal(first.value._id, second.value._id);
    },
  },
  {
    fault: "a reload while the reply is held",
    intents: ["22000009"],
    async run() {
      await fault({ method: "POST", path: ORDERS, delay: 1500 });
      await fill("22000009");
      await fresh.page.click(".sticky-actions button.primary");
      await pause(300);
      await fresh.page.reload();
      await fresh.page.waitForFunction(() => window.harness !== undefined);
      await fill("22000009");
      await pressUntilCreated("22000009");
    },
  },
  {
    fault: "a reload while the reply is held, then another order typed",
    intents: ["22000010", "22000011"],
    async run() {
      await fault({ method: "POST", path: ORDERS, delay: 1500 });
      await fill("22000010");
      await fresh.page.click(".sticky-actions button.primary");
      await pause(300);
      await fresh.page.reload();
      await fresh.page.waitForFunction(() => window.harness !== undefined);
      await fill("22000011");
      // The waiting order goes out in place of the typed one and is named; the typed one stays.
      const sent = await press();
      assert.equal(sent.created, false, "the order on screen is not reported created");
      assert.match(sent.notice, /créée à la place de celle-ci : DRV-\d+ · 22000010\./);
      assert.equal(await fresh.page.locator("input.phone-input").inputValue(), "22000011");
      assert.ok((await press()).created);
    },
  },
  {
    fault: "the slot written by another window meanwhile",
    intents: ["22000012", "22000013"],
    async run() {
      // This window's order waits on a held reply while another window, whose own attempt read
      // the slot before this one wrote it (windows share storage, not the page's queue), puts
      // its pending order there.
      await fault({ method: "POST", path: ORDERS, delay: 1500, phase: "after" });
      await fill("22000012");
      await fresh.page.click(".sticky-actions button.primary");
      await pause(300);
      const other = await fresh.profile.context.newPage();
      await other.goto(fresh.page.url());
      await other.waitForFunction(() => window.harness !== undefined);
      await other.evaluate(([base, id]) => {
        const body = { orderType: "outbound", thirdParty: { phone: "22000013" }, dropoffAreaId: "area-sakiet" };
        localStorage.setItem(`drovika_pending_order:${base}/api:${id}:/orders`, JSON.stringify({ id: `order-${Date.now()}-other-window`, body }));
      }, [fresh.rig.backend.url, await fresh.page.evaluate(() => window.harness.userId())]);
      await eventually(() => fresh.page.evaluate(() => window.harness.created() === 1));
      const [slot] = await fresh.page.evaluate(() => window.harness.slots());
      assert.equal(JSON.parse(slot.value).body.thirdParty.phone, "22000013", "the other window's slot is left alone");
      const sent = await other.evaluate((d) => window.harness.postOrder(d), draft("22000013"));
      assert.ok(sent.ok, JSON.stringify(sent));
      await other.close();
    },
  },
  {
    fault: "a slot that is not valid JSON",
    intents: ["22000014"],
    async run() {
      const userId = await fresh.page.evaluate(() => window.harness.userId());
      await fresh.page.evaluate(
        ([base, id]) => localStorage.setItem(`drovika_pending_order:${base}/api:${id}:/orders`, "{not json"),
        [fresh.rig.backend.url, userId],
      );
      await fill("22000014");
      await pressUntilCreated("22000014");
    },
  },
  // A proxy in front of the back end: its page, nothing, or a body that is no order, with a 200.
  unusableCreation("an HTML 200 once the order was stored", "22000016", { html: "<!doctype html><html><body>Proxy</body></html>", phase: "after" }),
  unusableCreation("an empty 200 before anything was stored", "22000017", { body: null }),
  unusableCreation("a 200 whose order has no _id text, once stored", "22000018", { body: { _id: 7, reference: "DRV-0" }, phase: "after" }),
  {
    fault: "local storage that refuses the write",
    intents: ["22000015"],
    async run() {
      await fresh.page.evaluate(() => window.harness.refuseSlotWrites(true));
      await fill("22000015");
      const refused = await press();
      assert.equal(refused.created, false);
      assert.match(refused.error, /quota/i);
      assert.equal((await created()).length, 0, "nothing is sent without a slot");
      await fresh.page.evaluate(() => window.harness.refuseSlotWrites(false));
      await pressUntilCreated("22000015");
    },
  },
];

const tally = { lost: 0, duplicated: 0, rows: [] };

/**
 * Counts the row's orders once the stand-in has ended every request of the row: an order that a
 * held request stores late is still this row's, never blamed on the next one. A row that failed
 * before its end counts its duplicates; its missing orders are the failure's, not lost ones.
 */
async function account(row, finished) {
  await fresh.rig.backend.settled();
  const stored = await created();
  const slots = await fresh.page.evaluate(() => window.harness.slots());
  const phones = stored.map((order) => order.thirdParty.phone);
  const lost = row.intents.filter((phone) => !phones.includes(phone)).length;
  const duplicated = phones.length - new Set(phones).size + phones.filter((p) => !row.intents.includes(p)).length;
  if (finished) tally.lost += lost;
  tally.duplicated += duplicated;
  const posts = await orderPosts();
  tally.rows.push({ fault: finished ? row.fault : `${row.fault} (failed)`, posts: posts.length, keys: new Set(posts.map((r) => r.headers["idempotency-key"])).size, stored: stored.map((o) => `${o.reference} ${o.thirdParty.phone} ${o.idempotencyKey}`), slot: slots.map((s) => s.value) });
  return { stored, slots, lost, duplicated };
}

describe("orders under faults", () => {
  for (const row of ROWS) {
    test(row.fault, { timeout: 60000 }, async () => {
      await signIn();
      let finished = false;
      let counted;
      try {
        await row.run();
        finished = true;
      } finally {
        counted = await account(row, finished);
      }
      const { stored, slots, lost, duplicated } = counted;
      assert.equal(new Set(stored.map((o) => o.idempotencyKey)).size, stored.length, "one key per stored order");
      assert.deepEqual(slots, [], "the slot is gone once the orders are confirmed");
      assert.equal(lost, 0, `lost: ${JSON.stringify(stored)}`);
      assert.equal(duplicated, 0, `duplicated: ${JSON.stringify(stored)}`);
    });
  }
});

after(() => {
  for (const row of tally.rows) {
    console.log(`${row.fault}: ${row.posts} POST /api/orders under ${row.keys} key(s); stored [${row.stored.join(", ")}]; slot ${JSON.stringify(row.slot)}`);
  }
  console.log(`orders lost ${tally.lost}, duplicated ${tally.duplicated}`);
});
