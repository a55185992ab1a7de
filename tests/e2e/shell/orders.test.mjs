// The order windows in the real shell under Xvfb, against the stand-in back end on the test
// build's loopback addresses: the public-order watcher, the urgent alert, the selected order,
// the details window and its links.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { standInControl } from "../standin.mjs";
import { clickIn, element, parkPointer, screenshotWindow } from "./desk.mjs";
import { signInScript } from "./pages.mjs";
import { launchShell, startSession, waitFor } from "./rig.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const screenshotDir = path.join(repoRoot, "build", "screenshots");
const API = "http://127.0.0.1:47810";
const MERCHANT = "merchant-yasmine";

let stack;
let session;
let shell;
let monitor;
let openedRecord;

/** A stand-in for the desktop's browser and dialler: GIO's handler for http, https and tel. */
function registerUrlHandler(dirs) {
  openedRecord = path.join(dirs.root, "opened-urls");
  const handler = path.join(dirs.root, "record-url");
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${openedRecord}'\n`);
  chmodSync(handler, 0o755);
  const applications = path.join(dirs.data, "applications");
  mkdirSync(applications, { recursive: true });
  const schemes = ["http", "https", "tel"];
  writeFileSync(
    path.join(applications, "drovika-test-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${handler} %u\nMimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join("")}\n`,
  );
  writeFileSync(
    path.join(dirs.config, "mimeapps.list"),
    `[Default Applications]\n${schemes.map((s) => `x-scheme-handler/${s}=drovika-test-opener.desktop\n`).join("")}`,
  );
}

const opened = () => (existsSync(openedRecord) ? readFileSync(openedRecord, "utf8").split("\n").filter(Boolean) : []);

const control = (route, body) => standInControl(route, body, API);

const requests = async (method, route) => (await control(`/requests?method=${method}&path=${encodeURIComponent(route)}`)).data;
const ordersOf = async () => (await control(`/orders?merchant=${MERCHANT}`)).data;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Page scripts run as the body of an async function in the window's page.
const page = {
  count: (selector) => `return document.querySelectorAll(${JSON.stringify(selector)}).length;`,
  text: (selector) => `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null;`,
  click: (selector) => `document.querySelector(${JSON.stringify(selector)}).click(); return true;`,
  clickIn: (container, text) => `
    const scope = document.querySelector(${JSON.stringify(container)});
    const button = [...scope.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(text)});
    button.click();
    return true;`,
  // The shell's own dialogs would block the page: answer them as the merchant would.
  answerDialogs: `window.confirm = () => true; window.alert = () => {}; return true;`,
  liveAnswers: ".urgent-order-alert :is(.urgent-reject, .urgent-accept):not([aria-disabled]):not([disabled])",
  expandedReference: `return document.querySelector(".order-card.expanded .order-reference small")?.textContent ?? null;`,
  cardStatus: (reference) => `
    const card = [...document.querySelectorAll(".order-card")].find((c) => c.querySelector(".order-reference small")?.textContent === ${JSON.stringify(reference)});
    return card?.querySelector(".status")?.className ?? null;`,
};

async function waitIn(label, script, accept = Boolean, what = script) {
  return waitFor(() => shell.evalIn(label, script), accept, { what });
}

async function settle(label) {
  await shell.evalIn(label, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await sleep(700);
}

async function screenshot(name) {
  mkdirSync(screenshotDir, { recursive: true });
  await session.screenshot(path.join(screenshotDir, name));
}

before(async () => {
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  session = await startSession({ notifications: true });
  registerUrlHandler(session.dirs);
  monitor = session.spawn("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications',member='Notify'"]);
  shell = await launchShell(session);
  for (const label of ["main", "create", "active"]) await shell.waitForPage(label);
  // No public order waits when the merchant signs in: the test places one later.
  for (const order of await ordersOf()) {
    if (order.status === "pending_merchant_acceptance") await control(`/orders/${order._id}/status`, { status: "cancelled" });
  }
  await waitIn("main", page.count("input.credential-input"), (n) => n === 2, "the sign-in form");
  await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
  await waitIn("active", page.count(".order-card"), (n) => n > 0, "the active orders");
  for (const label of ["main", "create", "active"]) await shell.evalIn(label, page.answerDialogs);
});

after(async () => {
  await shell?.stop();
  await session?.stop();
  await stack?.close();
});

describe("orders in the shell", () => {
  it("a public order arriving while the merchant is in main brings active forward; only active shows the alert", async () => {
    await shell.evalIn("active", "await window.__drovikaShell.invoke('plugin:window|hide'); return true;").catch(() => {});
    await shell.evalIn("main", "await window.__drovikaShell.invoke('show_main'); return true;");
    await waitFor(() => shell.window("active"), (w) => !w.visible, { what: "active to hide" });
    const placed = await control("/orders", {
      merchant: MERCHANT,
      source: "public_page",
      status: "pending_merchant_acceptance",
      thirdParty: { name: "Salma", phone: "25111333" },
      publicOrderSubtotal: 12.5,
    });
    await waitFor(() => shell.window("active"), (w) => w.visible && w.focused, { what: "active in front" });
    await waitIn("active", page.count(".urgent-order-alert"), (n) => n === 1, "the urgent alert in active");
    assert.match(await shell.evalIn("active", page.text(".urgent-order-alert .urgent-lines")), new RegExp(placed.reference));
    for (const label of ["main", "create", "launcher"]) assert.equal(await shell.evalIn(label, page.count(".urgent-order-alert")), 0, label);
    await waitFor(() => monitor.output, (output) => output.includes(`string "Nouvelle commande à accepter · ${placed.reference}"`), {
      what: "the watcher's notification",
    });
    await settle("active");
    await screenshot("shell-urgent-order-fr.png");

    // View opens the order's details window.
    await shell.evalIn("active", page.clickIn(".urgent-order-alert", "Voir"));
    const label = `details-${placed._id}`;
    await waitFor(() => shell.window(label), (w) => w?.visible, { what: "the details window" });
    await shell.waitForPage(label);
    await waitIn(label, page.text(".reference-chip"), (text) => text?.includes(placed.reference), "the order in its details");
    await waitIn("active", page.count(page.liveAnswers), (n) => n === 2, "the alert's answers live");
    await shell.evalIn("active", page.clickIn(".urgent-order-alert", "Accepter"));
    await waitIn("active", page.count(".urgent-order-alert"), (n) => n === 0, "the queue to empty");
  });

  it("an order created in create appears expanded in active", async () => {
    // What the new-delivery form does with a created order: store it as the selected order, then show active.
    const created = await shell.evalIn(
      "create",
      `const { token } = JSON.parse(localStorage.getItem("drovika_merchant_desktop_auth"));
       const reply = await fetch(${JSON.stringify(`${API}/api/orders`)}, {
         method: "POST",
         headers: { "content-type": "application/json", authorization: "Bearer " + token, "Idempotency-Key": crypto.randomUUID(),
                    "X-Drovika-Platform": "windows", "X-Drovika-Contract": "20260919" },
         body: JSON.stringify({ orderType: "outbound", thirdParty: { phone: "98765432" }, dropoffAreaId: "area-sakiet" }),
       });
       const order = await reply.json();
       localStorage.setItem("drovika_merchant_desktop_select_order", JSON.stringify({ orderId: order._id, updatedAt: Date.now() }));
       await window.__drovikaShell.invoke("show_active");
       return order;`,
    );
    await waitIn("active", page.expandedReference, (reference) => reference === created.reference, "the new order expanded");
    await settle("active");
    await screenshot("shell-active-expanded-fr.png");
  });

  it("a details window follows its own order only, and mark ready updates it at once", async () => {
    const order = (await ordersOf()).find((o) => o.status === "accepted" && o.orderType === "outbound" && typeof o.driverId === "object");
    const other = (await ordersOf()).find((o) => o.status === "dispatching");
    await shell.evalIn("active", `await window.__drovikaShell.invoke("show_details", { orderId: ${JSON.stringify(order._id)} }); return true;`);
    const label = `details-${order._id}`;
    await shell.waitForPage(label);
    await shell.evalIn(label, page.answerDialogs);
    await waitIn(label, page.text(".details-hero .status"), (text) => text === "Acceptée", "the order's status");
    const fetches = async () => (await requests("GET", `/api/orders/${order._id}`)).length;
    const before = await fetches();

    await control("/emit", { merchant: MERCHANT, event: "order:driver:changed", payload: { orderId: other._id, reference: other.reference } });
    await control(`/orders/${other._id}/status`, { status: "offered" });
    await sleep(800);
    assert.equal(await fetches(), before, "another order's events fetch nothing");
    await control(`/orders/${order._id}/driver`, { driverId: "driver-sami" });
    await waitIn(label, page.text(".people-grid"), (text) => text?.includes("Sami Trabelsi"), "the new driver");
    assert.equal(await fetches(), before + 1);

    await waitIn(label, page.count(".details-actions button.ready"), (n) => n === 1, "the ready button");
    await shell.evalIn(label, page.click(".details-actions button.ready"));
    await waitIn(label, page.text(".details-hero .status"), (text) => text === "Prête pour ramassage", "ready at once");
    await waitIn("active", page.cardStatus(order.reference), (name) => name?.includes("ready_for_pickup"), "active follows");
    await settle(label);
    await screenshot("shell-details-fr.png");
  });

  it("the telephone links and the tracking link reach the URL opener", async () => {
    const order = (await ordersOf()).find((o) => o.publicTrackingToken && typeof o.driverId === "object" && o.thirdParty?.phone);
    await shell.evalIn("main", `await window.__drovikaShell.invoke("show_details", { orderId: ${JSON.stringify(order._id)} }); return true;`);
    const label = `details-${order._id}`;
    await shell.waitForPage(label);
    await waitIn(label, page.count("a.call-action"), (n) => n === 2, "the call links");
    await shell.evalIn(label, `for (const link of document.querySelectorAll("a.call-action")) link.click(); return true;`);
    await shell.evalIn(label, page.click(".tracking-actions a[target=_blank]"));
    const expected = [`tel:${order.driverId.phone}`, `tel:${order.thirdParty.phone}`];
    const urls = (await waitFor(opened, (list) => list.length >= 3, { what: "three opened URLs" })).map(decodeURI);
    for (const url of expected) assert.ok(urls.includes(url), `${url} in ${urls}`);
    assert.ok(urls.some((url) => url.endsWith(`/track/${order.publicTrackingToken}`)), urls.join(" "));
    assert.equal(await shell.evalIn(label, "return location.protocol"), "drovika:", "the page stayed");
  });
});

// The page's timers of 1 s, the guard of the alert's answers among them (ANSWER_GUARD_MS of
// web/orders/answerGuard.ts), are held until the test lets them run: a loaded machine never lets
// the guard pass early.
const guardClock = {
  hold: `window.__heldGuards = [];
    window.__pageSetTimeout = window.setTimeout;
    window.setTimeout = (run, ms, ...args) =>
      ms === 1000 ? (window.__heldGuards.push(() => run(...args)), -1) : window.__pageSetTimeout(run, ms, ...args);
    return true;`,
  release: `window.setTimeout = window.__pageSetTimeout;
    for (const run of window.__heldGuards.splice(0)) run();
    return true;`,
};
// What the merchant's presses did in the page: clicks that reached it, and the questions asked.
const recordPresses = `window.__clicks = 0;
  document.addEventListener("click", () => (window.__clicks += 1), true);
  window.__asked = [];
  window.confirm = (text) => (window.__asked.push(text), true);
  window.alert = () => {};
  return true;`;

const waitingOrder = (fields = {}) =>
  control("/orders", { merchant: MERCHANT, source: "public_page", status: "pending_merchant_acceptance", publicOrderSubtotal: 12.5, ...fields });
const answersTo = async (order) => (await requests("POST", `/api/orders/${order._id}/merchant-response`)).map((r) => r.body);

describe("customers' orders are never missed, nor answered by mistake, in the shell", () => {
  before(async () => {
    for (const w of await shell.windows()) {
      if (w.label.startsWith("details-")) await shell.evalIn(w.label, "await window.__drovikaShell.invoke('plugin:window|close'); return true;").catch(() => {});
    }
  });

  it("a waiting order at index 55 of an 80-order reply brings active forward from main, is notified and shown", async () => {
    await shell.evalIn("active", "await window.__drovikaShell.invoke('plugin:window|hide'); return true;").catch(() => {});
    await shell.evalIn("main", "await window.__drovikaShell.invoke('show_main'); return true;");
    await waitFor(() => shell.window("active"), (w) => !w.visible, { what: "active to hide" });
    const other = (await ordersOf()).find((o) => o.status === "accepted");
    const copies = (count) => Array.from({ length: count }, (_, k) => ({ ...other, _id: `${other._id}-copy-${k}`, reference: `${other.reference}-${k}` }));
    const waits = await waitingOrder({ thirdParty: { name: "Salma", phone: "25111333" } });
    await control("/faults", { method: "GET", path: "/api/orders/merchant", status: 200, body: { data: [...copies(55), waits, ...copies(24)] }, always: true });
    try {
      await waitFor(() => shell.window("active"), (w) => w.visible && w.focused, { what: "active in front" });
      await waitIn("active", page.text(".urgent-order-alert .urgent-lines"), (text) => text?.includes(waits.reference), "the alert naming the order");
      await waitFor(() => monitor.output, (output) => output.includes(`string "Nouvelle commande à accepter · ${waits.reference}"`), {
        what: "main's watcher's notification",
      });
    } finally {
      await fetch(`${API}/__test/faults`, { method: "DELETE" });
    }
    await control(`/orders/${waits._id}/status`, { status: "cancelled" });
    await waitIn("active", page.count(".urgent-order-alert"), (n) => n === 0, "the queue to empty");
  });

  for (const language of ["fr", "ar"]) {
    it(`the order in front changes under the pointer (${language}): the real press answers nothing until the guard has passed`, async () => {
      const shots = path.join(screenshotDir, "urgent-guard");
      mkdirSync(shots, { recursive: true });
      await shell.evalIn("active", `localStorage.setItem("drovika_merchant_desktop_language", ${JSON.stringify(language)}); location.reload(); return true;`).catch(() => {});
      await shell.waitForPage("active");
      await waitIn("active", "return document.documentElement.lang", (lang) => lang === language, "the page in its language");
      await shell.evalIn("active", recordPresses);
      await shell.evalIn("active", "await window.__drovikaShell.invoke('show_active'); return true;");

      const first = await waitingOrder({ thirdParty: { name: "Salma", phone: "25111333" }, createdAt: new Date(Date.now() - 60_000).toISOString() });
      const second = await waitingOrder({ thirdParty: { name: "Ines", phone: "25222444" } });
      const inFront = (order) => waitIn("active", page.text(".urgent-order-alert .info strong"), (text) => text === order.reference, `${order.reference} in front`);
      await inFront(first);
      await waitIn("active", page.count(page.liveAnswers), (n) => n === 2, "the answers live");
      await shell.evalIn("active", guardClock.hold);
      await control(`/orders/${first._id}/status`, { status: "cancelled" }); // the customer cancels
      await inFront(second);
      assert.equal(await shell.evalIn("active", page.count(".urgent-order-alert [aria-disabled=true] .urgent-guard")), 2);
      // The bar runs on the animation clock, not on the held timers: held at its middle for the picture.
      await shell.evalIn("active", `for (const a of document.getAnimations()) if (a.animationName === "urgent-guard") { a.pause(); a.currentTime = 500; } return true;`);
      await parkPointer(shell);
      await screenshotWindow(shell, "active", path.join(shots, `shell-during-${language}.png`));

      const clicks = await shell.evalIn("active", "return window.__clicks");
      await clickIn(shell, "active", element(".urgent-order-alert .urgent-reject"));
      await waitIn("active", "return window.__clicks", (n) => n > clicks, "the press to reach the page");
      assert.deepEqual(await shell.evalIn("active", "return window.__asked"), []);
      assert.equal(await shell.evalIn("active", page.count(".urgent-order-alert button:disabled")), 0, "no answer under way");
      assert.deepEqual(await answersTo(second), []);

      await shell.evalIn("active", guardClock.release);
      await waitIn("active", page.count(page.liveAnswers), (n) => n === 2, "the answers live");
      await parkPointer(shell);
      await screenshotWindow(shell, "active", path.join(shots, `shell-after-${language}.png`));
      await clickIn(shell, "active", element(".urgent-order-alert .urgent-reject"));
      await waitIn("active", "return window.__asked", (asked) => asked.length === 1, "the question");
      assert.deepEqual(await shell.evalIn("active", "return window.__asked"), [language === "fr" ? "Refuser cette commande ?" : "رفض هذا الطلب؟"]);
      assert.deepEqual(await waitFor(() => answersTo(second), (sent) => sent.length > 0, { what: "the refusal" }), [{ accepted: false }]);
      assert.deepEqual(await answersTo(first), []);
      await waitIn("active", page.count(".urgent-order-alert"), (n) => n === 0, "the queue to empty");
    });
  }
});
