// The new-delivery form in Chromium against the stand-in back end: its sections, the estimate it
// asks for, the exact body it sends, and what a failure leaves in place.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { MERCHANT, eventually, freshPageForEachTest } from "./rig.mjs";

const fresh = freshPageForEachTest({ harness: new URL("../../../web/test/fixtures/orders-client/", import.meta.url).pathname });
const SHOTS = process.env.DROVIKA_SCREENSHOTS;

const control = (path, body) => fresh.rig.control(path, { method: body === undefined ? "GET" : "POST", body });
const estimates = async () => (await fresh.rig.requests("?method=GET&path=/api/orders/estimate-fee")).map((r) => r.query);
const orderPosts = async () => (await fresh.rig.requests("?method=POST&path=/api/orders")).map((r) => r.body);

async function signIn() {
  const outcome = await fresh.page.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
  assert.ok(outcome.ok, JSON.stringify(outcome));
  await fresh.page.waitForSelector(".create-flow");
}

const sections = () =>
  fresh.page.$$eval(".create-flow > *", (list) => list.map((el) => el.getAttribute("data-section") ?? el.className));
const chipsOf = (section) =>
  fresh.page.$$eval(`[data-section="${section}"] button`, (list) => list.map((b) => b.textContent));
const choose = (section, text) => fresh.page.locator(`[data-section="${section}"] button`, { hasText: text }).click();
const createButton = () => fresh.page.locator(".sticky-actions button.primary");

async function shoot(name) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await fresh.page.screenshot({ path: join(SHOTS, `${name}.png`), fullPage: true });
}

test("an area without sub-areas asks for its estimate at once; the outbound body is exact", async () => {
  await signIn();
  assert.deepEqual(await sections(), ["segmented", "area", "preparation", "sticky-actions"]);
  assert.deepEqual(await chipsOf("area"), ["Centre-ville", "Route de Tunis", "Sakiet Ezzit", "Thyna"]);
  await choose("area", "Sakiet Ezzit");
  await fresh.page.waitForSelector(".fee strong");
  assert.deepEqual(await estimates(), [{ areaId: "area-sakiet", orderType: "outbound" }]);
  assert.deepEqual(await sections(), ["segmented", "area", "preparation", "thirdParty", "sticky-actions"]);
  await choose("preparation", "15 min");
  await fresh.page.fill("input.phone-input", "+216 22 333 444");
  assert.equal(await fresh.page.inputValue("input.phone-input"), "21622333444");
  await shoot("new-delivery-fr");
  await createButton().click();
  await eventually(() => fresh.page.evaluate(() => window.harness.created() === 1));
  const [body] = await orderPosts();
  assert.equal(typeof body.billingQuoteId, "string");
  assert.deepEqual(Object.keys(body), ["orderType", "estimatedPreparationMinutes", "billingQuoteId", "thirdParty", "dropoffAreaId"]);
  assert.deepEqual(body, {
    orderType: "outbound",
    estimatedPreparationMinutes: 15,
    billingQuoteId: body.billingQuoteId,
    thirdParty: { phone: "21622333444" },
    dropoffAreaId: "area-sakiet",
  });
  // The creation is counted in the handler that empties the field, before React renders it empty.
  await eventually(async () => (await fresh.page.inputValue("input.phone-input")) === "");
});

test("an area with sub-areas: no inactive one offered, no estimate and no create until one is chosen; inbound body", async () => {
  await signIn();
  await fresh.page.locator(".segmented button", { hasText: "Recevoir" }).click();
  await choose("area", "Centre-ville");
  assert.deepEqual(await chipsOf("subArea"), ["Bab Bhar", "Médina"]);
  await fresh.page.fill("input.phone-input", "22333444");
  assert.equal(await createButton().isDisabled(), true);
  assert.equal(await fresh.page.textContent(".fee"), "Sélectionnez la destination");
  assert.deepEqual(await estimates(), []);
  await choose("subArea", "Médina");
  await fresh.page.waitForSelector(".fee strong");
  assert.deepEqual(await estimates(), [{ areaId: "area-centre", orderType: "inbound", subAreaId: "sub-medina" }]);
  assert.equal(await createButton().isDisabled(), false);
  await createButton().click();
  await eventually(() => fresh.page.evaluate(() => window.harness.created() === 1));
  const [body] = await orderPosts();
  assert.deepEqual(Object.keys(body), ["orderType", "billingQuoteId", "thirdParty", "pickupAreaId", "pickupSubAreaId"]);
  assert.deepEqual(body, {
    orderType: "inbound",
    billingQuoteId: body.billingQuoteId,
    thirdParty: { phone: "22333444" },
    pickupAreaId: "area-centre",
    pickupSubAreaId: "sub-medina",
  });
});

test("a late estimate for an earlier sub-area never replaces the current one nor goes into the order", async () => {
  await signIn();
  await control("/faults", { method: "GET", path: "/api/orders/estimate-fee", delay: 1200 });
  await choose("area", "Centre-ville");
  await choose("subArea", "Bab Bhar");
  await choose("subArea", "Médina");
  const medina = await fresh.page.waitForSelector(".fee strong");
  const shownFirst = await medina.textContent();
  // The Bab Bhar reply arrives after Médina's.
  await new Promise((done) => setTimeout(done, 1500));
  assert.equal(await fresh.page.textContent(".fee strong"), shownFirst);
  assert.equal((await estimates()).length, 2);
  await fresh.page.fill("input.phone-input", "22333444");
  await createButton().click();
  await eventually(() => fresh.page.evaluate(() => window.harness.created() === 1));
  // The back end takes a quote only for the order's own choice (else 422).
  const [order] = (await control(`/created-orders?merchant=${MERCHANT.id}`)).data;
  assert.equal(order.dropoffSubArea._id, "sub-medina");
  assert.equal(`${order.deliveryFee} TND`, shownFirst);
  assert.ok((await orderPosts())[0].billingQuoteId);
});

test("0 minutes sends no preparation time; an estimate silent on drivers warns of nothing, false warns", async () => {
  await control("/merchants/20000001/preparation-options", { preparationTimeOptionsMinutes: [0, 15] });
  await signIn();
  assert.deepEqual(await chipsOf("preparation"), ["Inconnu", "0 min", "15 min"]);
  await choose("area", "Route de Tunis");
  await choose("subArea", "Km 4");
  await fresh.page.waitForSelector(".fee strong");
  assert.equal(await fresh.page.$(".warning"), null);
  await choose("preparation", "0 min");
  await fresh.page.fill("input.phone-input", "22333444");
  await createButton().click();
  await eventually(() => fresh.page.evaluate(() => window.harness.created() === 1));
  const [body] = await orderPosts();
  assert.ok(!("estimatedPreparationMinutes" in body), JSON.stringify(body));

  await choose("area", "Thyna");
  await fresh.page.waitForSelector(".warning");
  assert.equal(
    await fresh.page.textContent(".warning"),
    "Aucun chauffeur disponible dans votre zone. Vous pouvez créer la commande, mais elle risque d'échouer.",
  );
});

test("a 500 shows the back end's message and keeps every input", async () => {
  await signIn();
  await control("/faults", { method: "POST", path: "/api/orders", status: 500, message: "Serveur en maintenance" });
  await choose("area", "Centre-ville");
  await choose("subArea", "Bab Bhar");
  await choose("preparation", "20 min");
  await fresh.page.waitForSelector(".fee strong");
  const fee = await fresh.page.textContent(".fee strong");
  await fresh.page.fill("input.phone-input", "22333444");
  await createButton().click();
  await fresh.page.waitForSelector(".create-flow .error");
  assert.equal(await fresh.page.textContent(".create-flow .error"), "Serveur en maintenance");
  assert.equal(await fresh.page.inputValue("input.phone-input"), "22333444");
  const selected = await fresh.page.$$eval(".create-flow button.selected", (list) => list.map((b) => b.textContent));
  assert.deepEqual(selected, ["Centre-ville", "Bab Bhar", "20 min"]);
  assert.equal(await fresh.page.textContent(".fee strong"), fee);
  await shoot("new-delivery-error-fr");
});

test("in Arabic the form mirrors while the phone field and keypad stay left to right", async () => {
  await fresh.page.evaluate(() => localStorage.setItem("drovika_merchant_desktop_language", "ar"));
  await fresh.page.reload();
  await fresh.page.waitForFunction(() => window.harness !== undefined);
  await signIn();
  assert.equal(await fresh.page.getAttribute("html", "dir"), "rtl");
  await choose("area", "ساقية الزيت");
  await fresh.page.focus("input.phone-input");
  await fresh.page.waitForSelector(".inline-phone-keypad");
  assert.equal(await fresh.page.getAttribute("input.phone-input", "dir"), "ltr");
  assert.equal(await fresh.page.getAttribute(".inline-keypad-grid", "dir"), "ltr");
  await fresh.page.click(".inline-keypad-grid button:text-is('2')");
  await fresh.page.click(".inline-keypad-grid button:text-is('0')");
  assert.equal(await fresh.page.inputValue("input.phone-input"), "20");
  await fresh.page.waitForSelector(".fee strong");
  await shoot("new-delivery-ar");
});

/** Whether the element is on screen and not under anything else (the sticky footer included). */
const inView = (selector) =>
  fresh.page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + Math.min(box.height / 2, 12);
    const seen = document.elementFromPoint(x, y);
    return box.top >= 0 && box.bottom <= window.innerHeight && seen !== null && element.contains(seen);
  });

test("a 503, another phone and Create: the page names the order that went out; one more press creates the screen's", async () => {
  await signIn();
  await control("/faults", { method: "POST", path: "/api/orders", status: 503, message: "Service indisponible" });
  await choose("area", "Sakiet Ezzit");
  await fresh.page.waitForSelector(".fee strong");
  await fresh.page.fill("input.phone-input", "11112222");
  await createButton().click();
  await fresh.page.waitForSelector(".create-flow .error");
  assert.equal(await fresh.page.textContent(".create-flow .error"), "Service indisponible");

  await fresh.page.fill("input.phone-input", "33334444");
  await choose("preparation", "20 min");
  await createButton().click();
  await fresh.page.waitForSelector(".create-flow .notice");
  const [stored] = (await control(`/created-orders?merchant=${MERCHANT.id}`)).data;
  assert.equal(stored.thirdParty.phone, "11112222");
  assert.equal(
    await fresh.page.textContent(".create-flow .notice"),
    `Une commande précédente, restée en attente, a été créée à la place de celle-ci : ${stored.reference} · 11112222.` +
      "La commande à l'écran n'est pas encore créée : appuyez de nouveau sur Créer pour la créer.",
  );
  assert.ok(await inView(".create-flow .notice"), "the notice is where the merchant looks");
  assert.equal(await fresh.page.inputValue("input.phone-input"), "33334444");
  assert.equal(await fresh.page.evaluate(() => window.harness.created()), 0, "the form does not move on");
  await shoot("new-delivery-earlier-order-fr");

  await createButton().click();
  await eventually(() => fresh.page.evaluate(() => window.harness.created() === 1));
  const orders = (await control(`/created-orders?merchant=${MERCHANT.id}`)).data;
  assert.deepEqual(orders.map((o) => [o.thirdParty.phone, o.estimatedPreparationMinutes]).sort(), [["11112222", null], ["33334444", 20]]);
  assert.equal(new Set(orders.map((o) => o.idempotencyKey)).size, 2);
  assert.equal(await fresh.page.$(".create-flow .notice"), null);
});

// A page as tall as a small panel: once the keypad is open the messages lie below the fold.
test("a failed Create shows its error in view, in French and in Arabic", async () => {
  await fresh.page.setViewportSize({ width: 420, height: 560 });
  for (const [language, area] of [["fr", "Sakiet Ezzit"], ["ar", "ساقية الزيت"]]) {
    await fresh.page.evaluate((l) => localStorage.setItem("drovika_merchant_desktop_language", l), language);
    await fresh.page.reload();
    await fresh.page.waitForFunction(() => window.harness !== undefined);
    if (language === "fr") await signIn();
    else await fresh.page.waitForSelector(".create-flow");
    await control("/faults", { method: "POST", path: "/api/orders", status: 500, message: "Serveur en maintenance" });
    await choose("area", area);
    await fresh.page.waitForSelector(".fee strong");
    await fresh.page.focus("input.phone-input");
    await fresh.page.click(".inline-keypad-grid button:text-is('2')");
    await createButton().click();
    await fresh.page.waitForSelector(".create-flow .error");
    assert.ok(await inView(".create-flow .error"), `${language}: the error is in view`);
    await shoot(`new-delivery-error-in-view-${language}`);
  }
});

// The stored order belongs to the merchant who made it, on this back end: another merchant's
// session never sends it, and its own next session names it when it goes.
test("a stored order waits across sign-outs for its merchant only, and is named when it goes", async () => {
  const OTHER = { phone: "20000003", password: "drovika-nord", id: "merchant-cafe-nord" };
  const as = async ({ phone, password }) => {
    const outcome = await fresh.page.evaluate(([p, w]) => window.harness.login(p, w), [phone, password]);
    assert.ok(outcome.ok, JSON.stringify(outcome));
    await fresh.page.waitForSelector(".create-flow");
  };
  const signOut = async () => {
    await fresh.page.evaluate(() => window.harness.logout());
    await fresh.page.waitForSelector("#signed-out", { state: "attached" });
  };
  const typeAndCreate = async (phone) => {
    await choose("area", "Sakiet Ezzit");
    await fresh.page.waitForSelector(".fee strong");
    await fresh.page.fill("input.phone-input", phone);
    await createButton().click();
  };
  const phonesOf = async (merchant) => (await control(`/created-orders?merchant=${merchant}`)).data.map((o) => o.thirdParty.phone);

  await as(MERCHANT);
  await control("/faults", { method: "POST", path: "/api/orders", status: 503, message: "Service indisponible" });
  await typeAndCreate("11112222");
  await fresh.page.waitForSelector(".create-flow .error");
  await signOut();

  await as(OTHER);
  await typeAndCreate("55556666");
  await eventually(() => fresh.page.evaluate(() => window.harness.created() === 1));
  assert.deepEqual(await phonesOf(OTHER.id), ["55556666"]);
  assert.equal((await fresh.page.evaluate(() => window.harness.slots())).length, 1, "the first merchant's order still waits");
  await signOut();

  await as(MERCHANT);
  await typeAndCreate("33334444");
  await fresh.page.waitForSelector(".create-flow .notice");
  assert.match(await fresh.page.textContent(".create-flow .notice"), /créée à la place de celle-ci : DRV-\d+ · 11112222\./);
  assert.deepEqual(await phonesOf(MERCHANT.id), ["11112222"]);
  await createButton().click();
  await eventually(() => fresh.page.evaluate(() => window.harness.created() === 2));
  assert.deepEqual((await phonesOf(MERCHANT.id)).sort(), ["11112222", "33334444"]);
  assert.deepEqual(await fresh.page.evaluate(() => window.harness.slots()), []);
});
