// Windows of one origin share values through local storage and hear each other's
// writes as storage events; a page follows an environment switch made elsewhere.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { launchChromium, serveDirectory } from "./chromium.mjs";
import { buildPage } from "./pages.mjs";

let browser;
let server;
let built;
let writer;
let reader;

before(async () => {
  built = await buildPage("web/test/fixtures/core");
  server = await serveDirectory(built.outDir);
  browser = await launchChromium();
  writer = await browser.context.newPage();
  reader = await browser.context.newPage();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await built?.remove();
});

async function open(page) {
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.fixture !== undefined);
}

// The reader leaves the origin while storage is reset, so that no reload the reset
// causes there can race with the next test.
beforeEach(async () => {
  await reader.goto("about:blank");
  await open(writer);
  await writer.evaluate(() => localStorage.clear());
  await open(writer);
  await open(reader);
});

const heard = (page, key) => page.evaluate((k) => window.fixture.heard.filter((event) => event.key === k), key);
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

test("the active-order count reaches the other page as a storage event", async () => {
  await writer.evaluate(() => window.fixture.sharedValues.writeActiveCount(3));
  await reader.waitForFunction(() => window.fixture.heard.length > 0);
  const events = await heard(reader, "drovika_merchant_desktop_active_count");
  assert.equal(events.length, 1);
  assert.equal(JSON.parse(events[0].newValue).count, 3);
  assert.equal(await reader.evaluate(() => window.fixture.sharedValues.readActiveCount()), 3);
  assert.deepEqual(await writer.evaluate(() => window.fixture.heard), [], "a page never hears its own writes");
});

test("selecting the same order twice raises two events", async () => {
  await writer.evaluate(() => window.fixture.sharedValues.writeSelectedOrder({ _id: "665f1c" }));
  await pause(5);
  await writer.evaluate(() => window.fixture.sharedValues.writeSelectedOrder({ _id: "665f1c" }));
  await reader.waitForFunction(() => window.fixture.heard.length >= 2);
  const events = await heard(reader, "drovika_merchant_desktop_select_order");
  assert.equal(events.length, 2);
  assert.notEqual(events[0].newValue, events[1].newValue);
  assert.deepEqual(events.map((event) => JSON.parse(event.newValue).orderId), ["665f1c", "665f1c"]);
  assert.equal(await reader.evaluate(() => window.fixture.sharedValues.readSelectedOrderId()), "665f1c");
});

test("an unreadable shared value written elsewhere reads as absent", async () => {
  await writer.evaluate(() => {
    localStorage.setItem("drovika_merchant_desktop_active_count", "{oops");
    localStorage.setItem("drovika_merchant_desktop_select_order", '{"orderId":7}');
  });
  await reader.waitForFunction(() => window.fixture.heard.length >= 2);
  assert.equal(await reader.evaluate(() => window.fixture.sharedValues.readActiveCount()), 0);
  assert.equal(await reader.evaluate(() => window.fixture.sharedValues.readSelectedOrderId()), "");
});

// Marks the page so that a reload shows as the mark's loss.
const mark = (page) => page.evaluate(() => (window.notReloaded = true));
const reloaded = (page) => page.evaluate(() => window.notReloaded !== true);

test("a page reloads onto the environment another window switched to", async () => {
  assert.equal(await reader.evaluate(() => window.fixture.environment.getEnvironment()), "production");
  await mark(reader);
  const reload = reader.waitForEvent("load");
  await writer.evaluate(() => window.fixture.environment.setEnvironment("staging"));
  await reload;
  await reader.waitForFunction(() => window.fixture !== undefined);
  assert.equal(await reloaded(reader), true);
  assert.equal(await reader.evaluate(() => window.fixture.environment.getEnvironment()), "staging");
  assert.equal(
    await reader.evaluate(() => window.fixture.environment.getApiBaseUrl()),
    await writer.evaluate(() => window.fixture.environment.STAGING_API_URL),
  );
});

test("clearing storage elsewhere brings a staging page back to production", async () => {
  await reader.goto("about:blank");
  await writer.evaluate(() => window.fixture.environment.setEnvironment("staging"));
  await open(reader);
  assert.equal(await reader.evaluate(() => window.fixture.environment.getEnvironment()), "staging");
  await mark(reader);
  const reload = reader.waitForEvent("load");
  await writer.evaluate(() => localStorage.clear());
  await reload;
  await reader.waitForFunction(() => window.fixture !== undefined);
  assert.equal(await reader.evaluate(() => window.fixture.environment.getEnvironment()), "production");
});

test("writes that leave the environment as it is do not reload", async () => {
  await mark(reader);
  await writer.evaluate(() => {
    window.fixture.environment.setEnvironment("production");
    localStorage.setItem("drovika_merchant_desktop_environment", "Staging");
    window.fixture.sharedValues.writeActiveCount(1);
  });
  await reader.waitForFunction(() => window.fixture.heard.length >= 3);
  await pause(100);
  assert.equal(await reloaded(reader), false);
  assert.equal(await reader.evaluate(() => window.fixture.environment.getEnvironment()), "production");
});
