import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell } from "../test/fakeShell";

type Alerts = typeof import("./alerts");

// Records the audio graph the page builds, as the browser's own nodes would receive it.
class FakeParam {
  value = 1;
  readonly events: Array<[string, number, number]> = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(["set", value, time]);
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push(["ramp", value, time]);
  }
}

const fakedPageTime = () => vi.getMockedSystemTime()?.getTime() ?? 0;

class FakeAudioContext {
  static created = 0;
  /** Starts suspended with a resume that settles only when the test says (as before a click). */
  static held = false;
  static resumeCalls = 0;
  static release: Array<(outcome?: Error) => void> = [];
  state: "running" | "suspended" = FakeAudioContext.held ? "suspended" : "running";
  /** Off: the clock moves only as the test sets it, as a starved audio thread's does. */
  runsWithPage = true;
  private time = 5;
  private readAt = fakedPageTime();
  // A running clock follows the page's faked clock (and stands still under real timers).
  get currentTime(): number {
    const now = fakedPageTime();
    if (this.state === "running" && this.runsWithPage) this.time += (now - this.readAt) / 1000;
    this.readAt = now;
    return this.time;
  }
  set currentTime(time: number) {
    this.time = time;
    this.readAt = fakedPageTime();
  }
  readonly destination = { name: "destination" };
  readonly tones: Array<{
    frequency: number;
    type: string;
    gain: FakeParam;
    start: number;
    stop: number;
    routed: boolean;
    /** The clock's time when the page placed the tone. */
    placedAt: number;
  }> = [];
  constructor() {
    FakeAudioContext.created += 1;
    contexts.push(this);
  }
  resume(): Promise<void> {
    FakeAudioContext.resumeCalls += 1;
    const run = () => {
      this.state = "running";
      this.currentTime = 7;
    };
    if (!FakeAudioContext.held) return Promise.resolve().then(run);
    return new Promise((resolve, reject) =>
      FakeAudioContext.release.push((outcome) => {
        if (outcome) return reject(outcome);
        run();
        resolve();
      }),
    );
  }
  createGain() {
    const node = { gain: new FakeParam(), target: null as unknown, connect: (to: unknown) => (node.target = to) };
    return node;
  }
  createOscillator() {
    const tone = { frequency: 0, type: "", gain: new FakeParam(), start: -1, stop: -1, routed: false, placedAt: this.currentTime };
    this.tones.push(tone);
    const oscillator = {
      type: "",
      frequency: {
        set value(v: number) {
          tone.frequency = v;
        },
      },
      connect: (gain: { gain: FakeParam; target: unknown }) => {
        tone.gain = gain.gain;
        tone.type = oscillator.type;
        queueMicrotask(() => (tone.routed = gain.target === this.destination));
      },
      start: (t: number) => (tone.start = t),
      stop: (t: number) => (tone.stop = t),
    };
    return oscillator;
  }
}
let contexts: FakeAudioContext[] = [];

class FakeNotification {
  static permission: NotificationPermission = "granted";
  static answer: NotificationPermission = "granted";
  static shown: Array<{ title: string; body: string | undefined }> = [];
  static requests = 0;
  static async requestPermission() {
    FakeNotification.requests += 1;
    return FakeNotification.answer;
  }
  constructor(title: string, options: NotificationOptions = {}) {
    FakeNotification.shown.push({ title, body: options.body });
  }
}

async function loadAlerts(): Promise<Alerts> {
  vi.resetModules();
  return import("./alerts");
}

beforeEach(() => {
  localStorage.clear();
  contexts = [];
  FakeAudioContext.created = 0;
  FakeAudioContext.held = false;
  FakeAudioContext.resumeCalls = 0;
  FakeAudioContext.release = [];
  FakeNotification.permission = "granted";
  FakeNotification.answer = "granted";
  FakeNotification.shown = [];
  FakeNotification.requests = 0;
  vi.stubGlobal("AudioContext", FakeAudioContext);
  vi.stubGlobal("Notification", FakeNotification);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("alert sound", () => {
  it("schedules three bursts of 880 Hz and 1175 Hz, 0.42 s apart, with their gains and ramps", async () => {
    const { playAlertSound } = await loadAlerts();
    await playAlertSound();
    await Promise.resolve();
    const [context] = contexts;
    const t0 = 5;
    const expected = [0, 1, 2].flatMap((k) => [
      { frequency: 880, at: t0 + 0.42 * k, duration: 0.16, volume: 0.22 },
      { frequency: 1175, at: t0 + 0.42 * k + 0.18, duration: 0.16, volume: 0.18 },
    ]);
    expect(context!.tones).toHaveLength(6);
    context!.tones.forEach((tone, i) => {
      const want = expected[i]!;
      expect(tone.frequency).toBe(want.frequency);
      expect(tone.type).toBe("sine");
      expect(tone.routed).toBe(true);
      expect(tone.start).toBeCloseTo(want.at, 9);
      expect(tone.stop).toBeCloseTo(want.at + want.duration + 0.03, 9);
      const [set, attack, release] = tone.gain.events;
      expect(set).toEqual(["set", 0.0001, tone.start]);
      expect(attack![0]).toBe("ramp");
      expect(attack![1]).toBe(want.volume);
      expect(attack![2]).toBeCloseTo(want.at + 0.02, 9);
      expect(release![0]).toBe("ramp");
      expect(release![1]).toBe(0.0001);
      expect(release![2]).toBeCloseTo(want.at + want.duration, 9);
    });
  });

  it("keeps one audio context for the page and resumes a suspended one before scheduling", async () => {
    const { playAlertSound } = await loadAlerts();
    await playAlertSound();
    contexts[0]!.state = "suspended";
    contexts[0]!.tones.length = 0;
    await playAlertSound();
    expect(FakeAudioContext.created).toBe(1);
    // Scheduled on the clock read after the resume.
    expect(contexts[0]!.tones[0]!.start).toBe(7);
  });

  it("does nothing without an audio interface, and logs a failing one", async () => {
    vi.stubGlobal("AudioContext", undefined);
    let alerts = await loadAlerts();
    await expect(alerts.playAlertSound()).resolves.toBeUndefined();

    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.stubGlobal(
      "AudioContext",
      class {
        constructor() {
          throw new Error("no audio device");
        }
      },
    );
    alerts = await loadAlerts();
    await expect(alerts.playAlertSound()).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith("notification sound failed", expect.any(Error));
  });

  it("playTone does nothing before the page has an audio context", async () => {
    const { playTone } = await loadAlerts();
    expect(() => playTone(440, 0, 0.1, 0.2)).not.toThrow();
    expect(FakeAudioContext.created).toBe(0);
  });
});

describe("alarm", () => {
  it("rings at once and every 1800 ms; a second start rings no second alarm; stop ends it", async () => {
    vi.useFakeTimers();
    const { startAlarm, stopAlarm } = await loadAlerts();
    stopAlarm();
    startAlarm();
    startAlarm();
    await vi.advanceTimersByTimeAsync(0);
    const bursts = () => contexts[0]!.tones.length / 6;
    expect(bursts()).toBe(1);
    await vi.advanceTimersByTimeAsync(1800 * 3);
    expect(bursts()).toBe(4);
    stopAlarm();
    await vi.advanceTimersByTimeAsync(1800 * 3);
    expect(bursts()).toBe(4);
    startAlarm();
    await vi.advanceTimersByTimeAsync(0);
    expect(bursts()).toBe(5);
    stopAlarm();
  });
});

// The page's timers and the audio clock apart, as on a loaded machine. Each step moves the audio
// clock, then the page's clock: the timers due meanwhile all read the audio clock as it stands.
describe("an alarm whose timers and audio clock drift apart", () => {
  const steps = (count: number, pageMs: number, audioS: number) => Array.from({ length: count }, () => [pageMs, audioS] as const);
  it.each([
    ["timers on time, the audio clock in step", steps(200, 100, 0.1)],
    ["a busy page runs its overdue timers together", steps(10, 4000, 4)],
    ["timers that wake 700 ms late", steps(16, 2500, 2.5)],
    ["a starved audio thread: the audio clock at half speed", steps(400, 100, 0.05)],
    ["the audio clock stalls for 5 s, then jumps ahead", [...steps(50, 100, 0), [100, 5] as const, ...steps(100, 100, 0.1)]],
  ])("%s: rings start at least 1800 ms apart on the audio clock, and the alarm rings on", async (_name, drive) => {
    vi.useFakeTimers();
    const { startAlarm, stopAlarm } = await loadAlerts();
    startAlarm();
    await vi.advanceTimersByTimeAsync(0);
    const context = contexts[0]!;
    context.runsWithPage = false;
    for (const [pageMs, audioS] of drive) {
      context.currentTime += audioS;
      await vi.advanceTimersByTimeAsync(pageMs);
    }
    stopAlarm();
    expect(context.tones.length % 6).toBe(0);
    const rings = context.tones.filter((_, index) => index % 6 === 0);
    const gaps = rings.slice(1).map((ring, index) => ring.start - rings[index]!.start);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(1.8 - 1e-9);
    // No backlog: a ring is placed at most a fraction of a ring ahead of the clock.
    for (const ring of rings) expect(ring.start - ring.placedAt).toBeLessThan(0.5);
    // It rings on: the last ring lies within 1800 ms and the clock's last move of the end.
    const longestMove = Math.max(...drive.map(([, audioS]) => audioS));
    expect(context.currentTime - rings.at(-1)!.start).toBeLessThanOrEqual(1.8 + longestMove + 1e-9);
    // Stopped, whether a ring was due or its timer waited for the clock: nothing rings again.
    context.currentTime += 10;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(context.tones).toHaveLength(rings.length * 6);
  });
});

describe("a suspended audio context that cannot start yet", () => {
  const tones = () => contexts[0]?.tones.length ?? 0;
  const click = () => FakeAudioContext.release.splice(0).forEach((release) => release());

  it("20 s of alarm ask for one resume and leave no sound waiting; after the click it rings on, one sound at a time", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    FakeAudioContext.held = true;
    const { startAlarm, stopAlarm, SOUND_START_DEADLINE_MS } = await loadAlerts();
    startAlarm();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(FakeAudioContext.resumeCalls).toBe(1);
    expect(tones()).toBe(0);
    // The click falls past the last ring's deadline: that sound was dropped, nothing plays late.
    await vi.advanceTimersByTimeAsync(SOUND_START_DEADLINE_MS);
    click();
    await vi.advanceTimersByTimeAsync(0);
    expect(tones()).toBe(0);
    await vi.advanceTimersByTimeAsync(1800 * 3);
    expect(tones()).toBe(3 * 6);
    stopAlarm();
  });

  it("a sound still within its deadline plays at the click, once", async () => {
    vi.useFakeTimers();
    FakeAudioContext.held = true;
    const { playAlertSound } = await loadAlerts();
    const first = playAlertSound();
    const second = playAlertSound();
    await vi.advanceTimersByTimeAsync(200);
    click();
    await Promise.all([first, second]);
    expect(tones()).toBe(6);
    expect(contexts[0]!.tones[0]!.start).toBe(7);
  });

  it("a sound whose resume is handled after its deadline is dropped, even before the deadline's timer ran", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    FakeAudioContext.held = true;
    const { playAlertSound } = await loadAlerts();
    const late = playAlertSound();
    // A busy page: the clock moves on while no timer gets to run.
    vi.setSystemTime(Date.now() + 1500);
    click();
    await late;
    expect(tones()).toBe(0);
  });

  it("a failing resume is logged and the next sound asks again", async () => {
    vi.useFakeTimers();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    FakeAudioContext.held = true;
    const { playAlertSound } = await loadAlerts();
    const failed = playAlertSound();
    FakeAudioContext.release.splice(0).forEach((release) => release(new Error("audio device gone")));
    await failed;
    expect(error).toHaveBeenCalledWith("notification sound failed", expect.objectContaining({ message: "audio device gone" }));
    const next = playAlertSound();
    click();
    await next;
    expect(FakeAudioContext.resumeCalls).toBe(2);
    expect(tones()).toBe(6);
  });
});

describe("notifications in a browser", () => {
  it.each([
    ["1 s apart show one", 1000, 1],
    ["2499 ms apart show one", 2499, 1],
    ["2500 ms apart show two", 2500, 2],
    ["3 s apart show two", 3000, 2],
  ])("two with the same title and body %s", async (_name, gap, count) => {
    vi.useFakeTimers({ now: 1_800_000_000_000 });
    const { showNotification } = await loadAlerts();
    await showNotification("Commande DRV-1", "Acceptée");
    vi.setSystemTime(1_800_000_000_000 + gap);
    await showNotification("Commande DRV-1", "Acceptée");
    expect(FakeNotification.shown).toHaveLength(count);
  });

  it("another body with the same title is not suppressed", async () => {
    const { showNotification } = await loadAlerts();
    await showNotification("Commande DRV-1", "Acceptée");
    await showNotification("Commande DRV-1", "Ramassée");
    expect(FakeNotification.shown).toEqual([
      { title: "Commande DRV-1", body: "Acceptée" },
      { title: "Commande DRV-1", body: "Ramassée" },
    ]);
  });

  it("asks an undecided permission once and takes the answer", async () => {
    FakeNotification.permission = "default";
    FakeNotification.answer = "granted";
    const { showNotification } = await loadAlerts();
    await showNotification("A", "b");
    expect(FakeNotification.requests).toBe(1);
    expect(FakeNotification.shown).toHaveLength(1);
  });

  it.each(["denied", "default"] as const)(
    "with the permission %s in the end it still writes its entry and shows nothing",
    async (permission) => {
      vi.useFakeTimers({ now: 1_800_000_000_000 });
      FakeNotification.permission = permission;
      FakeNotification.answer = "denied";
      const { showNotification, throttleKey, NOTIFICATION_THROTTLE_PREFIX } = await loadAlerts();
      await showNotification("A", "b");
      expect(FakeNotification.shown).toHaveLength(0);
      expect(localStorage.getItem(throttleKey(NOTIFICATION_THROTTLE_PREFIX, "A", "b"))).toBe("1800000000000");
    },
  );

  it("without a notification interface nothing is shown and nothing fails", async () => {
    vi.stubGlobal("Notification", undefined);
    // jsdom keeps the property once stubbed; remove it as a browser without the interface would.
    delete (window as { Notification?: unknown }).Notification;
    const { showNotification } = await loadAlerts();
    await expect(showNotification("A", "b")).resolves.toBeUndefined();
  });

  it.each([
    ["not a number", "soon"],
    ["empty", ""],
  ])("a throttle entry that is %s suppresses nothing", async (_name, stored) => {
    const { showNotification, throttleKey, NOTIFICATION_THROTTLE_PREFIX } = await loadAlerts();
    localStorage.setItem(throttleKey(NOTIFICATION_THROTTLE_PREFIX, "A", "b"), stored);
    await showNotification("A", "b");
    expect(FakeNotification.shown).toHaveLength(1);
  });

});

// A full (or unusable) storage keeps its throttle from merging repeats, never the alert itself.
describe("with a storage that fails", () => {
  const full = () =>
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
  const unreadable = () =>
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });

  it.each([
    ["full: the notification", full, "notification", 1, 0, "notification throttle not stored"],
    ["full: the order alert's notification and sound", full, "alert", 1, 6, "notification throttle not stored"],
    ["unreadable: the notification", unreadable, "notification", 1, 0, "notification throttle unreadable"],
    ["unreadable: the order alert's notification and sound", unreadable, "alert", 1, 6, "notification throttle unreadable"],
  ] as const)("%s still comes, and the failure is logged", async (_name, failing, kind, shown, toneCount, logged) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    failing();
    const { showNotification, raiseOrderAlert } = await loadAlerts();
    const call = kind === "alert" ? raiseOrderAlert : showNotification;
    await expect(call("Nouvelle commande à accepter", "Centre-ville · 19.5 TND")).resolves.toBeUndefined();
    expect(FakeNotification.shown).toHaveLength(shown);
    expect(contexts[0]?.tones.length ?? 0).toBe(toneCount);
    expect(error).toHaveBeenCalledWith(logged, expect.any(DOMException));
  });
});

describe("throttle entries", () => {
  it("expired entries of both kinds are removed as a new one is written; live ones and others stay", async () => {
    vi.useFakeTimers({ now: 1_800_000_010_000 });
    const now = Date.now();
    const { showNotification, raiseOrderAlert, throttleKey, NOTIFICATION_THROTTLE_PREFIX: N, ORDER_ALERT_THROTTLE_PREFIX: O } =
      await loadAlerts();
    const live = throttleKey(N, "live", "y");
    localStorage.setItem(`${N}an earlier long key_${"x".repeat(5000)}`, String(now - 60_000));
    localStorage.setItem(throttleKey(N, "just expired", "x"), String(now - 2500));
    localStorage.setItem(live, String(now - 2499));
    localStorage.setItem(throttleKey(N, "unreadable", "z"), "{");
    localStorage.setItem(throttleKey(O, "old", "1"), String(now - 60_000));
    localStorage.setItem("drovika_merchant_desktop_session", "kept");

    await showNotification("new", "n");
    expect(Object.keys(localStorage).sort()).toEqual(
      [live, throttleKey(N, "new", "n"), "drovika_merchant_desktop_session"].sort(),
    );
    await raiseOrderAlert("alert", "a");
    expect(localStorage.getItem(throttleKey(O, "alert", "a"))).toBe(String(now));
    // The live entry still suppresses its notification.
    await showNotification("live", "y");
    expect(FakeNotification.shown.map((shown) => shown.title)).toEqual(["new", "alert"]);
  });

  it("keys are short and tell titles and bodies apart, whatever their length", async () => {
    const { throttleKey, NOTIFICATION_THROTTLE_PREFIX: N } = await loadAlerts();
    const long = "R".repeat(20_000);
    const keys = [
      throttleKey(N, long, "Driver changed"),
      throttleKey(N, `${long}x`, "Driver changed"),
      throttleKey(N, "a_b", "c"),
      throttleKey(N, "a", "b_c"),
      throttleKey(N, "a", "bc"),
    ];
    expect(new Set(keys).size).toBe(keys.length);
    expect(Math.max(...keys.map((key) => key.length))).toBeLessThanOrEqual(N.length + 11);
  });

  it("a flood of distinct notifications with long texts keeps at most the newest 200 entries", async () => {
    vi.useFakeTimers({ now: 1_800_000_000_000 });
    const { showNotification, throttleKey, NOTIFICATION_THROTTLE_PREFIX: N, MAX_THROTTLE_ENTRIES } = await loadAlerts();
    const reference = (i: number) => `Commandes actives · ${String(i).padStart(20_000, "R")}`;
    for (let i = 0; i < 1000; i += 1) {
      vi.setSystemTime(1_800_000_000_000 + i);
      await showNotification(reference(i), "Driver changed: Karim");
    }
    const stored = Object.keys(localStorage);
    expect(stored).toHaveLength(MAX_THROTTLE_ENTRIES);
    expect(stored).toContain(throttleKey(N, reference(999), "Driver changed: Karim"));
    expect(stored).not.toContain(throttleKey(N, reference(799), "Driver changed: Karim"));
    const characters = stored.reduce((sum, key) => sum + key.length + localStorage.getItem(key)!.length, 0);
    expect(characters).toBeLessThan(10_000);
    expect(FakeNotification.shown).toHaveLength(1000);
  });

  it("at a page's start, expired entries are removed without a notification", async () => {
    vi.useFakeTimers({ now: 1_800_000_000_000 });
    const { pruneThrottles, NOTIFICATION_THROTTLE_PREFIX: N, ORDER_ALERT_THROTTLE_PREFIX: O } = await loadAlerts();
    localStorage.setItem(`${N}Commandes actives · ${"R".repeat(20_000)}_Driver changed`, String(Date.now() - 3000));
    localStorage.setItem(`${O}x_y`, String(Date.now() - 3000));
    localStorage.setItem(`${N}fresh`, String(Date.now() - 100));
    pruneThrottles();
    expect(Object.keys(localStorage)).toEqual([`${N}fresh`]);
  });

  it("a month of distinct notifications leaves only the entries of the last 2500 ms", async () => {
    vi.useFakeTimers({ now: 1_800_000_000_000 });
    const { showNotification } = await loadAlerts();
    for (let i = 0; i < 500; i += 1) {
      vi.setSystemTime(1_800_000_000_000 + i * 5_000);
      await showNotification(`Commande DRV-${i}`, "Livrée");
    }
    expect(Object.keys(localStorage)).toHaveLength(1);
  });
});

// The browser's lock manager, shared by every window of the origin: held names, as another
// window would hold them, or a manager that fails.
describe("the lock across windows", () => {
  function installLocks(request: (name: string, options: unknown, callback: (lock: unknown) => unknown) => Promise<unknown>) {
    Object.defineProperty(navigator, "locks", { value: { request }, configurable: true });
  }
  afterEach(() => {
    delete (navigator as { locks?: unknown }).locks;
  });

  it.each([
    ["free: shown, and held for the throttle window", false, "free", 1],
    ["held by another window: not shown", true, "free", 0],
    ["failing: shown on the stored entry alone", false, "rejects", 1],
    ["throwing: shown on the stored entry alone", false, "throws", 1],
  ] as const)("%s", async (_name, heldElsewhere, behaviour, shown) => {
    vi.useFakeTimers();
    const held = new Set<string>();
    installLocks((name, _options, callback) => {
      if (behaviour === "throws") throw new TypeError("no lock manager");
      if (behaviour === "rejects") return Promise.reject(new DOMException("denied", "SecurityError"));
      if (heldElsewhere || held.has(name)) return Promise.resolve(callback(null));
      held.add(name);
      return Promise.resolve(callback({ name })).finally(() => held.delete(name));
    });
    const { showNotification } = await loadAlerts();
    await showNotification("Commandes actives · DRV-1", "Driver changed");
    expect(FakeNotification.shown).toHaveLength(shown);
    if (behaviour === "free" && !heldElsewhere) {
      expect(held.size).toBe(1);
      await vi.advanceTimersByTimeAsync(2500);
      expect(held.size).toBe(0);
    }
  });
});

describe("order alerts", () => {
  it("right after a notification of the same title and body: the sound without a second notification", async () => {
    const { showNotification, raiseOrderAlert } = await loadAlerts();
    await showNotification("Nouvelle commande", "DRV-3");
    await raiseOrderAlert("Nouvelle commande", "DRV-3");
    expect(FakeNotification.shown).toHaveLength(1);
    expect(contexts[0]!.tones).toHaveLength(6);
  });

  it("a second alert within 2500 ms neither notifies nor sounds", async () => {
    const { raiseOrderAlert } = await loadAlerts();
    await raiseOrderAlert("Nouvelle commande", "DRV-3");
    await raiseOrderAlert("Nouvelle commande", "DRV-3");
    expect(FakeNotification.shown).toHaveLength(1);
    expect(contexts[0]!.tones).toHaveLength(6);
  });
});

// The real shell answers the permission query with true.
function permittingShell() {
  return installFakeShell("active").answer("plugin:notification|is_permission_granted", true);
}

describe("notifications in the shell", () => {
  it("go to the shell's service, never to the page's interface", async () => {
    const shell = permittingShell();
    const { showNotification } = await loadAlerts();
    await showNotification("Commande DRV-1", "Acceptée");
    expect(shell.commandNames()).toEqual(["plugin:notification|is_permission_granted", "plugin:notification|notify"]);
    expect(shell.callsOf("plugin:notification|notify")[0]!.args).toEqual({ title: "Commande DRV-1", body: "Acceptée" });
    expect(FakeNotification.shown).toHaveLength(0);
  });

  it.each([
    ["granted on request", "granted", 1],
    ["refused on request", "denied", 0],
  ])("without permission, %s", async (_name, answer, sent) => {
    const shell = installFakeShell("active");
    shell.answer("plugin:notification|is_permission_granted", false);
    shell.answer("plugin:notification|request_permission", answer);
    const { showNotification } = await loadAlerts();
    await showNotification("A", "b");
    expect(shell.callsOf("plugin:notification|request_permission")).toHaveLength(1);
    expect(shell.callsOf("plugin:notification|notify")).toHaveLength(sent);
  });

  it("a failing service is logged as 'notification failed' and never reaches the caller", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    permittingShell().fail("plugin:notification|notify", "server gone");
    const { showNotification } = await loadAlerts();
    await expect(showNotification("A", "b")).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith("notification failed", expect.objectContaining({ message: "server gone" }));
  });
});
