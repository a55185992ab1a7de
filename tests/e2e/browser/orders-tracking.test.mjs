// The tracking panel in Chromium, which offers no share sheet on Linux: the share button puts
// the whole share text on the real clipboard, the copy button only the link.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchChromium, serveDirectory } from "./chromium.mjs";
import { buildPage } from "./pages.mjs";

let browser;
let server;
let built;
let page;

const ORDER = { reference: "DRV-1042", token: "tk/42+x", phone: "22 333 444" };

before(async () => {
  built = await buildPage("web/test/fixtures/orders");
  server = await serveDirectory(built.outDir);
  browser = await launchChromium();
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
  page = await browser.context.newPage();
  await page.goto(`${server.origin}/?${new URLSearchParams(ORDER)}`);
  await page.waitForSelector(".tracking-panel");
});

after(async () => {
  await browser?.close();
  await server?.close();
  await built?.remove();
});

/** The clipboard once it holds something other than `previous` (the write is asynchronous). */
async function clipboardAfter(previous) {
  const deadline = performance.now() + 3000;
  let text = previous;
  while (text === previous && performance.now() < deadline) {
    text = await page.evaluate(() => navigator.clipboard.readText());
    if (text === previous) await new Promise((done) => setTimeout(done, 50));
  }
  return text;
}
const expectedLink = () => page.evaluate((token) => window.ordersFixture.tracking.trackingLink({ publicTrackingToken: token }), ORDER.token);

test("the panel shows the encoded link and links that open outside", async () => {
  const link = await expectedLink();
  assert.match(link, /\/track\/tk%2F42%2Bx$/);
  assert.equal(await page.textContent(".tracking-panel code"), link);
  const anchors = await page.$$eval(".tracking-actions a", (list) =>
    list.map((a) => ({ text: a.textContent.trim(), href: a.getAttribute("href"), target: a.target, rel: a.rel })),
  );
  const whatsApp = new URL(anchors[1].href);
  assert.deepEqual(anchors[0], { text: "Ouvrir", href: link, target: "_blank", rel: "noreferrer" });
  assert.equal(anchors[1].text, "WhatsApp");
  assert.match(whatsApp.pathname, /\/21622333444$/);
  assert.equal(whatsApp.searchParams.get("text"), `Votre commande Drovika DRV-1042: ${link}`);
});

test("without a share sheet, share puts the text on the clipboard and copy the bare link", async () => {
  assert.equal(await page.evaluate(() => typeof navigator.share), "undefined", "this Chromium offers no share sheet");
  const link = await expectedLink();
  const before = await page.evaluate(() => navigator.clipboard.readText());
  await page.click(".tracking-actions button:nth-child(1)");
  const shared = await clipboardAfter(before);
  assert.equal(shared, `Votre commande Drovika DRV-1042: ${link}`);
  await page.click(".tracking-actions button:nth-child(2)");
  assert.equal(await clipboardAfter(shared), link);
  await page.waitForSelector("text=Copié");
  await page.waitForSelector("text=Copier");
});
