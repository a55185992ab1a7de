// The urgent alert's view button in the real shell: the order's details window comes to the front
// and stays there, the order already announced is not announced again, and a public order that
// starts waiting afterwards still brings the active-orders panel forward.
import { after, before, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import path from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { refusePublicOrders, standInControl } from "../standin.mjs";
import { clickIn, elementWithText, screenshotShownWindows } from "./desk.mjs";
import { signInScript } from "./pages.mjs";
import { buildDir, launchShell, startSession, waitFor } from "./rig.mjs";
import { shellWindow, shellWindows, x } from "./x11.mjs";

const API = "http://127.0.0.1:47810";
const THROTTLE_MS = 2500;
const SIGNED_IN_WINDOWS = ["main", "create", "active", "launcher"];
const js = JSON.stringify;
const shots = path.join(buildDir, "screenshots", "urgent-view");

let stack;
let session;
let shell;
let monitor;
let activeClient;

const env = () => session.env;
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const titleOf = (order) => `Nouvelle commande à accepter · ${order.reference}`;
/** How many Notify calls the session bus carried with this title. */
const notified = (title) => monitor.output.split(`string ${js(title)}`).length - 1;
const waitIn = (label, script, what) => waitFor(() => shell.evalIn(label, script), Boolean, { what });

const activeWindow = async () => Number((await x(env(), "xprop", "-root", "_NET_ACTIVE_WINDOW")).match(/(0x[0-9a-f]+)/)?.[1]);
/** The shell's client windows, bottom to top, as the window manager stacks them. */
const stacking = async () => {
  const ours = new Set((await shellWindows(env())).map(Number));
  const text = await x(env(), "xprop", "-root", "_NET_CLIENT_LIST_STACKING");
  return [...text.matchAll(/0x[0-9a-f]+/g)].map(([id]) => Number(id)).filter((id) => ours.has(id));
};

/** The shell's X window that appears after `known` was listed. */
const newClient = (known, what) =>
  waitFor(async () => (await shellWindows(env())).find((id) => !known.includes(id)), Boolean, { what }).then(Number);

const placePublicOrder = (name) =>
  standInControl(
    "/orders",
    { merchant: "20000001", source: "public_page", status: "pending_merchant_acceptance", thirdParty: { name, phone: "25111333" }, publicOrderSubtotal: 12.5 },
    API,
  );

async function activeInFront(what) {
  await waitFor(() => shell.window("active"), (w) => w.visible && w.focused, { what });
  await waitFor(activeWindow, (id) => id === activeClient, { what: `${what} on the X server` });
}

before(async () => {
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  session = await startSession({ notifications: true });
  monitor = session.spawn("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications',member='Notify'"]);
  shell = await launchShell(session);
  for (const label of SIGNED_IN_WINDOWS) await shell.waitForPage(label);
  // Found by its title before sign-in retitles the windows after the operator.
  activeClient = Number(await shellWindow(env(), "active"));
  await refusePublicOrders(API, DEMO_ACCOUNTS.main);
  await waitIn("main", `return document.querySelectorAll("input.credential-input").length === 2;`, "the sign-in form");
  await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
  await waitIn("active", `return document.querySelector(".order-card") !== null;`, "the active orders");
  // The active panel learns of a new order through its realtime connection: every signed-in
  // window's socket is up before an order is placed.
  const sockets = async () => (await standInControl("/state", undefined, API)).merchants.find((m) => m.phone === "20000001")?.sockets;
  await waitFor(sockets, (n) => n === SIGNED_IN_WINDOWS.length, { what: "a realtime connection per window" });
});

after(async () => {
  await shell?.stop();
  await session?.stop();
  await stack?.close();
});

it("view puts the order's details in front for good and announces nothing again; a later public order brings active forward", async () => {
  const first = await placePublicOrder("Salma");
  await activeInFront("active in front for the waiting order");
  await waitIn("active", `return document.querySelector(".urgent-order-alert") !== null;`, "the urgent alert");
  await waitFor(() => notified(titleOf(first)), (n) => n >= 1, { what: "the order's notification" });
  // The merchant reads the alert for longer than the notification throttle keeps a repeat away.
  await pause(THROTTLE_MS + 500);
  // Mostly one; two when two windows read the shared throttle entry at the same moment.
  const announced = notified(titleOf(first));

  const known = await shellWindows(env());
  await clickIn(shell, "active", elementWithText(".urgent-order-alert button", "Voir"));
  const label = `details-${first._id}`;
  await waitFor(() => shell.window(label), (w) => w?.visible, { what: "the details window" });
  await shell.waitForPage(label);
  await waitIn(label, `return document.querySelector(".reference-chip")?.textContent.includes(${js(first.reference)}) ?? false;`, "the order in its details");
  const details = await newClient(known, "the details' X window");
  await waitFor(activeWindow, (id) => id === details, { what: "the details window focused on the X server" });

  // Two seconds on, and at every look in between, the details window keeps the focus and the top.
  const seen = [];
  const until = performance.now() + 2000;
  while (performance.now() < until) {
    seen.push({ active: await activeWindow(), top: (await stacking()).at(-1), focused: (await shell.window(label)).focused });
  }
  const lost = seen.filter((look) => look.active !== details || look.top !== details || !look.focused);
  rmSync(shots, { recursive: true, force: true });
  await screenshotShownWindows(shell, shots, "after-view");
  assert.deepEqual(lost, [], `the details window (${details}) lost the front to ${js(lost[0])}; active is ${activeClient}`);
  assert.equal(notified(titleOf(first)) - announced, 0, `no notification again: ${monitor.output.slice(-3000)}`);

  // A public order that starts waiting now is announced once and brings active forward.
  const second = await placePublicOrder("Ines");
  await activeInFront("active in front for the new order");
  await waitFor(() => notified(titleOf(second)), (n) => n >= 1, { what: "the new order's notification" });
});
