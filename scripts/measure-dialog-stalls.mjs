// How long the shell's main thread is held while it builds a page's confirm() dialog, by text:
// a short question, and 2,000 characters as one unbroken word (Latin, Arabic, digits and dots)
// and as words with spaces. Control requests go one after the other from just before the question until the dialog
// has shown for 300 ms; each case is asked ROUNDS times. Prints, per case, the worst answer, the
// main thread's CPU time per dialog (sampling included) and the worst plain answer just before.
// Prints figures only; asserts nothing.
// Run: source scripts/test-env.sh; DROVIKA_BUILD_DIR=$PWD/build/test scripts/own-network.sh node scripts/measure-dialog-stalls.mjs
// (DIALOG_STALL_ROUNDS: questions per case, default 5.)
import { loadavg } from "node:os";

import { askAndWatch, press } from "../tests/e2e/shell/page-dialogs.mjs";
import { buildDir, startShell, watchMainThread } from "../tests/e2e/shell/rig.mjs";

const ROUNDS = Number(process.env.DIALOG_STALL_ROUNDS ?? 5);
const LANGUAGE_KEY = "drovika_merchant_desktop_language";
const CASES = [
  ["fr", "a short question", "Annuler cette commande ?"],
  ["fr", "one Latin word", "R".repeat(2000)],
  ["fr", "one word of digits and dots", "1.".repeat(1000)],
  ["fr", "words of 9 letters and a space", "RRRRRRRRR ".repeat(200)],
  ["ar", "one Arabic word", "ب".repeat(2000)],
];

const shell = await startShell();
console.log(`build: ${buildDir}; load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
try {
  for (const [language, name, text] of CASES) {
    await shell.waitForPage("main");
    if ((await shell.evalIn("main", "return document.documentElement.lang")) !== language) {
      await shell.evalIn("main", `localStorage.setItem("${LANGUAGE_KEY}", "${language}"); setTimeout(() => location.reload(), 0); return true;`);
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await shell.waitForPage("main");
    }
    let worst = 0;
    let plain = 0;
    let cpu = 0;
    for (let round = 0; round < ROUNDS; round++) {
      plain = Math.max(plain, ...(await watchMainThread(shell, { during: 1000 })));
      const asked = await askAndWatch(shell, "main", text);
      worst = Math.max(worst, ...asked.times);
      cpu += asked.cpuMs;
      await press(shell, asked.id, "Escape");
      await asked.answered;
    }
    console.log(`${language} ${name}: worst answer while built ${worst.toFixed(0)} ms; main thread CPU ${(cpu / ROUNDS).toFixed(0)} ms a dialog; plain answers at worst ${plain.toFixed(0)} ms`);
  }
} finally {
  await shell.stop();
}
