// The active-orders list and its public-order queue in Chromium, against the stand-in over real
// HTTP and Socket.IO. The page's notification interface is a recorder (headless Chromium shows
// none), and every tone the alert sound schedules is counted.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { describe, it } from "node:test";
import { ANSWER_LIMIT_MS } from "../limits.mjs";
import { eventually, freshPageForEachTest } from "./rig.mjs";

const RECORDERS = `
  window.__notifications = [];
  window.Notification = class {
    static permission = "granted";
    static requestPermission() { return Promise.resolve("granted"); }
    constructor(title, options = {}) { window.__notifications.push({ title, body: options.body ?? "", at: Date.now() }); }
    close() {}
  };
  window.__tones = [];
  const create = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    window.__tones.push(Date.now());
    return create.call(this);
  };
`;

const fresh = freshPageForEachTest({
  harness: new URL("../../../web/test/fixtures/active-orders/", import.meta.url).pathname,
  flags: ["--autoplay-policy=no-user-gesture-required"],
  init: RECORDERS,
});

const YASMINE = { phone: "20000001", password: "drovika-demo", id: "merchant-yasmine" };
const NAJMA = { phone: "20000002", password: "changeme", id: "merchant-najma" };

const control = (path, body, method = body === undefined ? "GET" : "POST") => fresh.rig.control(path, { method, body });
const notifications = (page = fresh.page) => page.evaluate(() => window.__notifications);
const tones = (page = fresh.page) => page.evaluate(() => window.__tones.length);
const SCREENSHOTS = new URL("../../../build/screenshots/", import.meta.url).pathname;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function signIn(account, page = fresh.page) {
  assert.equal(await page.evaluate(([p, w]) => window.harness.login(p, w), [account.phone, account.password]), true);
  await eventually(() => page.evaluate(() => window.harness.socketConnected()));
}

async function ordersOf(account) {
  return (await control(`/orders?merchant=${account.id}`)).data;
}

async function cards(page = fresh.page) {
  return page.locator(".order-card .order-reference small").allTextContents();
}

async function waitForCards(predicate, page = fresh.page) {
  return eventually(async () => {
    const shown = await cards(page);
    return predicate(shown) && shown;
  });
}

async function setStatus(order, status) {
  return control(`/orders/${order._id}/status`, { status });
}

async function activeCount(page = fresh.page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem("drovika_merchant_desktop_active_count")).count);
}

describe("the active-orders list", () => {
  it("notifies nothing on the first load, then one status change once, also when two loads see it", async () => {
    await signIn(YASMINE);
    const accepted = (await ordersOf(YASMINE)).find((o) => o.status === "accepted" && o.orderType === "outbound");
    await waitForCards((shown) => shown.includes(accepted.reference));
    await sleep(500);
    const atStart = await notifications();
    assert.deepEqual(atStart.filter((n) => n.title.startsWith("Commandes actives")), []);

    await setStatus(accepted, "ready_for_pickup");
    // The same change seen by a second load (as the poll would see it).
    await control("/emit", { merchant: YASMINE.id, event: "order:status:changed", payload: { orderId: accepted._id } });
    const card = fresh.page.locator(".order-card", { hasText: accepted.reference });
    await card.locator(".status.ready_for_pickup").waitFor();
    const about = async () => (await notifications()).filter((n) => n.title === `Commandes actives · ${accepted.reference}`);
    // The notice follows the card on its own time; a second one would come meanwhile.
    await eventually(async () => (await about()).length > 0);
    await sleep(800);
    assert.deepEqual((await about()).map((n) => n.body), ["Prête pour ramassage"]);
  });

  it("a driver change without a driver's name notifies \"Driver changed\"; with one, its name", async () => {
    await signIn(YASMINE);
    const [order] = (await ordersOf(YASMINE)).filter((o) => o.status === "dispatching");
    await waitForCards((shown) => shown.includes(order.reference));
    await control("/emit", { merchant: YASMINE.id, event: "order:driver:changed", payload: { orderId: order._id, reference: order.reference } });
    await eventually(async () => (await notifications()).some((n) => n.body === "Driver changed"));
    await control(`/orders/${order._id}/driver`, { driverId: "driver-sami" });
    await eventually(async () => (await notifications()).some((n) => n.body === "Driver changed: Sami Trabelsi"));
    const titles = (await notifications()).filter((n) => n.body.startsWith("Driver changed")).map((n) => n.title);
    assert.deepEqual(titles, [`Commandes actives · ${order.reference}`, `Commandes actives · ${order.reference}`]);
  });

  it("a failed silent load keeps three orders without a message; with none shown the error appears", async () => {
    await control("/orders", { merchant: NAJMA.id });
    await control("/orders", { merchant: NAJMA.id });
    await signIn(NAJMA);
    const three = await waitForCards((shown) => shown.length === 3);
    await control("/faults", { method: "GET", path: "/api/orders/merchant", status: 500, message: "Panne", always: true });
    await control("/emit", { merchant: NAJMA.id, event: "order:status:changed", payload: {} });
    await eventually(async () => (await fresh.rig.requests("?method=GET&path=/api/orders/merchant")).some((r) => r.status === 500));
    await sleep(300);
    assert.deepEqual(await cards(), three);
    assert.equal(await fresh.page.locator(".error").count(), 0);

    await control("/faults", undefined, "DELETE");
    for (const order of await ordersOf(NAJMA)) await setStatus(order, "cancelled");
    await fresh.page.locator(".empty", { hasText: "Aucune commande active" }).waitFor();
    assert.equal(await activeCount(), 0);
    await control("/faults", { method: "GET", path: "/api/orders/merchant", status: 500, message: "Panne", always: true });
    await control("/emit", { merchant: NAJMA.id, event: "order:status:changed", payload: {} });
    assert.equal(await fresh.page.locator(".order-list .error").textContent({ timeout: ANSWER_LIMIT_MS }), "Panne");
  });

  it("a late reply of an earlier load neither brings an order back nor notifies a status twice", async () => {
    const first = await control("/orders", { merchant: NAJMA.id, status: "accepted", driver: "driver-karim" });
    const second = await control("/orders", { merchant: NAJMA.id });
    await signIn(NAJMA);
    await waitForCards((shown) => shown.includes(first.reference) && shown.includes(second.reference));
    // The next list reply is computed now and sent 3 s later, past the notification throttle.
    await control("/faults", { method: "GET", path: "/api/orders/merchant", delay: 3000, phase: "after" });
    await control("/emit", { merchant: NAJMA.id, event: "order:status:changed", payload: {} });
    await sleep(300); // the slow load's reply is computed
    await setStatus(first, "ready_for_pickup");
    await setStatus(second, "cancelled");
    await fresh.page.getByRole("button", { name: "Actualiser" }).click();
    await waitForCards((shown) => !shown.includes(second.reference) && shown.includes(first.reference));
    const seen = new Set();
    const deadline = performance.now() + 4000;
    while (performance.now() < deadline) {
      for (const reference of await cards()) seen.add(reference);
      await sleep(100);
    }
    assert.equal(seen.has(second.reference), false, "the cancelled order came back");
    const about = (await notifications()).filter((n) => n.title === `Commandes actives · ${first.reference}`);
    assert.deepEqual(about.map((n) => n.body), ["Prête pour ramassage"]);
    assert.equal(await activeCount(), (await cards()).length);
  });

  // A proxy in front of the back end answers 200 with its own page, nothing, or a list that is none.
  for (const [what, script] of [
    ["an HTML page", { html: "<!doctype html><html><body>Proxy</body></html>" }],
    ["an empty body", { body: null }],
    ["data that is not a list", { body: { data: "oops" } }],
  ]) {
    it(`a 200 with ${what} keeps the cards, the count, the urgent queue and its alarm`, async () => {
      fresh.page.on("dialog", (dialog) => void dialog.accept());
      await signIn(YASMINE);
      await fresh.page.locator(".urgent-order-alert").waitFor();
      const shown = await waitForCards((references) => references.length > 0);
      const count = await activeCount();
      const lists = async () => (await fresh.rig.requests("?method=GET&path=/api/orders/merchant")).length;
      await control("/faults", { method: "GET", path: "/api/orders/merchant", status: 200, ...script, always: true });
      const before = await lists(); // every list load from here on gets the proxy's reply
      await control("/emit", { merchant: YASMINE.id, event: "order:status:changed", payload: {} });
      await eventually(async () => (await lists()) > before);
      // The list's loads run one after another: the next load's request shows the reply before it was handled.
      await control("/emit", { merchant: YASMINE.id, event: "order:status:changed", payload: {} });
      await eventually(async () => (await lists()) > before + 1);
      assert.deepEqual(await cards(), shown);
      assert.equal(await activeCount(), count);
      assert.equal(await fresh.page.locator(".urgent-order-alert").count(), 1);
      assert.equal(await fresh.page.locator(".error").count(), 0);
      const rang = await tones();
      await eventually(async () => (await tones()) > rang); // the alarm rings on
      mkdirSync(SCREENSHOTS, { recursive: true });
      await fresh.page.screenshot({ path: `${SCREENSHOTS}browser-list-kept-${what.replaceAll(" ", "-")}.png` });

      // A full load that gets the same reply says so, and never claims there is no order.
      await fresh.page.reload();
      await fresh.page.waitForFunction(() => window.harness !== undefined);
      assert.equal(await fresh.page.locator(".order-list .error").textContent({ timeout: ANSWER_LIMIT_MS }), "Réponse inattendue du serveur");
      assert.equal(await fresh.page.locator(".empty").count(), 0);
    });
  }

  it("publishes the number of orders the back end returned", async () => {
    await signIn(YASMINE);
    const active = (await ordersOf(YASMINE)).filter((o) => !["delivered", "cancelled", "returned", "failed"].includes(o.status));
    await waitForCards((shown) => shown.length === active.length);
    assert.equal(await activeCount(), active.length);
  });
});

describe("what the merchant sees", () => {
  const screenshots = SCREENSHOTS;

  for (const language of ["fr", "ar"]) {
    it(`the list with an expanded order and the urgent alert, in ${language}`, async () => {
      mkdirSync(screenshots, { recursive: true });
      await fresh.page.setViewportSize({ width: 420, height: 900 });
      await fresh.page.evaluate((code) => localStorage.setItem("drovika_merchant_desktop_language", code), language);
      const accepted = (await ordersOf(YASMINE)).find((o) => o.status === "accepted" && o.orderType === "outbound");
      await fresh.page.evaluate(
        (orderId) => localStorage.setItem("drovika_merchant_desktop_select_order", JSON.stringify({ orderId, updatedAt: 1 })),
        accepted._id,
      );
      const waitingOrders = (await ordersOf(YASMINE)).filter((o) => o.status === "pending_merchant_acceptance");
      for (const order of waitingOrders) await setStatus(order, "cancelled");
      await fresh.page.reload();
      await fresh.page.waitForFunction(() => window.harness !== undefined);
      await signIn(YASMINE);
      await fresh.page.locator(".order-card.expanded .timeline-step").first().waitFor();
      assert.equal(await fresh.page.evaluate(() => document.documentElement.dir), language === "ar" ? "rtl" : "ltr");
      await fresh.page.screenshot({ path: `${screenshots}browser-active-orders-${language}.png` });
      await fresh.page.setViewportSize({ width: 420, height: 2000 });
      await fresh.page.locator(".order-card.expanded").screenshot({ path: `${screenshots}browser-expanded-order-${language}.png` });
      await fresh.page.setViewportSize({ width: 420, height: 900 });
      await control("/orders", { merchant: YASMINE.id, source: "public_page", status: "pending_merchant_acceptance", publicOrderSubtotal: 12.5 });
      await fresh.page.locator(".urgent-order-alert").waitFor();
      await fresh.page.screenshot({ path: `${screenshots}browser-urgent-order-${language}.png` });
    });
  }
});

describe("public orders in a browser", () => {
  const waiting = async (account) =>
    (await ordersOf(account))
      .filter((o) => o.source === "public_page" && o.status === "pending_merchant_acceptance")
      .sort((a, b) => Date.parse(a.createdAt) - Date.parse(b.createdAt));

  it("announces the oldest with the count title; accept answers at once; a declined refusal sends nothing", async () => {
    const dialogs = [];
    fresh.page.on("dialog", (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
    await signIn(YASMINE);
    const [oldest, newest] = await waiting(YASMINE);
    const alert = fresh.page.locator(".urgent-order-alert");
    await alert.waitFor();
    assert.equal(await alert.locator("h2").textContent(), "2 commandes à accepter");
    assert.match(await alert.locator(".urgent-lines").textContent(), new RegExp(oldest.reference));
    await eventually(async () => (await notifications()).some((n) => n.title === "2 commandes à accepter"));
    const [announced, ...more] = (await notifications()).filter((n) => n.title.includes("à accepter"));
    assert.equal(announced.body, "Centre-ville, Bab Bhar · 19 TND");
    assert.equal(more.length, 0);

    await alert.getByRole("button", { name: "Refuser" }).click();
    await eventually(() => dialogs.length === 1);
    assert.equal(dialogs[0], "Refuser cette commande ?");
    await sleep(300);
    assert.equal((await fresh.rig.requests(`?method=POST&path=/api/orders/${oldest._id}/merchant-response`)).length, 0);

    await alert.getByRole("button", { name: "Accepter" }).click();
    const [answer] = await eventually(async () => {
      const answers = await fresh.rig.requests(`?method=POST&path=/api/orders/${oldest._id}/merchant-response`);
      return answers.length > 0 && answers;
    });
    assert.deepEqual(answer.body, { accepted: true });
    assert.equal(dialogs.length, 1, "accepting asks nothing");
    await eventually(async () => (await alert.locator("h2").textContent()) === "Nouvelle commande à accepter");
    assert.match(await alert.locator(".urgent-lines").textContent(), new RegExp(newest.reference));
  });

  it("the alarm rings in every list of the page, stops on view and on an empty queue, and starts again at the next refresh", async () => {
    fresh.page.on("dialog", (dialog) => void dialog.accept());
    await signIn(YASMINE);
    await fresh.page.locator(".urgent-order-alert").waitFor();
    const ringing = async (page = fresh.page) => {
      const before = await tones(page);
      await sleep(2200);
      return (await tones(page)) > before;
    };
    // A loaded machine may take longer than a ring's interval to ring again or to start the alarm.
    const ringsAgain = async (what, page = fresh.page) => {
      const before = await tones(page);
      await eventually(async () => (await tones(page)) > before).catch(() => assert.fail(what));
    };
    await ringsAgain("rings while orders wait");

    await fresh.page.locator(".urgent-order-alert").getByRole("button", { name: "Voir" }).click();
    await sleep(1300); // a sound already playing ends by itself
    assert.equal(await ringing(), false, "view stops the alarm");
    // The alert covers the list: the next refresh is a realtime one.
    await control("/emit", { merchant: YASMINE.id, event: "order:status:changed", payload: {} });
    await ringsAgain("the next refresh starts it again");

    for (const button of ["Accepter", "Refuser"]) {
      await fresh.page.locator(".urgent-order-alert button.urgent-accept:not([disabled])").waitFor();
      await fresh.page.locator(".urgent-order-alert").getByRole("button", { name: button }).click();
      await sleep(300);
    }
    await eventually(async () => (await fresh.page.locator(".urgent-order-alert").count()) === 0);
    await sleep(1300);
    assert.equal(await ringing(), false, "an empty queue stops it");

    // Two lists in one page: each shows the queue.
    await control("/orders", { merchant: YASMINE.id, source: "public_page", status: "pending_merchant_acceptance" });
    const two = await fresh.profile.openPage("?lists=2");
    await two.locator(".urgent-order-alert").nth(1).waitFor();
    await ringsAgain("a page with two lists rings too", two);
  });

  // A back end that ignores the `limit` asked for, or lists an order twice: the waiting order is
  // the stand-in's own, placed in a reply the test writes.
  const copies = (order, count) => Array.from({ length: count }, (_, index) => ({ ...order, _id: `${order._id}-copy-${index}`, reference: `${order.reference}-${index}` }));
  for (const [what, reply] of [
    ["80 orders (the page asks for 50) with the waiting one at index 55", (other, waits) => [...copies(other, 55), waits, ...copies(other, 24)]],
    ["the waiting order listed first as dispatching, then as waiting", (other, waits) => [...copies(other, 3), { ...waits, status: "dispatching" }, ...copies(other, 3), waits]],
  ]) {
    it(`a reply of ${what}: the alert names the order and the alarm rings`, async () => {
      for (const order of await waiting(YASMINE)) await setStatus(order, "cancelled");
      const other = (await ordersOf(YASMINE)).find((o) => o.status === "accepted");
      const waits = await control("/orders", { merchant: YASMINE.id, source: "public_page", status: "pending_merchant_acceptance", publicOrderSubtotal: 12.5 });
      await control("/faults", { method: "GET", path: "/api/orders/merchant", status: 200, body: { data: reply(other, waits) }, always: true });
      await signIn(YASMINE);
      const alert = fresh.page.locator(".urgent-order-alert");
      await alert.waitFor({ timeout: ANSWER_LIMIT_MS });
      assert.equal(await alert.locator("h2").textContent(), "Nouvelle commande à accepter");
      assert.equal(await alert.locator(".info").first().locator("strong").textContent(), waits.reference);
      assert.deepEqual((await cards()).filter((reference) => reference === waits.reference), [waits.reference]);
      await eventually(async () => (await notifications()).some((n) => n.title === "Nouvelle commande à accepter"));
      const rang = await eventually(() => tones());
      await eventually(async () => (await tones()) > rang); // and rings again
    });
  }

  /**
   * The page's clock, paused while the alert changes (`ANSWER_GUARD_MS` of web/orders/answerGuard.ts
   * is its guard), so that the guard passes only when the test drives it past, however slow the
   * machine; the alert's answers of the order in front, and whether they are live.
   */
  const ANSWER_GUARD_MS = 1000;
  async function pauseClock(page = fresh.page) {
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 10);
  }
  const answersIn = (alert) => ({
    reject: alert.locator("button.urgent-reject"),
    accept: alert.locator("button.urgent-accept"),
    live: () => alert.locator("button.urgent-reject:not([aria-disabled]) ~ button.urgent-accept:not([aria-disabled])").waitFor(),
    inFront: (order) => alert.locator(".info").first().locator("strong", { hasText: order.reference }).waitFor({ timeout: ANSWER_LIMIT_MS }),
  });
  const answersTo = async (order) => (await fresh.rig.requests(`?method=POST&path=/api/orders/${order._id}/merchant-response`)).map((r) => r.body);
  /** The page with its clock under the test's hand and in `language`, signed in, the alert up. */
  async function alertWithClock(language = "fr") {
    await fresh.page.clock.install();
    await fresh.page.evaluate((code) => localStorage.setItem("drovika_merchant_desktop_language", code), language);
    await fresh.page.setViewportSize({ width: 420, height: 900 });
    await fresh.page.reload();
    await fresh.page.waitForFunction(() => window.harness !== undefined);
    await signIn(YASMINE);
    const alert = fresh.page.locator(".urgent-order-alert");
    await alert.waitFor({ timeout: ANSWER_LIMIT_MS });
    return answersIn(alert);
  }

  for (const language of ["fr", "ar"]) {
    it(`the order in front changes just before a press (${language}): that press answers nothing, one after the guard answers the order shown`, async () => {
      const dialogs = [];
      fresh.page.on("dialog", (dialog) => {
        dialogs.push(dialog.message());
        void dialog.accept();
      });
      const [first, second] = await waiting(YASMINE);
      const answers = await alertWithClock(language);
      await answers.inFront(first);
      await answers.live();
      await pauseClock();
      await setStatus(first, "cancelled"); // the customer cancels: the next order comes to the front
      await answers.inFront(second);
      mkdirSync(SCREENSHOTS, { recursive: true });
      // The bar runs on the animation clock: held at its middle for the picture.
      await fresh.page.evaluate(() => document.getAnimations().forEach((a) => a.animationName === "urgent-guard" && (a.pause(), (a.currentTime = 500))));
      await fresh.page.screenshot({ path: `${SCREENSHOTS}browser-urgent-guard-during-${language}.png` });

      for (const button of [answers.reject, answers.accept]) {
        await button.click({ force: true }); // the pointer's own press, though the button says it is not live
        assert.equal(await button.evaluate((element) => element.disabled), false, "no answer under way");
      }
      assert.deepEqual(dialogs, []);
      assert.deepEqual([...(await answersTo(first)), ...(await answersTo(second))], []);

      await fresh.page.clock.runFor(ANSWER_GUARD_MS);
      await answers.live();
      await fresh.page.screenshot({ path: `${SCREENSHOTS}browser-urgent-guard-after-${language}.png` });
      await answers.reject.click();
      assert.deepEqual(dialogs, [language === "fr" ? "Refuser cette commande ?" : "رفض هذا الطلب؟"]);
      assert.deepEqual(await eventually(() => answersTo(second).then((sent) => sent.length > 0 && sent)), [{ accepted: false }]);
      assert.deepEqual(await answersTo(first), []);
      await fresh.page.clock.resume();
    });
  }

  it("a press begun on the order in front answers that order, though it leaves the front before the release", async () => {
    const dialogs = [];
    fresh.page.on("dialog", (dialog) => {
      dialogs.push(dialog.message());
      void dialog.accept();
    });
    const [first, second] = await waiting(YASMINE);
    const answers = await alertWithClock();
    await answers.inFront(first);
    await answers.live();
    await pauseClock();
    const box = await answers.accept.boundingBox();
    await fresh.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await fresh.page.mouse.down();
    await setStatus(first, "cancelled");
    await answers.inFront(second);
    await fresh.page.mouse.up();
    assert.deepEqual(await eventually(() => answersTo(first).then((sent) => sent.length > 0 && sent)), [{ accepted: true }]);
    // The back end refuses an answer to an order that no longer waits, and the merchant is told.
    await eventually(() => dialogs.length > 0);
    assert.deepEqual(dialogs, ["Cette commande n'attend pas de réponse"]);
    assert.deepEqual(await answersTo(second), []);
    await fresh.page.clock.resume();
  });

  it("sums public orders as the summary says", async () => {
    const cases = [
      [{ publicOrderSubtotal: 12.5, deliveryFee: 7 }, "Sakiet Ezzit · 19.5 TND"],
      [{ items: [{ price: 3, quantity: 2 }, { price: 1.25, quantity: 1 }], deliveryFee: 7 }, "Sakiet Ezzit · 14.25 TND"],
      [{ deliveryFee: 7 }, "Sakiet Ezzit · 7 TND"],
    ];
    fresh.page.on("dialog", (dialog) => void dialog.accept());
    await signIn(NAJMA);
    await waitForCards((shown) => shown.length === 1);
    for (const [fields, summary] of cases) {
      const order = await control("/orders", {
        merchant: NAJMA.id,
        source: "public_page",
        status: "pending_merchant_acceptance",
        dropoffArea: { _id: "area-sakiet", name: { fr: "Sakiet Ezzit", ar: "ساقية الزيت" } },
        ...fields,
      });
      const alert = fresh.page.locator(".urgent-order-alert", { hasText: order.reference });
      await alert.waitFor();
      assert.equal(await alert.locator(".info").nth(3).locator("strong").textContent(), summary);
      await alert.getByRole("button", { name: "Refuser" }).click();
      await alert.waitFor({ state: "detached" });
    }
  });
});
