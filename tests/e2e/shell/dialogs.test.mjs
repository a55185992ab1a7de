// The pages' alert, confirm and prompt in the real shell: the shell's own dialog, titled with the
// window's title, in the page's language and direction, answered with the keyboard as a merchant
// would, and the page gets what the engine's dialog gives: a confirmation starts on no, so Return
// alone answers no. A text of any length fits the screen with its buttons. Pictures of the
// cancel-order question in French and in Arabic, and of a 200,000-character question.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";

import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { standInControl } from "../standin.mjs";
import { signInScript } from "./pages.mjs";
import { askAndWatch, dialogOver, press } from "./page-dialogs.mjs";
import { launchShell, startSession, waitFor } from "./rig.mjs";
import { sizeHints, windowInfo, workArea } from "./x11.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const screenshotDir = path.join(repoRoot, "build", "screenshots", "dialogs");
const API = "http://127.0.0.1:47810";
const MERCHANT = "merchant-yasmine";
const LANGUAGE_KEY = "drovika_merchant_desktop_language";

let stack;
let session;
let shell;

const control = (route, body) => standInControl(route, body, API);
const orderOf = async (id) => (await control(`/orders?merchant=${MERCHANT}`)).data.find((o) => o._id === id);
const cancelRequests = async (id) => (await control(`/requests?method=POST&path=${encodeURIComponent(`/api/orders/${id}/cancel`)}`)).data.length;

before(async () => {
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  session = await startSession();
  shell = await launchShell(session);
  for (const label of ["main", "create", "active"]) await shell.waitForPage(label);
  // No public order waits: its alert would bring windows forward while the dialogs are up.
  for (const order of (await control(`/orders?merchant=${MERCHANT}`)).data) {
    if (order.status === "pending_merchant_acceptance") await control(`/orders/${order._id}/status`, { status: "cancelled" });
  }
  await waitFor(() => shell.evalIn("main", "return document.querySelectorAll('input.credential-input').length"), (n) => n === 2, { what: "the sign-in form" });
  await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
  await waitFor(() => shell.evalIn("active", "return document.querySelectorAll('.order-card button.danger').length"), (n) => n > 0, {
    what: "cancellable active orders",
  });
  await shell.evalIn("active", "await window.__drovikaShell.invoke('show_active'); return true;");
  await waitFor(() => shell.window("active"), (w) => w.visible, { what: "active to show" });
});

after(async () => {
  await shell?.stop();
  await session?.stop();
  await stack?.close();
});

async function cancellableOrder() {
  return shell.evalIn(
    "active",
    `const card = [...document.querySelectorAll(".order-card")].find((c) => c.querySelector("button.danger"));
     return card.querySelector(".order-reference small").textContent;`,
  );
}

/**
 * Clicks the cancel button of the card `reference`. The page's confirm() holds the web process
 * (every window's page) until it is answered, so the script's own answer may come only then.
 */
function clickCancel(reference) {
  return shell.evalIn(
    "active",
    `const card = [...document.querySelectorAll(".order-card")].find((c) => c.querySelector(".order-reference small")?.textContent === ${JSON.stringify(reference)});
     setTimeout(() => card.querySelector("button.danger").click(), 0);
     return true;`,
  );
}

async function orderWithReference(reference) {
  return (await control(`/orders?merchant=${MERCHANT}`)).data.find((o) => o.reference === reference);
}

for (const language of ["fr", "ar"]) {
  test(`the cancel-order question in ${language === "fr" ? "French" : "Arabic"}: the shell's dialog, and the page gets the merchant's answer`, async () => {
    if (language === "ar") {
      await shell.evalIn("active", `localStorage.setItem("${LANGUAGE_KEY}", "ar"); setTimeout(() => location.reload(), 0); return true;`);
      await shell.waitForPage("active");
      await waitFor(() => shell.evalIn("active", "return [document.documentElement.lang, document.querySelectorAll('.order-card button.danger').length]"), ([lang, n]) => lang === "ar" && n > 0, {
        what: "the Arabic active orders",
      });
    }
    const reference = await cancellableOrder();
    const order = await orderWithReference(reference);
    const requestsBefore = await cancelRequests(order._id);

    // No: the page's confirm() gives false, nothing is sent.
    const clicked = clickCancel(reference);
    const first = await dialogOver(shell, "active");
    assert.match(first.transient, /WM_TRANSIENT_FOR\(WINDOW\): window id # 0x/, first.transient);
    await new Promise((resolve) => setTimeout(resolve, 500)); // the dialog's first paint
    mkdirSync(screenshotDir, { recursive: true });
    await session.screenshot(path.join(screenshotDir, `cancel-order-${language}.png`));
    await press(shell, first.id, "Escape");
    await clicked;
    assert.equal(await shell.evalIn("active", "return 1"), 1, "the page runs again");
    assert.equal(await cancelRequests(order._id), requestsBefore);
    assert.notEqual((await orderOf(order._id)).status, "cancelled");

    // Return alone answers no as well: the question starts on "Non".
    const clickedReturn = clickCancel(reference);
    const returned = await dialogOver(shell, "active");
    await press(shell, returned.id, "Return");
    await clickedReturn;
    assert.equal(await cancelRequests(order._id), requestsBefore);

    // Yes (the next button, then Return): confirm() gives true and the order is cancelled.
    const clickedAgain = clickCancel(reference);
    const second = await dialogOver(shell, "active");
    await press(shell, second.id, "Tab", "Return");
    await clickedAgain;
    await waitFor(() => orderOf(order._id), (o) => o.status === "cancelled", { what: "the order to be cancelled" });
    assert.equal(await cancelRequests(order._id), requestsBefore + 1);
  });
}

test("alert, confirm and prompt give the page what the engine's dialogs give", async () => {
  const asked = shell.evalIn(
    "main",
    `window.__answers = [];
     setTimeout(() => {
       __answers.push(confirm("Marquer cette commande prête ?"));
       __answers.push(confirm("Refuser cette commande ?"));
       __answers.push(prompt("Référence", "A-1"));
       __answers.push(prompt("Référence", "A-1"));
       __answers.push(prompt("Référence"));
       __answers.push(alert("Commande créée"));
     }, 0);
     return true;`,
  );
  for (const keys of [["Tab", "Return"], ["Escape"], ["ctrl+a", "type:B-2", "Return"], ["Escape"], ["Return"], ["Return"]]) {
    const { id } = await dialogOver(shell, "main");
    await press(shell, id, ...keys);
  }
  await asked;
  assert.deepEqual(await shell.evalIn("main", "return window.__answers"), [true, false, "B-2", null, "", null]);
});

test("a question of 200,000 characters fits the screen with its buttons, starts on no, and the page gets the answer", async () => {
  const reference = "R".repeat(200_000);
  const asked = shell.evalIn(
    "main",
    `window.__answer = undefined;
     setTimeout(() => { const at = performance.now(); window.__answer = confirm("Annuler la commande " + ${JSON.stringify(reference)} + " ?"); window.__held = performance.now() - at; }, 0);
     return true;`,
  );
  const started = performance.now();
  const { id } = await dialogOver(shell, "main");
  console.log(`dialogs: a 200,000-character question found mapped on the X server ${(performance.now() - started).toFixed(0)} ms after it was asked (the test's X polling included)`);
  const screen = await workArea(session.env);
  const frame = await windowInfo(session.env, id);
  const { min } = await sizeHints(session.env, id);
  assert.ok(frame.x >= screen.x && frame.y >= screen.y, JSON.stringify({ frame, screen }));
  assert.ok(frame.x + frame.width <= screen.x + screen.width && frame.y + frame.height <= screen.y + screen.height, JSON.stringify({ frame, screen }));
  // The window manager gave the dialog all it asked for: nothing of it, the buttons included, is cut.
  assert.ok(min && frame.width >= min.width && frame.height >= min.height, JSON.stringify({ frame, min }));
  await new Promise((resolve) => setTimeout(resolve, 500)); // the dialog's first paint
  mkdirSync(screenshotDir, { recursive: true });
  await session.screenshot(path.join(screenshotDir, "long-question-fr.png"));
  await press(shell, id, "Return");
  await asked;
  assert.equal(await shell.evalIn("main", "return window.__answer"), false);
});

/** Reloads the page of `label` in `language` unless it already shows it. */
async function pageInLanguage(label, language) {
  if ((await shell.evalIn(label, "return document.documentElement.lang")) === language) return;
  await shell.evalIn(label, `localStorage.setItem("${LANGUAGE_KEY}", ${JSON.stringify(language)}); setTimeout(() => location.reload(), 0); return true;`);
  await waitFor(() => shell.evalIn(label, "return document.readyState === 'complete' && document.documentElement.lang"), (lang) => lang === language, {
    what: `the ${language} page in ${label}`,
  });
}

test("a question of one unbroken 2,000-character word keeps the main thread answering within 250 ms while its dialog is built, in French and Arabic", async () => {
  for (const { label, language, word, short } of [
    { label: "main", language: "fr", word: "R".repeat(2000), short: "Annuler cette commande ?" },
    { label: "active", language: "ar", word: "ب".repeat(2000), short: "إلغاء هذا الطلب؟" },
  ]) {
    await pageInLanguage(label, language);
    // Short questions asked alongside give what the machine's load and the dialog itself cost
    // the control channel; the bound is on what the long word adds.
    const worst = { short: 0, word: 0 };
    let samples = 0;
    for (let round = 0; round < 3; round++) {
      for (const [kind, question] of [["short", short], ["word", word]]) {
        const asked = await askAndWatch(shell, label, question);
        worst[kind] = Math.max(worst[kind], ...asked.times);
        if (kind === "word") samples += asked.times.length;
        if (kind === "word" && round === 0) {
          mkdirSync(screenshotDir, { recursive: true });
          await session.screenshot(path.join(screenshotDir, `long-word-${language}.png`));
        }
        await press(shell, asked.id, "Escape");
        await asked.answered;
        assert.equal(await shell.evalIn(label, "return window.__answer"), false, "the page gets the merchant's no");
      }
    }
    console.log(`dialogs: ${language} 2,000-character word, worst of ${samples} control answers while its dialog was built ${worst.word.toFixed(0)} ms; with a short question asked alongside ${worst.short.toFixed(0)} ms`);
    assert.ok(worst.word < 250 + worst.short, `the main thread was held ${worst.word.toFixed(0)} ms (${worst.short.toFixed(0)} ms for a short question)`);
  }
});
