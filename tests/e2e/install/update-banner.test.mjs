// What the update banner shows in the real shell under Xvfb, on the signed-in home (the stand-in
// back end on the test build's loopback addresses): a program run from its build folder finds no
// update and shows no banner; an installed program whose update check fails shows the failed
// banner, in French and in Arabic, clear of the home's header.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { signInScript } from "../shell/pages.mjs";
import { buildDir, launchShell, startSession, waitFor } from "../shell/rig.mjs";
import { install } from "./installed.mjs";
import { closedPort, makeAuthority, makeSigningKey } from "./publisher.mjs";

const LANGUAGE_KEY = "drovika_merchant_desktop_language";
const screenshots = path.resolve(buildDir, "..", "screenshots", "update-banner");

let session, stack, work;

before(async () => {
  mkdirSync(screenshots, { recursive: true });
  work = mkdtempSync(path.join(tmpdir(), "drovika-update-banner-"));
  stack = await startDevStack({ simulate: false, log: () => {} });
  await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
  session = await startSession();
});

after(async () => {
  await session?.stop();
  await stack?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const bannerOf = (shell) => shell.evalIn("main", "const b = document.querySelector('.update-status'); return b ? { text: b.textContent, failed: b.classList.contains('failed') } : null");
const boxes = (shell) =>
  shell.evalIn("main", `
    const box = (selector) => {
      const rect = document.querySelector(selector)?.getBoundingClientRect();
      return rect ? { top: rect.top, bottom: rect.bottom, left: rect.left, right: rect.right } : null;
    };
    return { banner: box(".update-status"), header: box(".app-header") };`);

async function signedInHome(shell) {
  await shell.waitForPage("main");
  await waitFor(() => shell.evalIn("main", "return document.querySelector('.app-header, input.credential-input') !== null"), Boolean, { what: "a screen in main" });
  if (!(await shell.evalIn("main", "return document.querySelector('.app-header') !== null"))) {
    await shell.evalIn("main", signInScript(DEMO_ACCOUNTS.main));
  }
  await waitFor(() => shell.evalIn("main", "return document.querySelector('.app-header') !== null"), Boolean, { what: "the home" });
}

async function paintedScreenshot(shell, file) {
  await shell.evalIn("main", "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true");
  await new Promise((resolve) => setTimeout(resolve, 700));
  await session.screenshot(path.join(screenshots, file));
}

test("the program run from its build folder finds no update, says why, and shows no banner", { timeout: 120_000 }, async () => {
  const shell = await launchShell(session);
  try {
    await signedInHome(shell);
    await waitFor(() => shell.output(), (output) => /drovika-updater-Message: .*no update: this program does not run from an installed tree/.test(output), { what: "the updater's reason" });
    await waitFor(() => bannerOf(shell), (banner) => banner === null, { what: "no banner" });
    assert.doesNotMatch(shell.output(), /the update check failed/);
  } finally {
    assert.equal(await shell.exit(), 0);
  }
});

test("a failed check shows the failed banner on the home, clear of the header, in French and in Arabic", { timeout: 180_000 }, async () => {
  const installed = await install(path.join(session.dirs.home, ".local"));
  const key = await makeSigningKey(work, "ours");
  const authority = await makeAuthority(work, "trusted");
  const shell = await launchShell(session, {
    executable: installed.launcher,
    env: {
      DROVIKA_TEST_UPDATE_ENDPOINT: `https://127.0.0.1:${await closedPort()}/latest.json`,
      DROVIKA_TEST_UPDATE_PUBKEY: key.publicKey,
      DROVIKA_TEST_UPDATE_CA: authority.ca,
    },
  });
  try {
    for (const [language, text] of [["fr", "Mise à jour impossible pour le moment."], ["ar", "تعذر التحديث حاليا."]]) {
      if (language === "ar") {
        await shell.evalIn("main", `localStorage.setItem("${LANGUAGE_KEY}", "ar"); setTimeout(() => location.reload(), 0); return true`);
        await waitFor(() => shell.evalIn("main", "return document.documentElement.dir"), (dir) => dir === "rtl", { what: "the Arabic page" });
      }
      await signedInHome(shell);
      const banner = await waitFor(() => bannerOf(shell), (b) => b?.failed, { timeout: 45_000, what: `the failed banner (${language})` });
      assert.equal(banner.text, text);
      const { banner: box, header } = await boxes(shell);
      assert.ok(box.bottom <= header.top, `${language}: banner ${JSON.stringify(box)} over header ${JSON.stringify(header)}`);
      await paintedScreenshot(shell, `shell-${language}-failed.png`);
    }
    await shell.evalIn("main", `localStorage.removeItem("${LANGUAGE_KEY}"); return true`);
  } finally {
    await shell.exit().catch(() => {});
  }
});
