// Order creation must never happen twice by accident. Every POST of a new order
// carries a client-made idempotency key; the key and the body wait in a slot of local
// storage until the back end has accepted the order or refused it for good, and every
// attempt meanwhile sends the stored body again under the same key.
import {
  AxiosHeaders,
  isAxiosError,
  type AxiosInstance,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from "axios";
import { SESSION_CHANGED } from "../core/api";
import { IDEMPOTENCY_HEADER } from "../core/contract";
import { isFields } from "../core/fields";
import { readOrder } from "../core/records";

declare module "axios" {
  interface AxiosRequestConfig {
    /** Local-storage key of the pending-order slot that this request was sent from. */
    orderRequestSlot?: string;
  }
}

export const PENDING_ORDER_PREFIX = "drovika_pending_order:";
export const SIGN_IN_BEFORE_ORDER = "Sign in before creating an order";
export const DEFAULT_GUARDED_PATH = "/orders";

export interface PendingOrder {
  id: string;
  body: Record<string, unknown>;
}

/** The page's local storage, or any store whose results are awaited. */
export interface SlotStorage {
  getItem(key: string): Promise<string | null> | string | null;
  setItem(key: string, value: string): Promise<void> | void;
  removeItem(key: string): Promise<void> | void;
}

export type UserIdGetter = () => string | null | undefined;
export type BaseGetter = () => string;

export function pendingOrderSlotKey(base: string, userId: string, path: string = DEFAULT_GUARDED_PATH): string {
  return `${PENDING_ORDER_PREFIX}${base}:${userId}:${path}`;
}

// A page-wide map from a slot key to the last task queued on it; an entry lives only
// while tasks are queued.
const slotQueues = new Map<string, Promise<void>>();

/** Runs the task after every task queued earlier on the key has settled, and settles as it does. */
export function runInSlotQueue<T>(key: string, task: () => Promise<T> | T): Promise<T> {
  const previous = slotQueues.get(key) ?? Promise.resolve();
  const result = previous.then(task);
  const tail = result.then(
    () => undefined,
    () => undefined,
  );
  slotQueues.set(key, tail);
  void tail.then(() => {
    if (slotQueues.get(key) === tail) slotQueues.delete(key);
  });
  return result;
}

/** A refusal for good: any 4xx except 408 (time-out) and 429 (too many requests). */
export function isFinalRejection(status: number | null | undefined): boolean {
  return typeof status === "number" && status >= 400 && status <= 499 && status !== 408 && status !== 429;
}

function randomPart(): string {
  const [high, low] = crypto.getRandomValues(new Uint32Array(2));
  // 53 random bits make a fraction in [0, 1), as precise as a double holds.
  const fraction = ((high! >>> 5) * 2 ** 26 + (low! >>> 6)) / 2 ** 53;
  return fraction.toString(36).slice(2) || "0";
}

export function newIdempotencyKey(now: number = Date.now()): string {
  return `order-${now}-${randomPart()}-${randomPart()}`;
}

function requestBody(data: unknown): Record<string, unknown> {
  const body: unknown = typeof data === "string" ? JSON.parse(data) : data;
  if (!isFields(body)) throw new Error("An order request needs a JSON object body");
  return body;
}

/** The stored slot when it is readable; else a new one made of the request's body. */
export function readPendingOrder(stored: string | null | undefined): PendingOrder | null {
  if (typeof stored !== "string") return null;
  try {
    const value: unknown = JSON.parse(stored);
    // Unreadable text counts as no slot: otherwise no order could ever be created again.
    if (isFields(value) && typeof value.id === "string" && value.id !== "" && isFields(value.body)) {
      return { id: value.id, body: value.body };
    }
  } catch {
    // Not JSON: as absent.
  }
  return null;
}

export function loadPendingOrder(stored: string | null | undefined, data: unknown): PendingOrder {
  return readPendingOrder(stored) ?? { id: newIdempotencyKey(), body: requestBody(data) };
}

function canonical(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(canonical);
  if (!isFields(value)) return value;
  return Object.fromEntries(
    Object.keys(value)
      .sort()
      .map((key) => [key, canonical(value[key])]),
  );
}

/** What the merchant sees of an order body: every member but the quote behind the fee. */
function shownMembers({ billingQuoteId: _quote, ...shown }: Record<string, unknown>): unknown {
  return canonical(shown);
}

/**
 * Two order bodies are the same order for the merchant whatever the order of their members. A
 * new estimate brings a new quote for the same choice, so the quote does not count.
 */
export function sameOrderOnScreen(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  return JSON.stringify(shownMembers(a)) === JSON.stringify(shownMembers(b));
}

/** The body a guarded request went out with (the slot's), read back from its configuration. */
export function sentOrderBody(config: InternalAxiosRequestConfig | undefined): Record<string, unknown> | null {
  if (!config?.orderRequestSlot) return null;
  try {
    const body: unknown = typeof config.data === "string" ? JSON.parse(config.data) : config.data;
    return isFields(body) ? body : null;
  } catch {
    return null;
  }
}

function isGuarded(config: InternalAxiosRequestConfig, path: string): boolean {
  return (config.method ?? "get").toLowerCase() === "post" && config.url === path;
}

export interface PendingOrderSlot {
  /** The request step: takes (or opens) the slot and sends its body under its key. */
  request(config: InternalAxiosRequestConfig): Promise<InternalAxiosRequestConfig>;
  /** Removes the slot a finished request was sent from, unless another attempt replaced it. */
  cleanup(config: InternalAxiosRequestConfig | undefined): Promise<void>;
}

export function createPendingOrderSlot(
  storage: SlotStorage,
  getUserId: UserIdGetter,
  path: string = DEFAULT_GUARDED_PATH,
  getBase: BaseGetter = () => "",
): PendingOrderSlot {
  return {
    async request(config) {
      if (!isGuarded(config, path)) return config;
      const userId = getUserId();
      const base = getBase();
      if (!userId) throw new Error(SIGN_IN_BEFORE_ORDER);
      const key = pendingOrderSlotKey(base, userId, path);
      return runInSlotQueue(key, async () => {
        const stored = readPendingOrder(await storage.getItem(key));
        const pending = stored ?? loadPendingOrder(null, config.data);
        // Written before anything is sent: a reply lost from here on is repeated, not doubled.
        if (!stored) await storage.setItem(key, JSON.stringify(pending));
        if (getUserId() !== userId || getBase() !== base) throw new Error(SESSION_CHANGED);
        config.orderRequestActor = userId;
        config.data = pending.body;
        config.headers.set(IDEMPOTENCY_HEADER, pending.id);
        config.orderRequestSlot = key;
        return config;
      });
    },

    async cleanup(config) {
      const key = config?.orderRequestSlot;
      if (!key) return;
      const sentId = AxiosHeaders.from(config.headers).get(IDEMPOTENCY_HEADER);
      await runInSlotQueue(key, async () => {
        if (readPendingOrder(await storage.getItem(key))?.id === sentId) await storage.removeItem(key);
      });
    },
  };
}

type Cleanup = (config: InternalAxiosRequestConfig | undefined) => Promise<void>;

async function cleanupLogged(cleanup: Cleanup, config: InternalAxiosRequestConfig | undefined): Promise<void> {
  try {
    await cleanup(config);
  } catch (error) {
    // The outcome is the back end's: a storage failure here must not change what the caller sees.
    console.error("pending order cleanup failed", error);
  }
}

/**
 * The response step: a reply that is the created order, or a final refusal, ends the slot it was
 * sent from. Every other outcome keeps it for the next attempt: a 2xx without the order (a proxy's
 * page, an empty body) may or may not have been stored, and the same key settles it either way.
 * Failures pass on unchanged.
 */
export function slotCleanupSteps(cleanup: Cleanup): {
  reply: (response: AxiosResponse) => Promise<AxiosResponse>;
  failure: (failure: unknown) => Promise<never>;
} {
  return {
    async reply(response) {
      if (readOrder(response.data)) await cleanupLogged(cleanup, response.config);
      return response;
    },
    async failure(failure) {
      if (isAxiosError(failure) && isFinalRejection(failure.response?.status)) {
        await cleanupLogged(cleanup, failure.config);
      }
      throw failure;
    },
  };
}

export function installSlotCleanup(client: AxiosInstance, cleanup: Cleanup): void {
  const steps = slotCleanupSteps(cleanup);
  client.interceptors.response.use(steps.reply, steps.failure);
}

/** Installs the slot's request step and response step on the client. */
export function installPendingOrderSlot(
  client: AxiosInstance,
  storage: SlotStorage,
  getUserId: UserIdGetter,
  path: string = DEFAULT_GUARDED_PATH,
  getBase: BaseGetter = () => client.defaults.baseURL ?? "",
): PendingOrderSlot {
  const slot = createPendingOrderSlot(storage, getUserId, path, getBase);
  client.interceptors.request.use((config) => slot.request(config));
  installSlotCleanup(client, (config) => slot.cleanup(config));
  return slot;
}
