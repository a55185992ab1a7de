// Two pages of one origin in Chromium: one signs out while the other's profile reply is held,
// and that reply arrives before the sign-out's storage event reaches the other page. Nothing may
// bring the session back.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { MERCHANT, eventually, startRig } from "./rig.mjs";

// Lets a test hold the storage events of a page, as a busy page would receive them late.
const HOLD_STORAGE_EVENTS = `
  window.__heldStorageEvents = null;
  window.addEventListener("storage", (event) => {
    if (window.__heldStorageEvents === null || event.__replayed) return;
    event.stopImmediatePropagation();
    window.__heldStorageEvents.push(event.key);
  }, true);
  window.__holdStorageEvents = () => { window.__heldStorageEvents = []; };
  window.__releaseStorageEvents = () => {
    const keys = window.__heldStorageEvents ?? [];
    window.__heldStorageEvents = null;
    for (const key of keys) {
      const event = new StorageEvent("storage", { key });
      event.__replayed = true;
      window.dispatchEvent(event);
    }
    return keys;
  };`;

let rig;

before(async () => {
  rig = await startRig({ init: HOLD_STORAGE_EVENTS });
});

after(async () => {
  await rig?.close();
});

const session = (page) => page.evaluate(() => window.harness.session());
const storedSession = (page) => page.evaluate(() => localStorage.getItem("drovika_merchant_desktop_auth"));

test("a sign-out in one page while the other's profile reply is held: both stay signed out", async () => {
  rig.backend.reset();
  const profile = await rig.newContext();
  const main = await profile.openPage();
  await main.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);

  // The panel starts on the stored session and asks for the profile, whose reply is held.
  await rig.control("/faults", { method: "POST", body: { method: "GET", path: "/api/auth/me", delay: 1500 } });
  const panel = await profile.context.newPage();
  const profileReply = panel.waitForResponse((response) => response.url().endsWith("/api/auth/me"));
  await panel.goto(main.url());
  await panel.waitForFunction(() => window.harness !== undefined);
  await panel.evaluate(() => window.__holdStorageEvents());
  assert.ok((await session(panel)).token);

  await main.evaluate(() => window.harness.logout());
  assert.equal((await session(main)).token, null);
  await profileReply;
  // Two turns of the panel's event loop: the reply has been handled.
  await panel.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 50), 0)));

  const held = await panel.evaluate(() => window.__releaseStorageEvents());
  assert.ok(held.length >= 1, "the sign-out reached the panel only now");
  await eventually(async () => (await session(panel)).token === null);
  assert.equal(await storedSession(panel), null);
  // The main page heard no sign-in from the panel.
  await main.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
  assert.equal((await session(main)).token, null);
  assert.equal(await storedSession(main), null);
  await profile.close();
});
