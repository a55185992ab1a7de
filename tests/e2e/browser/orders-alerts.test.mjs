// Alert sounds and notifications in Chromium: the throttles hold across two windows of one
// origin, and the alert sound's schedule is read back from the page's real audio graph.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { launchChromium, serveDirectory } from "./chromium.mjs";
import { buildPage } from "./pages.mjs";

let browser;
let server;
let built;
let first;
let second;

// Before any page script: notifications are recorded (headless Chromium shows none), and every
// tone the page builds is recorded from the real audio nodes' own calls.
function recordAlerts() {
  window.__shown = [];
  class RecordedNotification {
    static permission = "granted";
    static requestPermission = async () => "granted";
    constructor(title, options = {}) {
      window.__shown.push({ title, body: options.body });
    }
  }
  Object.defineProperty(window, "Notification", { value: RecordedNotification, configurable: true, writable: true });

  window.__tones = [];
  const params = new WeakMap();
  const note = (param, entry) => params.get(param)?.push(entry);
  const createOscillator = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    const oscillator = createOscillator.call(this);
    const tone = { type: null, frequency: null, gain: null, toDestination: false, start: null, stop: null, context: this };
    window.__tones.push(tone);
    const connect = oscillator.connect;
    oscillator.connect = function (target, ...rest) {
      tone.type = oscillator.type;
      tone.frequency = oscillator.frequency.value;
      tone.gain = [];
      params.set(target.gain, tone.gain);
      const targetConnect = target.connect;
      target.connect = function (next, ...more) {
        tone.toDestination = next === tone.context.destination;
        return targetConnect.call(this, next, ...more);
      };
      return connect.call(this, target, ...rest);
    };
    const start = oscillator.start;
    oscillator.start = function (when) {
      tone.start = when;
      return start.call(this, when);
    };
    const stop = oscillator.stop;
    oscillator.stop = function (when) {
      tone.stop = when;
      return stop.call(this, when);
    };
    return oscillator;
  };
  const setValueAtTime = AudioParam.prototype.setValueAtTime;
  AudioParam.prototype.setValueAtTime = function (value, time) {
    note(this, ["set", value, time]);
    return setValueAtTime.call(this, value, time);
  };
  const ramp = AudioParam.prototype.exponentialRampToValueAtTime;
  AudioParam.prototype.exponentialRampToValueAtTime = function (value, time) {
    note(this, ["ramp", value, time]);
    return ramp.call(this, value, time);
  };
}

// Before any page script, on pages opened with "?audio=held": the page's audio cannot start
// before the merchant's first click, as under a user-activation autoplay policy. Every context
// reads suspended and every resume() stays pending until that click (playwright lets Chromium
// start audio at once, and its own evaluations count as user activation).
function holdAudioUntilClick() {
  if (new URLSearchParams(location.search).get("audio") !== "held") return;
  const realState = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, "state").get;
  const realResume = AudioContext.prototype.resume;
  let clicked = false;
  const waiting = [];
  window.__resume = { calls: 0, pending: 0, mostPending: 0 };
  Object.defineProperty(AudioContext.prototype, "state", {
    configurable: true,
    get() {
      return clicked ? realState.call(this) : "suspended";
    },
  });
  AudioContext.prototype.resume = function () {
    const counts = window.__resume;
    counts.calls += 1;
    counts.pending += 1;
    counts.mostPending = Math.max(counts.mostPending, counts.pending);
    return new Promise((resolve, reject) => {
      const start = () =>
        realResume.call(this).then(resolve, reject).finally(() => {
          counts.pending -= 1;
        });
      if (clicked) start();
      else waiting.push(start);
    });
  };
  document.addEventListener(
    "click",
    () => {
      clicked = true;
      waiting.splice(0).forEach((start) => start());
    },
    { capture: true },
  );
}

before(async () => {
  built = await buildPage("web/test/fixtures/orders");
  server = await serveDirectory(built.outDir);
  browser = await launchChromium();
  await browser.context.addInitScript(recordAlerts);
  await browser.context.addInitScript(holdAudioUntilClick);
  first = await browser.context.newPage();
  second = await browser.context.newPage();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await built?.remove();
});

async function open(page, query = "") {
  await page.goto(`${server.origin}/${query}`);
  await page.waitForFunction(() => window.ordersFixture !== undefined);
}

beforeEach(async () => {
  await open(first);
  await first.evaluate(() => localStorage.clear());
  await open(first);
  await open(second);
});

const pause = (ms) => new Promise((done) => setTimeout(done, ms));
// However slow the machine, a few rings of the alarm come within this.
const RINGS_DEADLINE_MS = 60_000;
const ringStarts = (page) => page.evaluate(() => window.__tones.filter((_, index) => index % 6 === 0).map((tone) => tone.start));
const closestRings = (starts) => Math.min(...starts.slice(1).map((at, index) => at - starts[index]));
const notify = (page, title, body) => page.evaluate(([t, b]) => window.ordersFixture.alerts.showNotification(t, b), [title, body]);
const shown = async () => [...(await first.evaluate(() => window.__shown)), ...(await second.evaluate(() => window.__shown))];

test("one notification for the same title and body from two windows 1 s apart; two when 3 s apart", async () => {
  await notify(first, "Commande DRV-1", "Acceptée");
  await pause(1000);
  await notify(second, "Commande DRV-1", "Acceptée");
  assert.equal((await shown()).length, 1, "suppressed in the other window");

  await pause(2000);
  await notify(second, "Commande DRV-1", "Acceptée");
  assert.deepEqual(await second.evaluate(() => window.__shown), [{ title: "Commande DRV-1", body: "Acceptée" }]);
  assert.equal((await shown()).length, 2);
});

test("a burst that two windows hear at once shows each notification once", async () => {
  const burst = (page) =>
    page.evaluate(() =>
      Promise.all(
        Array.from({ length: 300 }, (_, index) =>
          window.ordersFixture.alerts.showNotification(`Commandes actives · DRV-${index}`, "Driver changed"),
        ),
      ),
    );
  await Promise.all([burst(first), burst(second)]);
  const titles = (await shown()).map((notification) => notification.title);
  assert.equal(new Set(titles).size, 300);
  assert.equal(titles.length, 300);
});

test("the same title with another body is not suppressed in the other window", async () => {
  await notify(first, "Commande DRV-2", "Acceptée");
  await notify(second, "Commande DRV-2", "Ramassée");
  assert.deepEqual(await shown(), [
    { title: "Commande DRV-2", body: "Acceptée" },
    { title: "Commande DRV-2", body: "Ramassée" },
  ]);
});

test("an order alert right after another window's notification sounds without a second notification", async () => {
  await notify(first, "Nouvelle commande à accepter", "DRV-3");
  // The order alert is raised from a click, as the page's own alerts follow the merchant's use.
  await second.evaluate(() => {
    window.ordersFixture.gesture = () => window.ordersFixture.alerts.raiseOrderAlert("Nouvelle commande à accepter", "DRV-3");
  });
  await second.click("#gesture");
  await second.waitForFunction(() => window.__tones.length >= 6);
  assert.equal((await shown()).length, 1);
  assert.equal(await second.evaluate(() => window.__tones.length), 6);
});

test("the alert sound: three bursts of 880 Hz and 1175 Hz, 0.42 s apart, with their gains and ramps", async () => {
  await first.click("#gesture");
  await first.waitForFunction(() => window.__tones.length >= 6);
  const { tones, state } = await first.evaluate(() => ({
    tones: window.__tones.map(({ context, ...tone }) => tone),
    state: window.__tones[0].context.state,
  }));
  assert.equal(state, "running");
  assert.equal(tones.length, 6);
  const t0 = tones[0].start;
  const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} vs ${expected}`);
  tones.forEach((tone, index) => {
    const burst = Math.floor(index / 2);
    const high = index % 2 === 1;
    const at = t0 + 0.42 * burst + (high ? 0.18 : 0);
    const volume = high ? 0.18 : 0.22;
    assert.equal(tone.type, "sine");
    assert.equal(tone.frequency, high ? 1175 : 880);
    assert.ok(tone.toDestination, "the gain stage feeds the context's output");
    close(tone.start, at, `start of tone ${index}`);
    close(tone.stop, at + 0.16 + 0.03, `stop of tone ${index}`);
    assert.equal(tone.gain.length, 3);
    assert.deepEqual(tone.gain.map(([kind]) => kind), ["set", "ramp", "ramp"]);
    close(tone.gain[0][1], 0.0001, "silent start");
    close(tone.gain[0][2], at, "set time");
    close(tone.gain[1][1], volume, "attack volume");
    close(tone.gain[1][2], at + 0.02, "attack end");
    close(tone.gain[2][1], 0.0001, "silent end");
    close(tone.gain[2][2], at + 0.16, "release end");
  });
  // The sound lasts about 1.2 s.
  close(tones[5].stop - t0, 0.84 + 0.18 + 0.19, "length");
});

test("the page keeps one audio context, and the alarm rings once however often it is started", async () => {
  await first.evaluate(() => {
    window.ordersFixture.gesture = () => {
      window.ordersFixture.alerts.startAlarm();
      window.ordersFixture.alerts.startAlarm();
    };
  });
  await first.click("#gesture");
  await first.waitForFunction(() => window.__tones.length >= 3 * 6, null, { timeout: RINGS_DEADLINE_MS });
  await first.evaluate(() => window.ordersFixture.alerts.stopAlarm());
  const { count, contexts } = await first.evaluate(() => ({
    count: window.__tones.length,
    contexts: new Set(window.__tones.map((tone) => tone.context)).size,
  }));
  assert.equal(count % 6, 0, "whole rings only");
  // A second alarm would ring between the first one's rings.
  const starts = await ringStarts(first);
  assert.ok(closestRings(starts) >= 1.8 - 1e-6, `rings 1.8 s apart on the audio clock: ${starts.join(", ")}`);
  assert.equal(contexts, 1);
  await pause(2000);
  assert.equal(await first.evaluate(() => window.__tones.length), count, "stopped");
});

test("an alarm that rings 20 s before audio may start: one resume waits, and the click brings no burst", { timeout: 20_000 + RINGS_DEADLINE_MS + 60_000 }, async () => {
  await open(first, "?audio=held");
  await first.evaluate(() => {
    window.ordersFixture.gesture = () => undefined;
    window.ordersFixture.alerts.startAlarm();
  });
  await pause(20000);
  const before = await first.evaluate(() => ({ ...window.__resume, tones: window.__tones.length }));
  assert.equal(before.tones, 0, "nothing plays before audio may start");
  assert.ok(before.mostPending <= 1, `at most one resume waits: ${JSON.stringify(before)}`);
  await first.click("#gesture");
  // The alarm rings on after the click.
  await first.waitForFunction(() => window.__tones.length >= 2 * 6, null, { timeout: RINGS_DEADLINE_MS });
  await first.evaluate(() => window.ordersFixture.alerts.stopAlarm());
  const starts = (await first.evaluate(() => window.__tones.map((tone) => tone.start))).sort((a, b) => a - b);
  // On the audio clock: a ring's six tones lie at least 0.18 s apart, rings 1.8 s apart.
  const crowded = Math.max(...starts.map((at) => starts.filter((other) => other >= at && other < at + 0.1).length));
  const rings = await ringStarts(first);
  console.log(`held audio: ${before.calls} resume call(s), ${before.mostPending} waiting at most; after the click ${starts.length} tones, at most ${crowded} within 100 ms, rings ${rings.join(", ")}`);
  assert.equal(crowded, 1, `tones started within 100 ms: ${crowded} (${starts.join(", ")})`);
  assert.ok(closestRings(rings) >= 1.8 - 1e-6, `rings 1.8 s apart on the audio clock: ${rings.join(", ")}`);
  assert.equal(starts.length % 6, 0, "whole rings only");
});
