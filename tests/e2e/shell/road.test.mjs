// The road of one delivery in the real shell under Xvfb, against the stand-in back end, once in
// French and once in Arabic: sign-in in main, the launcher's big bubble, the keypad window's
// keys, creation, the badge, a status change notified on the session bus, a details window and
// sign-out. Real pointer input through xdotool; window states read back from the X server; a
// picture of every shown window at each step under build/test/screenshots/road/<language>/.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import path from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { headOnOneLine } from "../layout.mjs";
import { activeOrderCount, refusePublicOrders } from "../standin.mjs";
import { clickIn, element, elementWithText, parkPointer, screenshotShownWindows } from "./desk.mjs";
import { signInScript, signOutScript } from "./pages.mjs";
import { buildDir, launchShell, startSession, waitFor } from "./rig.mjs";
import { isMapped, shellWindow, shellWindows, x } from "./x11.mjs";

const LANGUAGE_KEY = "drovika_merchant_desktop_language";
const PHONE = "98765432";
const ROADS = {
  fr: { dir: "ltr", area: "Sakiet Ezzit", ready: "Prête pour ramassage" },
  ar: { dir: "rtl", area: "ساقية الزيت", ready: "جاهزة للاستلام" },
};
// Generous: the machine may be loaded; nothing here measures time.
const js = JSON.stringify;

const stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
const sessions = [];

after(async () => {
  for (const session of sessions) await session.stop();
  await stack.close();
});

async function control(route, body) {
  const reply = await fetch(`${stack.production.url}/__test${route}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : js(body),
  });
  if (!reply.ok) throw new Error(`${route}: ${reply.status} ${await reply.text()}`);
  return reply.json();
}

/** One road: a session of its own with a notification daemon and a monitor of its Notify calls. */
function road(language) {
  const expected = ROADS[language];
  const shots = path.join(buildDir, "screenshots", "road", language);
  let session;
  let shell;
  let monitor;
  const clients = {};

  const env = () => session.env;
  const waitIn = (label, script, what) => waitFor(() => shell.evalIn(label, script), Boolean, { what });
  const waitForWindow = (label, accept, what) =>
    waitFor(() => shell.window(label), (w) => w !== undefined && accept(w), { what });
  const mapped = (kind, state) =>
    waitFor(() => isMapped(env(), clients[kind]), (now) => now === state, { what: `${kind} mapped: ${state}` });
  const activeWindow = async () => Number((await x(env(), "xprop", "-root", "_NET_ACTIVE_WINDOW")).match(/(0x[0-9a-f]+)/)?.[1]);
  const focusedOnX = (kind) =>
    waitFor(activeWindow, (id) => id === Number(clients[kind]), { what: `${kind} focused on the X server` });
  const badge = () => shell.evalIn("launcher", `return document.querySelector(".bubble-badge")?.textContent ?? null;`);
  const newClient = (known, what) =>
    waitFor(async () => (await shellWindows(env())).find((id) => !known.includes(id)), Boolean, { what });
  const picture = async (step) => {
    await parkPointer(shell);
    return screenshotShownWindows(shell, shots, step);
  };

  async function startShell() {
    shell = await launchShell(session);
    for (const label of ["main", "create", "active", "launcher"]) await shell.waitForPage(label);
    await waitIn("main", `return document.querySelector("main.login input.credential-input") !== null;`, "the sign-in form");
    await waitIn("launcher", `return document.querySelector(".launcher .bubble-big") !== null;`, "the launcher's bubbles");
  }

  return async () => {
    rmSync(shots, { recursive: true, force: true });
    session = await startSession({ notifications: true });
    sessions.push(session);
    monitor = session.spawn("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications',member='Notify'"]);
    await startShell();
    if (language !== "fr") {
      // The language is read when a page starts: store it, then start the shell again.
      await shell.evalIn("main", `localStorage.setItem(${js(LANGUAGE_KEY)}, ${js(language)}); return true;`);
      await shell.exit();
      await startShell();
    }
    for (const label of ["main", "launcher", "create"]) {
      assert.equal(await shell.evalIn(label, "return document.documentElement.dir"), expected.dir, label);
    }
    // Found by their titles before sign-in retitles every window after the operator.
    for (const kind of ["main", "create", "active", "launcher"]) clients[kind] = await shellWindow(env(), kind);
    await mapped("main", true);
    await mapped("launcher", true);
    await mapped("create", false);
    await mapped("active", false);
    await picture("1-signed-out");

    // Sign-in. Waiting public orders would bring active forward on its own.
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    const count = await activeOrderCount(stack.production.url, DEMO_ACCOUNTS.main);
    await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
    await waitIn("main", `return document.querySelector("main.main .action-grid") !== null;`, "the home");
    await waitIn("create", `return document.querySelector(".create-flow") !== null;`, "the new-delivery form");
    await waitFor(badge, (text) => text === String(count), { what: `the badge at ${count}` });
    await waitIn("main", `return document.querySelector(".embedded .order-card") !== null;`, "the home's active orders");
    const head = await shell.evalIn("main", `return ${headOnOneLine("main.main .embedded")};`);
    assert.ok(head.oneLine, `the home's active-orders head on one line: ${js(head.boxes)}`);
    await picture("2-signed-in");

    // The big bubble opens create; both pages note the time (one clock) for the figure.
    await shell.evalIn(
      "launcher",
      `window.__clickedAt = null;
       document.addEventListener("click", () => (window.__clickedAt = performance.timeOrigin + performance.now()), { capture: true, once: true });
       return true;`,
    );
    await shell.evalIn(
      "create",
      `window.__shownAt = null;
       document.addEventListener("visibilitychange", () => {
         if (document.visibilityState === "visible") requestAnimationFrame(() => (window.__shownAt ??= performance.timeOrigin + performance.now()));
       });
       return true;`,
    );
    await clickIn(shell, "launcher", element(".bubble-big"));
    await mapped("create", true);
    await focusedOnX("create");
    await waitForWindow("create", (w) => w.visible && w.focused, "create shown and focused");
    const clickedAt = await waitIn("launcher", "return window.__clickedAt", "the click in the launcher");
    const shownAt = await waitIn("create", "return window.__shownAt", "create's first frame once shown");
    console.log(`[${language}] big bubble click to create's first frame once shown: ${Math.round(shownAt - clickedAt)} ms`);
    assert.equal((await shell.window("active")).visible, false);
    await picture("3-create");

    // The keypad window types the phone into create, key by key.
    await clickIn(shell, "create", elementWithText('[data-section="area"] button', expected.area));
    await waitIn("create", `return document.querySelector("input.phone-input") !== null;`, "the phone field");
    const known = await shellWindows(env());
    await shell.evalIn("create", "await window.__drovikaShell.invoke('show_phone_keypad', {}); return true;");
    clients.keypad = await newClient(known, "the keypad's X window");
    await mapped("keypad", true);
    await shell.waitForPage("phone-keypad");
    await waitIn("phone-keypad", `return document.querySelectorAll(".keypad-grid button").length === 12;`, "the keypad's keys");
    const rowStartsLeft = await shell.evalIn(
      "phone-keypad",
      `const [one, , three] = document.querySelectorAll(".keypad-grid button");
       return one.getBoundingClientRect().left < three.getBoundingClientRect().left;`,
    );
    assert.equal(rowStartsLeft, true, "the keys read 1 2 3 from left to right");
    for (let typed = 1; typed <= PHONE.length; typed += 1) {
      await clickIn(shell, "phone-keypad", elementWithText(".keypad-grid button", PHONE[typed - 1]));
      await waitIn("create", `return document.querySelector("input.phone-input").value === ${js(PHONE.slice(0, typed))};`, `${typed} digits typed`);
    }
    await waitIn("create", `return document.querySelector(".sticky-actions button.primary")?.disabled === false;`, "the create button enabled");
    await waitIn("create", `return document.querySelector(".fee strong") !== null;`, "the estimate");
    await picture("4-keypad");

    // Create: create and the keypad hide, active comes forward with the new order expanded.
    await clickIn(shell, "create", element(".sticky-actions button.primary"));
    await mapped("create", false);
    await mapped("keypad", false);
    await mapped("active", true);
    await focusedOnX("active");
    await waitForWindow("active", (w) => w.visible && w.focused, "active shown and focused");
    for (const label of ["create", "phone-keypad"]) assert.equal((await shell.window(label))?.visible ?? false, false, label);
    const order = (await control("/created-orders?merchant=20000001")).data.at(-1);
    assert.equal(order.thirdParty.phone, PHONE);
    await waitIn(
      "active",
      `return document.querySelector(".order-card.expanded .order-reference small")?.textContent === ${js(order.reference)};`,
      "the new order expanded in active",
    );
    await waitFor(badge, (text) => text === String(count + 1), { what: `the badge at ${count + 1}` });
    await picture("5-created");

    // The order gets ready: the list notifies it through the session's notification service.
    await control(`/orders/${order._id}/status`, { status: "ready_for_pickup" });
    await waitIn(
      "active",
      `const card = document.querySelector(".order-card.expanded");
       return card?.querySelector(".status")?.textContent.trim() === ${js(expected.ready)};`,
      "the card ready for pickup",
    );
    await waitFor(
      () => monitor.output,
      (output) => output.includes(order.reference) && output.includes(`string ${js(expected.ready)}`),
      { what: "the notification on the session bus" },
    );
    await picture("6-ready");

    // The card's order in a details window of its own.
    const beforeDetails = await shellWindows(env());
    await shell.evalIn("active", `await window.__drovikaShell.invoke("show_details", { orderId: ${js(order._id)} }); return true;`);
    const details = `details-${order._id}`;
    clients.details = await newClient(beforeDetails, "the details' X window");
    await mapped("details", true);
    await shell.waitForPage(details);
    await waitIn(details, `return document.querySelector(".reference-chip")?.textContent.includes(${js(order.reference)}) ?? false;`, "the order's details");
    await waitIn(details, `return document.querySelector(".details-hero .status")?.textContent.trim() === ${js(expected.ready)};`, "its status");
    await picture("7-details");

    // Sign-out in main, while main is hidden: the protected windows hide, main comes forward.
    await shell.evalIn("main", `await window.__drovikaShell.invoke("plugin:window|hide", {}); return true;`);
    await mapped("main", false);
    await shell.evalIn("main", signOutScript);
    await mapped("active", false);
    await waitFor(badge, (text) => text === null, { what: "the badge gone" });
    await mapped("main", true);
    await focusedOnX("main");
    await waitIn("main", `return document.querySelector("main.login input.credential-input") !== null;`, "the sign-in form again");
    for (const label of ["create", "active", "phone-keypad"]) assert.equal((await shell.window(label))?.visible ?? false, false, label);
    assert.equal((await shell.window("launcher")).visible, true);
    await picture("8-signed-out");
    await shell.stop();
  };
}

describe("the road of one delivery in the shell", () => {
  for (const language of Object.keys(ROADS)) it(`in ${language === "fr" ? "French" : "Arabic"}`, road(language));
});
