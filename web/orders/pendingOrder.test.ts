import axios, { AxiosError, AxiosHeaders, type AxiosInstance, type InternalAxiosRequestConfig } from "axios";
import { ANSWER_LIMIT } from "../test/answerLimit";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { guardFailure, guardReply, prepareRequest } from "../core/api";
import { useSessionStore } from "../core/session";
import {
  installPendingOrderSlot,
  isFinalRejection,
  loadPendingOrder,
  newIdempotencyKey,
  pendingOrderSlotKey,
  readPendingOrder,
  runInSlotQueue,
  sameOrderOnScreen,
} from "./pendingOrder";

const BASE = "http://127.0.0.1:47810/api";
const USER = { id: "merchant-1", name: "Pâtisserie", logoUrl: null, mustChangePassword: false };
const SLOT = pendingOrderSlotKey(BASE, USER.id);
const KEY_FORM = /^order-\d+-[0-9a-z]+-[0-9a-z]+$/;

type Outcome = { status: number; data?: unknown } | "network" | "timeout";

interface Sent {
  method: string;
  url: string;
  body: unknown;
  key: string | null;
  authorization: string | null;
}

/** A client with the API client's own steps, the slot, and a stand-in server behind it. */
function makeClient(script: Outcome[] = []) {
  const sent: Sent[] = [];
  const outcomes = [...script];
  let hold: Promise<void> | null = null;
  const client: AxiosInstance = axios.create({
    transitional: { legacyInterceptorReqResOrdering: true },
    adapter: async (config: InternalAxiosRequestConfig) => {
      const headers = AxiosHeaders.from(config.headers);
      sent.push({
        method: (config.method ?? "").toUpperCase(),
        url: config.url ?? "",
        body: typeof config.data === "string" ? JSON.parse(config.data) : (config.data ?? null),
        key: (headers.get("Idempotency-Key") as string | undefined) ?? null,
        authorization: (headers.get("Authorization") as string | undefined) ?? null,
      });
      if (hold) await hold;
      const outcome = outcomes.shift() ?? { status: 201, data: { _id: `order-${sent.length}` } };
      if (outcome === "network") throw new AxiosError("Network Error", AxiosError.ERR_NETWORK, config);
      if (outcome === "timeout") throw new AxiosError("timeout of 12000ms exceeded", AxiosError.ECONNABORTED, config);
      const response = { data: outcome.data ?? null, status: outcome.status, statusText: "", headers: {}, config };
      if (outcome.status >= 400) {
        throw new AxiosError(`Request failed with status code ${outcome.status}`, AxiosError.ERR_BAD_RESPONSE, config, null, response);
      }
      return response;
    },
  });
  client.interceptors.request.use((config) => prepareRequest(useSessionStore, config));
  client.interceptors.response.use(
    (reply) => guardReply(useSessionStore, reply),
    (error: unknown) => guardFailure(useSessionStore, error),
  );
  const userId = () => useSessionStore.getState().user?.id;
  installPendingOrderSlot(client, localStorage, userId, "/orders", () => BASE);
  return {
    client,
    sent,
    post: (body: unknown, path = "/orders") => client.post(path, body),
    /** Holds every reply until the returned release is called. */
    holdReplies() {
      let release!: () => void;
      hold = new Promise((done) => (release = done));
      return () => {
        hold = null;
        release();
      };
    },
  };
}

const body = (phone: string) => ({ orderType: "outbound", thirdParty: { phone }, dropoffAreaId: "area-1" });
const slot = () => readPendingOrder(localStorage.getItem(SLOT));

function signIn(token = "token-a", user = USER) {
  useSessionStore.setState({ token, user, hydrated: true });
}

async function failureOf(promise: Promise<unknown>): Promise<Error> {
  try {
    await promise;
  } catch (error) {
    return error as Error;
  }
  throw new Error("expected a failure");
}

beforeEach(() => {
  localStorage.clear();
  signIn();
});

afterEach(() => {
  vi.restoreAllMocks();
  useSessionStore.setState({ token: null, user: null });
});

describe("pieces", () => {
  it.each([
    [200, false], [399, false], [400, true], [401, true], [403, true], [404, true], [408, false],
    [409, true], [422, true], [429, false], [499, true], [500, false], [503, false], [undefined, false], [null, false],
  ])("isFinalRejection(%s) is %s", (status, final) => {
    expect(isFinalRejection(status as number | undefined)).toBe(final);
  });

  it("keys are order-, the time, and two base-36 random parts, all different", () => {
    const keys = Array.from({ length: 200 }, () => newIdempotencyKey(1_800_000_000_123));
    for (const key of keys) expect(key).toMatch(/^order-1800000000123-[0-9a-z]+-[0-9a-z]+$/);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it.each([
    ["not JSON", "{oops"],
    ["JSON null", "null"],
    ["an id-less object", '{"body":{}}'],
    ["a body that is not an object", '{"id":"order-1","body":[1]}'],
    ["an empty id", '{"id":"","body":{}}'],
  ])("a stored slot that is %s counts as absent", (_name, stored) => {
    expect(readPendingOrder(stored)).toBeNull();
    const fresh = loadPendingOrder(stored, '{"orderType":"inbound"}');
    expect(fresh.id).toMatch(KEY_FORM);
    expect(fresh.body).toEqual({ orderType: "inbound" });
  });

  it("a readable slot is taken as stored, whatever the request holds", () => {
    const stored = JSON.stringify({ id: "order-1-a-b", body: { orderType: "outbound" } });
    expect(loadPendingOrder(stored, { orderType: "inbound" })).toEqual({ id: "order-1-a-b", body: { orderType: "outbound" } });
  });

  it("the queue runs tasks of one key one after the other, past failures, and keys apart at once", async () => {
    const log: string[] = [];
    const step = (name: string, ms: number, fail = false) => async () => {
      log.push(`${name} start`);
      await new Promise((done) => setTimeout(done, ms));
      log.push(`${name} end`);
      if (fail) throw new Error(name);
      return name;
    };
    const a = runInSlotQueue("k", step("a", 20, true));
    const b = runInSlotQueue("k", step("b", 1));
    const other = runInSlotQueue("other", step("other", 1));
    await expect(a).rejects.toThrow("a");
    await expect(b).resolves.toBe("b");
    await expect(other).resolves.toBe("other");
    expect(log).toEqual(["a start", "other start", "other end", "a end", "b start", "b end"]);
  });
});

describe("what remains of the slot", () => {
  it("is written before the request leaves and removed by a 2xx; the next order has a new key", async () => {
    const api = makeClient();
    let seenAtSend: unknown = null;
    api.client.interceptors.request.use((config) => {
      // Installed last, so it runs first: the slot does not exist yet.
      seenAtSend = localStorage.getItem(SLOT);
      return config;
    });
    const reply = await api.post(body("11111111"));
    expect(seenAtSend).toBeNull();
    expect(reply.data).toEqual({ _id: "order-1" });
    expect(api.sent[0]!.key).toMatch(KEY_FORM);
    expect(localStorage.getItem(SLOT)).toBeNull();
    await api.post(body("22222222"));
    expect(api.sent[1]!.key).not.toBe(api.sent[0]!.key);
    expect(api.sent[1]!.body).toEqual(body("22222222"));
  });

  it.each([400, 403, 404, 409, 422])("a final %i removes it; the next attempt is a new order", async (status) => {
    const api = makeClient([{ status, data: { error: { message: "Refusée" } } }]);
    await failureOf(api.post(body("11111111")));
    expect(slot()).toBeNull();
    await api.post(body("22222222"));
    expect(api.sent[1]!.key).not.toBe(api.sent[0]!.key);
    expect(api.sent[1]!.body).toEqual(body("22222222"));
  });

  it("a 401 removes it and signs the merchant out", async () => {
    const api = makeClient([{ status: 401 }]);
    await failureOf(api.post(body("11111111")));
    expect(slot()).toBeNull();
    expect(useSessionStore.getState().token).toBeNull();
  });

  it.each<[string, Outcome]>([
    ["a 408", { status: 408 }],
    ["a 429", { status: 429 }],
    ["a 500", { status: 500 }],
    ["a 503", { status: 503 }],
    ["a network failure", "network"],
    ["a time-out", "timeout"],
  ])("%s keeps it; the next attempt sends the stored body under the stored key", async (_name, outcome) => {
    const api = makeClient([outcome]);
    const failure = await failureOf(api.post(body("11111111")));
    expect(failure).toBeInstanceOf(AxiosError);
    const kept = slot();
    expect(kept).toEqual({ id: api.sent[0]!.key, body: body("11111111") });

    const reply = await api.post({ ...body("99999999"), dropoffAreaId: "area-2" });
    expect(api.sent[1]!.key).toBe(kept!.id);
    expect(api.sent[1]!.body).toEqual(body("11111111"));
    expect(reply.data).toEqual({ _id: "order-2" });
    expect(slot()).toBeNull();
  });

  it("a reply after sign-out and sign-in is dropped as Session changed; the slot stays for the same user", async () => {
    const api = makeClient();
    const release = api.holdReplies();
    const pending = api.post(body("11111111"));
    await vi.waitFor(() => expect(api.sent).toHaveLength(1), ANSWER_LIMIT);
    useSessionStore.setState({ token: null, user: null });
    signIn("token-b");
    release();
    expect((await failureOf(pending)).message).toBe("Session changed");
    expect(slot()?.id).toBe(api.sent[0]!.key);

    await api.post(body("22222222"));
    expect(api.sent[1]!.key).toBe(api.sent[0]!.key);
    expect(api.sent[1]!.body).toEqual(body("11111111"));
    expect(api.sent[1]!.authorization).toBe("Bearer token-b");
  });

  it("a change of user while the slot is taken fails with Session changed, sends nothing and keeps the slot", async () => {
    const api = makeClient();
    const storage = window.localStorage;
    const setItem = storage.setItem.bind(storage);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation((key: string, value: string) => {
      setItem(key, value);
      if (key === SLOT) signIn("token-c", { ...USER, id: "merchant-2" });
    });
    expect((await failureOf(api.post(body("11111111")))).message).toBe("Session changed");
    expect(api.sent).toHaveLength(0);
    expect(slot()?.body).toEqual(body("11111111"));
  });

  it("signed out, it fails with 'Sign in before creating an order' and writes nothing", async () => {
    useSessionStore.setState({ token: null, user: null });
    const api = makeClient();
    expect((await failureOf(api.post(body("11111111")))).message).toBe("Sign in before creating an order");
    expect(api.sent).toHaveLength(0);
    expect(localStorage.length).toBe(0);
  });

  it("a slot written by another window meanwhile is left alone by the cleanup", async () => {
    const api = makeClient();
    const release = api.holdReplies();
    const pending = api.post(body("11111111"));
    await vi.waitFor(() => expect(api.sent).toHaveLength(1), ANSWER_LIMIT);
    const theirs = JSON.stringify({ id: "order-9-other-window", body: body("33333333") });
    localStorage.setItem(SLOT, theirs);
    release();
    await pending;
    expect(localStorage.getItem(SLOT)).toBe(theirs);
  });

  it("an unreadable slot is replaced, and the order goes out", async () => {
    localStorage.setItem(SLOT, "{not json");
    const api = makeClient([{ status: 503 }]);
    await failureOf(api.post(body("11111111")));
    expect(slot()).toEqual({ id: api.sent[0]!.key, body: body("11111111") });
  });

  it("a storage that refuses the write fails the request before anything is sent", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    const api = makeClient();
    expect((await failureOf(api.post(body("11111111")))).name).toBe("QuotaExceededError");
    expect(api.sent).toHaveLength(0);
  });

  it("a cleanup that storage refuses after a 2xx still delivers the created order", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => {
      throw new Error("storage gone");
    });
    const api = makeClient();
    await expect(api.post(body("11111111"))).resolves.toMatchObject({ data: { _id: "order-1" } });
    expect(error).toHaveBeenCalledWith("pending order cleanup failed", expect.any(Error));
  });
});

describe("what the slot guards", () => {
  it("two posts from one page before either is answered carry the same key and body", async () => {
    const api = makeClient();
    const release = api.holdReplies();
    const first = api.post(body("11111111"));
    const second = api.post(body("22222222"));
    await vi.waitFor(() => expect(api.sent).toHaveLength(2), ANSWER_LIMIT);
    release();
    await Promise.all([first, second]);
    expect(api.sent[1]!.key).toBe(api.sent[0]!.key);
    expect(api.sent[1]!.body).toEqual(body("11111111"));
    expect(slot()).toBeNull();
  });

  it.each([
    ["GET", "/orders/merchant"],
    ["POST", "/orders/o-1/ready-for-pickup"],
    ["POST", "/orders/o-1/cancel"],
    ["POST", "/orders/"],
    ["PUT", "/orders"],
  ])("%s %s passes untouched, without a key", async (method, url) => {
    const api = makeClient();
    await api.client.request({ method, url, data: { x: 1 } });
    expect(api.sent[0]!.key).toBeNull();
    expect(localStorage.length).toBe(0);
  });

  it("a JSON text body is stored as an object", async () => {
    const api = makeClient([{ status: 500 }]);
    await failureOf(api.client.post("/orders", JSON.stringify(body("11111111")), { headers: { "Content-Type": "application/json" } }));
    expect(slot()?.body).toEqual(body("11111111"));
  });

  it("the slot's key holds the base and the user, so each has its own slot", () => {
    expect(SLOT).toBe("drovika_pending_order:http://127.0.0.1:47810/api:merchant-1:/orders");
  });
});

describe("the same order for the merchant", () => {
  const order = { orderType: "outbound", estimatedPreparationMinutes: 15, billingQuoteId: "quote-a", thirdParty: { phone: "33334444" }, dropoffAreaId: "area-sakiet" };
  it.each([
    ["the same members in another order", { dropoffAreaId: "area-sakiet", thirdParty: { phone: "33334444" }, orderType: "outbound", estimatedPreparationMinutes: 15, billingQuoteId: "quote-a" }, true],
    ["another quote for the same choices", { ...order, billingQuoteId: "quote-b" }, true],
    ["no quote", (({ billingQuoteId: _q, ...rest }) => rest)(order), true],
    ["another phone", { ...order, thirdParty: { phone: "11112222" } }, false],
    ["no preparation time", (({ estimatedPreparationMinutes: _m, ...rest }) => rest)(order), false],
    ["another sub-area", { ...order, dropoffSubAreaId: "sub-bab" }, false],
    ["the other direction", { ...order, orderType: "inbound" }, false],
  ])("%s", (_name, other, same) => {
    expect(sameOrderOnScreen(order, other)).toBe(same);
  });
});
