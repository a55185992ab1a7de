// The two ways the order screens draw the merchant's attention: a short two-tone
// sound (once, or repeated as an alarm) and desktop notifications, throttled across
// every window of the origin through time stamps in local storage.
import { invokeService, isDesktopShell } from "../core/bridge";
import { keysWithPrefix } from "../core/storageRelief";

export const NOTIFICATION_THROTTLE_PREFIX = "drovika_notification_";
export const ORDER_ALERT_THROTTLE_PREFIX = "drovika_order_alert_";
/** The throttles only merge repeats: they may make room for what must be stored. */
export const THROTTLE_PREFIXES = [NOTIFICATION_THROTTLE_PREFIX, ORDER_ALERT_THROTTLE_PREFIX] as const;
export const THROTTLE_WINDOW_MS = 2500;
/** Live entries kept at most: a flood of distinct alerts cannot grow the storage past this. */
export const MAX_THROTTLE_ENTRIES = 200;
export const ALARM_INTERVAL_MS = 1800;

/**
 * How long a sound may wait for a suspended audio context to start. A page may not start
 * audio before the merchant's first click: a sound that cannot start by then is dropped,
 * never played late on top of the ones that follow it.
 */
export const SOUND_START_DEADLINE_MS = 1000;

export const BURST_COUNT = 3;
export const BURST_SPACING_S = 0.42;
export const LOW_TONE = { frequency: 880, offset: 0, duration: 0.16, volume: 0.22 } as const;
export const HIGH_TONE = { frequency: 1175, offset: 0.18, duration: 0.16, volume: 0.18 } as const;
const SILENT_GAIN = 0.0001;
const ATTACK_S = 0.02;
const RELEASE_TAIL_S = 0.03;

declare global {
  interface Window {
    webkitAudioContext?: typeof AudioContext;
  }
}

/**
 * A ringing alarm: its timer, and the time on the audio clock before which its next ring may not
 * start. The rings are spaced on the clock their tones play by, not on the page's timers.
 */
interface Alarm {
  timer: ReturnType<typeof setTimeout> | null;
  nextRingAt: number;
}

// Page-wide: one audio context for the page's life, one alarm at most, one resume request
// at a time and at most one sound waiting for it.
let audioContext: AudioContext | null = null;
let alarm: Alarm | null = null;
let resumption: Promise<void> | null = null;
let soundWaiting = false;
let dropLogged = false;

/** One sine tone on the page's audio context; nothing before the context exists. */
export function playTone(frequency: number, startTime: number, duration: number, volume: number): void {
  const context = audioContext;
  if (!context) return;
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  oscillator.type = "sine";
  oscillator.frequency.value = frequency;
  oscillator.connect(gain);
  gain.connect(context.destination);
  gain.gain.setValueAtTime(SILENT_GAIN, startTime);
  gain.gain.exponentialRampToValueAtTime(volume, startTime + ATTACK_S);
  gain.gain.exponentialRampToValueAtTime(SILENT_GAIN, startTime + duration);
  oscillator.start(startTime);
  oscillator.stop(startTime + duration + RELEASE_TAIL_S);
}

function audioContextClass(): typeof AudioContext | undefined {
  if (typeof window === "undefined") return undefined;
  return window.AudioContext ?? window.webkitAudioContext;
}

function resumeOnce(context: AudioContext): Promise<void> {
  if (!resumption) {
    const request = context.resume();
    resumption = request;
    const settled = () => {
      if (resumption === request) resumption = null;
    };
    void request.then(settled, settled);
  }
  return resumption;
}

/**
 * True when the started context runs within the deadline; its failure reaches the caller. The
 * deadline is measured, not left to the timer: on a busy page the resume may be handled after
 * the timer was due, and the sound would then play late on top of the next one.
 */
function startsInTime(started: Promise<void>): Promise<boolean> {
  const asked = Date.now();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(false), SOUND_START_DEADLINE_MS);
    started.then(
      () => {
        clearTimeout(timer);
        resolve(Date.now() - asked <= SOUND_START_DEADLINE_MS);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/**
 * Whether a sound may be scheduled now. While the context is suspended, one sound waits for
 * it to resume, up to the deadline; every other sound meanwhile is dropped.
 */
async function audioReady(context: AudioContext): Promise<boolean> {
  if (context.state !== "suspended") return true;
  if (soundWaiting) return false;
  soundWaiting = true;
  try {
    return await startsInTime(resumeOnce(context));
  } finally {
    soundWaiting = false;
  }
}

/**
 * Three bursts of two tones, from the start that `startAt` picks given the audio clock's time;
 * never fails towards the caller.
 */
async function playSoundFrom(startAt: (now: number) => number): Promise<void> {
  const Context = audioContextClass();
  if (!Context) return;
  try {
    audioContext ??= new Context();
    if (!(await audioReady(audioContext))) {
      // Logged once until a sound plays again: an alarm waiting for a click drops one sound per ring.
      if (!dropLogged) console.warn("alert sound dropped: audio has not started");
      dropLogged = true;
      return;
    }
    dropLogged = false;
    const t0 = startAt(audioContext.currentTime);
    for (let burst = 0; burst < BURST_COUNT; burst += 1) {
      const start = t0 + BURST_SPACING_S * burst;
      for (const tone of [LOW_TONE, HIGH_TONE]) {
        playTone(tone.frequency, start + tone.offset, tone.duration, tone.volume);
      }
    }
  } catch (error) {
    console.error("notification sound failed", error);
  }
}

/** Three bursts of two tones from now; never fails towards the caller. */
export function playAlertSound(): Promise<void> {
  return playSoundFrom((now) => now);
}

export function startAlarm(): void {
  if (alarm !== null) return;
  const started: Alarm = { timer: null, nextRingAt: 0 };
  alarm = started;
  wake(started);
}

/** How far ahead of the audio clock a ring may be placed; a timer that wakes earlier waits on. */
const RING_LEAD_S = 0.25;

// The page's timers and the audio clock drift apart on a busy machine: overdue timers run
// together, and a starved audio thread lets its clock fall behind. A timer that wakes before
// the next ring's time on the audio clock sleeps until then; one that wakes late rings late, and
// the rings after it keep their spacing from there.
function wake(current: Alarm): void {
  const early = secondsUntil(current.nextRingAt);
  if (early > RING_LEAD_S) {
    current.timer = setTimeout(() => wake(current), early * 1000);
    return;
  }
  void playSoundFrom((now) => {
    const start = Math.max(now, current.nextRingAt);
    current.nextRingAt = start + ALARM_INTERVAL_MS / 1000;
    return start;
  });
  current.timer = setTimeout(() => wake(current), ALARM_INTERVAL_MS);
}

/** Seconds until a time on the running audio clock; none while no audio clock runs. */
function secondsUntil(time: number): number {
  const context = audioContext;
  return context?.state === "running" ? time - context.currentTime : 0;
}

/** A sound already playing ends by itself. */
export function stopAlarm(): void {
  if (alarm === null) return;
  if (alarm.timer !== null) clearTimeout(alarm.timer);
  alarm = null;
}

function storedTime(value: string | null): number {
  const time = Number(value ?? 0);
  return Number.isFinite(time) ? time : 0;
}

function isThrottled(key: string, now: number): boolean {
  return now - storedTime(window.localStorage.getItem(key)) < THROTTLE_WINDOW_MS;
}

/** 53 bits of a text (cyrb53): a key of a few characters for texts of any length. */
function textHash(text: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    h1 = Math.imul(h1 ^ code, 2654435761);
    h2 = Math.imul(h2 ^ code, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}

/** The entry of one title and body: short whatever the texts (a reference may be of any length). */
export function throttleKey(prefix: string, title: string, body: string): string {
  return `${prefix}${textHash(`${title}\u0000${body}`)}`;
}

/**
 * Removes the expired entries of both kinds, and the oldest live ones beyond the most kept. An
 * expired entry suppresses nothing, so removing it changes nothing. Run at every write (with room
 * for the entry about to be written) and at each page's start, signed in or not.
 */
export function pruneThrottles(now: number = Date.now(), room = 0): void {
  const storage = window.localStorage;
  const live: Array<{ key: string; at: number }> = [];
  const removed: string[] = [];
  for (const key of keysWithPrefix(storage, THROTTLE_PREFIXES)) {
    const at = storedTime(storage.getItem(key));
    if (now - at < THROTTLE_WINDOW_MS) live.push({ key, at });
    else removed.push(key);
  }
  live.sort((a, b) => b.at - a.at);
  removed.push(...live.slice(MAX_THROTTLE_ENTRIES - room).map((entry) => entry.key));
  for (const key of removed) storage.removeItem(key);
}

/**
 * Whether no other window of the origin holds this entry's lock; the winner holds it for the
 * throttle window. Storage writes reach the other windows only after a while, so two windows
 * that hear the same event at once would both pass the stored entry: the lock, granted by the
 * browser for the whole origin, lets one of them through.
 */
function claimAcrossWindows(key: string): Promise<boolean> {
  const locks = typeof navigator === "undefined" ? undefined : navigator.locks;
  if (!locks) return Promise.resolve(true);
  // Without a usable lock the stored entry alone merges repeats.
  return new Promise((resolve) => {
    try {
      locks
        .request(key, { ifAvailable: true }, (lock) => {
          resolve(lock !== null);
          return lock ? new Promise<void>((release) => setTimeout(release, THROTTLE_WINDOW_MS)) : undefined;
        })
        .catch(() => resolve(true));
    } catch {
      resolve(true);
    }
  });
}

/**
 * True when the entry lets this showing through, and then records its time. The throttle only
 * merges repeats: a storage that cannot be read or written never silences an alert.
 */
async function passThrottle(prefix: string, title: string, body: string): Promise<boolean> {
  const key = throttleKey(prefix, title, body);
  try {
    if (isThrottled(key, Date.now())) return false;
  } catch (error) {
    console.error("notification throttle unreadable", error);
    return true;
  }
  if (!(await claimAcrossWindows(key))) return false;
  const now = Date.now();
  try {
    pruneThrottles(now, 1);
    window.localStorage.setItem(key, String(now));
  } catch (error) {
    console.error("notification throttle not stored", error);
  }
  return true;
}

export async function notifyInBrowser(title: string, body: string): Promise<void> {
  if (typeof window === "undefined" || !("Notification" in window)) return;
  let permission = Notification.permission;
  if (permission === "default") permission = await Notification.requestPermission();
  if (permission === "granted") new Notification(title, { body });
}

export async function notifyOnDesktop(title: string, body: string): Promise<void> {
  let permitted = (await invokeService("notification", "is_permission_granted")) === true;
  if (!permitted) permitted = (await invokeService("notification", "request_permission")) === "granted";
  if (permitted) await invokeService("notification", "notify", { title, body });
}

/** Shown at most once per 2500 ms for one title and body, across windows; never fails. */
export async function showNotification(title: string, body: string): Promise<void> {
  try {
    if (!(await passThrottle(NOTIFICATION_THROTTLE_PREFIX, title, body))) return;
    if (isDesktopShell()) await notifyOnDesktop(title, body);
    else await notifyInBrowser(title, body);
  } catch (error) {
    console.error("notification failed", error);
  }
}

/** Notification and sound together; the notification keeps its own throttle too. */
export async function raiseOrderAlert(title: string, body: string): Promise<void> {
  if (!(await passThrottle(ORDER_ALERT_THROTTLE_PREFIX, title, body))) return;
  await Promise.all([showNotification(title, body), playAlertSound()]);
}
