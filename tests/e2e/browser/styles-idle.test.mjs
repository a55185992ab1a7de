// The style sheet in Chromium: only what is under way animates, so an idle window does not repaint.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { launchChromium } from "./chromium.mjs";

let browser;
let page;

before(async () => {
  browser = await launchChromium();
  page = await browser.context.newPage();
  const styles = await readFile(new URL("../../../web/core/styles.css", import.meta.url), "utf8");
  await page.setContent(`<style>${styles}</style><div id="root"></div>`);
});

after(() => browser?.close());

/** The running animations of the spinner inside a banner rendered with `className`. */
function spinnerAnimations(className) {
  return page.evaluate((name) => {
    const root = document.getElementById("root");
    root.innerHTML = `<div class="${name}"><span class="mini-spinner"></span><span>text</span></div>`;
    return root.querySelector(".mini-spinner").getAnimations().length;
  }, className);
}

describe("animations of the update banner", () => {
  for (const [className, running] of [
    ["update-status", 1],
    ["update-status failed", 0],
  ]) {
    it(`the spinner of "${className}" runs ${running} animation(s)`, async () => {
      assert.equal(await spinnerAnimations(className), running);
    });
  }
});
