// An earlier attempt's order in the real shell under Xvfb, against the stand-in back end, once in
// French and once in Arabic: Create fails with a 503 (the order stays stored under its key), the
// merchant types another order (in Arabic after signing out and in again) and presses Create.
// The stored order goes out and is created; the panel stays open on the typed order, names the
// order that went out and says that the one on screen is not created yet; one more press creates
// it. Real clicks through xdotool; pictures under build/test/screenshots/earlier-order/<language>/.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import path from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { badgeInView } from "../layout.mjs";
import { refusePublicOrders, standInControl } from "../standin.mjs";
import { clickIn, element, elementWithText, parkPointer, screenshotShownWindows } from "./desk.mjs";
import { signInScript, signOutScript } from "./pages.mjs";
import { buildDir, launchShell, startSession, waitFor } from "./rig.mjs";

const LANGUAGE_KEY = "drovika_merchant_desktop_language";
const ACTIVE_COUNT_KEY = "drovika_merchant_desktop_active_count";
const STORED_PHONE = "11112222";
const SCREEN_PHONE = "33334444";
const TEXTS = {
  fr: {
    area: "Sakiet Ezzit",
    error: "Service indisponible",
    notice: (order) =>
      `Une commande précédente, restée en attente, a été créée à la place de celle-ci : ${order}.` +
      "La commande à l'écran n'est pas encore créée : appuyez de nouveau sur Créer pour la créer.",
  },
  ar: {
    area: "ساقية الزيت",
    error: "Service indisponible",
    notice: (order) =>
      `تم إنشاء طلب سابق كان معلّقاً بدلاً من هذا الطلب: ${order}.` + "الطلب المعروض لم يُنشأ بعد: اضغط على «إنشاء» مرة أخرى لإنشائه.",
  },
};
// Generous: the machine may be loaded; nothing here measures time.
const js = JSON.stringify;

const stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
const control = (route, body) => standInControl(route, body, stack.production.url);
const sessions = [];

after(async () => {
  for (const session of sessions) await session.stop();
  await stack.close();
});

/** Whether the element is inside the window and nothing covers it (the sticky footer included). */
const inView = (selector) => `
  const element = document.querySelector(${js(selector)});
  const box = element.getBoundingClientRect();
  const seen = document.elementFromPoint(box.left + box.width / 2, box.top + Math.min(box.height / 2, 12));
  return box.top >= 0 && box.bottom <= window.innerHeight && seen !== null && element.contains(seen);`;

function earlierOrder(language) {
  const texts = TEXTS[language];
  const shots = path.join(buildDir, "screenshots", "earlier-order", language);
  let session;
  let shell;

  const waitIn = (label, script, what) => waitFor(() => shell.evalIn(label, script), Boolean, { what });
  const visible = async (label) => (await shell.window(label))?.visible ?? false;
  const picture = async (step) => {
    await parkPointer(shell);
    return screenshotShownWindows(shell, shots, step);
  };
  const created = async () => (await control(`/created-orders?merchant=${DEMO_ACCOUNTS.main.phone}`)).data;

  async function startShell() {
    shell = await launchShell(session);
    for (const label of ["main", "create", "active", "launcher"]) await shell.waitForPage(label);
    await waitIn("main", `return document.querySelector("main.login input.credential-input") !== null;`, "the sign-in form");
  }

  async function signIn() {
    await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
    await waitIn("create", `return document.querySelector(".create-flow") !== null;`, "the new-delivery form");
  }

  /** Shows create and types an order into it: the area, the phone on the inline keypad, the time. */
  async function typeOrder(phone, minutes) {
    await shell.evalIn("main", "await window.__drovikaShell.invoke('show_create', {}); return true;");
    await waitFor(() => shell.window("create"), (w) => w.visible, { what: "create shown" });
    const area = elementWithText('[data-section="area"] button', texts.area);
    if (!(await shell.evalIn("create", `return ${area}?.className === "selected";`))) await clickIn(shell, "create", area);
    await waitIn("create", `return document.querySelector("input.phone-input") !== null;`, "the phone field");
    if (minutes) await clickIn(shell, "create", elementWithText('[data-section="preparation"] button', `${minutes} min`));
    await clickIn(shell, "create", element("input.phone-input"));
    await waitIn("create", `return document.querySelector(".inline-keypad-grid") !== null;`, "the inline keypad");
    await clickIn(shell, "create", element(".inline-keypad-grid button.keypad-muted"));
    for (const digit of phone) await clickIn(shell, "create", elementWithText(".inline-keypad-grid button", digit));
    await waitIn("create", `return document.querySelector("input.phone-input").value === ${js(phone)};`, `${phone} typed`);
    await waitIn("create", `return document.querySelector(".fee strong") !== null;`, "the estimate");
  }

  const pressCreate = () => clickIn(shell, "create", element(".sticky-actions button.primary"));

  return async () => {
    rmSync(shots, { recursive: true, force: true });
    session = await startSession();
    sessions.push(session);
    await startShell();
    if (language !== "fr") {
      // The language is read when a page starts: store it, then start the shell again.
      await shell.evalIn("main", `localStorage.setItem(${js(LANGUAGE_KEY)}, ${js(language)}); return true;`);
      await shell.exit();
      await startShell();
    }
    // Waiting public orders would bring the active panel forward on their own.
    await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
    const before = (await created()).length;
    await signIn();

    await control("/faults", { method: "POST", path: "/api/orders", status: 503, message: texts.error });
    await typeOrder(STORED_PHONE);
    await pressCreate();
    await waitIn("create", `return document.querySelector(".create-flow .error")?.textContent === ${js(texts.error)};`, "the error");
    assert.ok(await shell.evalIn("create", inView(".create-flow .error")), "the error is where the merchant looks");
    await picture("1-failed");

    if (language !== "fr") {
      // The stored order belongs to the merchant: it waits across a sign-out, and is named when it goes.
      await shell.evalIn("main", signOutScript);
      await waitIn("main", `return document.querySelector("main.login input.credential-input") !== null;`, "signed out");
      await signIn();
    }
    await typeOrder(SCREEN_PHONE, 20);
    await pressCreate();
    await waitIn("create", `return document.querySelector(".create-flow .notice") !== null;`, "the notice");
    const [stored] = (await created()).slice(before);
    assert.equal(stored.thirdParty.phone, STORED_PHONE);
    assert.equal(
      await shell.evalIn("create", `return document.querySelector(".create-flow .notice").textContent;`),
      texts.notice(`${stored.reference} · ${STORED_PHONE}`),
    );
    assert.ok(await shell.evalIn("create", inView(".create-flow .notice")), "the notice is where the merchant looks");
    assert.equal(await shell.evalIn("create", `return document.querySelector("input.phone-input").value;`), SCREEN_PHONE);
    assert.equal(await visible("create"), true, "the panel stays open on the typed order");
    assert.equal(await visible("active"), false, "the active panel is not brought forward");
    await picture("2-notice");

    await pressCreate();
    await waitFor(() => shell.window("active"), (w) => w.visible, { what: "the active panel in front" });
    assert.equal(await visible("create"), false);
    const orders = (await created()).slice(before);
    assert.deepEqual(
      orders.map((order) => [order.thirdParty.phone, order.estimatedPreparationMinutes]),
      [
        [STORED_PHONE, null],
        [SCREEN_PHONE, 20],
      ],
    );
    await picture("3-created");

    // The launcher's badge is whole in this direction too, with the widest count it shows.
    await shell.evalIn("main", `localStorage.setItem(${js(ACTIVE_COUNT_KEY)}, JSON.stringify({ count: 142, updatedAt: Date.now() })); return true;`);
    // Read in the task that sees "99+": the launcher's own refreshes may write the real count meanwhile.
    const badge = await waitIn(
      "launcher",
      `return document.querySelector(".bubble-badge")?.textContent === "99+" ? ${badgeInView} : null;`,
      "the badge at 99+",
    );
    assert.ok(badge.whole, `the badge is whole: ${js(badge)}`);
    await shell.stop();
  };
}

describe("an earlier attempt's order sent in place of the one on screen, in the shell", () => {
  for (const language of Object.keys(TEXTS)) it(`in ${language === "fr" ? "French" : "Arabic"}`, { timeout: 240000 }, earlierOrder(language));
});
