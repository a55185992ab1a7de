import axios, {
  AxiosError,
  AxiosHeaders,
  type AxiosAdapter,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from "axios";
import {
  apiClient,
  canMarkReady,
  describeError,
  fetchActiveOrders,
  fetchAreas,
  fetchCompletedDeliveries,
  fetchFavoriteDrivers,
  fetchFeeEstimate,
  fetchMerchantProfile,
  fetchOrder,
  installRequestStep,
  installResponseStep,
  isCancellable,
  postOrderCancel,
  postOrderReady,
  orderBody,
  ReplyError,
  type NewDeliveryDraft,
  onSkippedRecords,
  postFavoriteDriver,
  deleteFavoriteDriver,
} from "./api";
import { TRANSLATIONS } from "./translations";
import { ANSWER_LIMIT } from "../test/answerLimit";
import { installFakeShell } from "../test/fakeShell";
import type { Order } from "./contract";
import { PRODUCTION_API_URL, STAGING_API_URL, setEnvironment } from "./environment";
import { useSessionStore, type SessionUser } from "./session";
import { startCoreSteps } from "../test/coreSteps";

startCoreSteps();

const user: SessionUser = { id: "u1", name: "Shop" };

function reply(config: InternalAxiosRequestConfig, status: number, data: unknown = {}): AxiosResponse {
  return { status, statusText: "", data, headers: new AxiosHeaders(), config };
}

/** A transport that answers each request when the test says so. */
function heldTransport() {
  const held: Array<{ config: InternalAxiosRequestConfig; answer: (status: number, data?: unknown) => void }> = [];
  const adapter: AxiosAdapter = (config) =>
    new Promise((resolve, reject) => {
      held.push({
        config,
        answer: (status, data) => {
          const response = reply(config, status, data);
          if (status >= 200 && status < 300) resolve(response);
          else
            reject(
              new AxiosError(`Request failed with status code ${status}`, "ERR_BAD_REQUEST", config, {}, response),
            );
        },
      });
    });
  return { adapter, held };
}

function signIn(token: string): void {
  useSessionStore.setState({ token, user, hydrated: true });
}

let transport: ReturnType<typeof heldTransport>;

beforeEach(() => {
  // The error reporter posts through the default client; keep it off the network.
  vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
  transport = heldTransport();
  apiClient.defaults.adapter = transport.adapter;
  localStorage.clear();
  useSessionStore.setState({ token: null, user: null, hydrated: true, loading: false });
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function settled<T>(promise: Promise<T>): Promise<{ value?: T; error?: unknown }> {
  try {
    return { value: await promise };
  } catch (error) {
    return { error };
  }
}

describe("request step", () => {
  test("sets the client headers, and the token only while signed in", async () => {
    const anonymous = apiClient.get("/areas");
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    signIn("tok-A");
    const signedIn = apiClient.get("/areas");
    await vi.waitFor(() => expect(transport.held).toHaveLength(2), ANSWER_LIMIT);
    const [first, second] = transport.held.map(({ config }) => config.headers);
    expect(first?.get("X-Drovika-Platform")).toBe("windows");
    expect(first?.get("X-Drovika-Contract")).toBe("20260919");
    expect(first?.has("Authorization")).toBe(false);
    expect(second?.get("Authorization")).toBe("Bearer tok-A");
    transport.held.forEach(({ answer }) => answer(200));
    await Promise.all([anonymous, signedIn]);
  });

  test("follows an environment switch from the next request on", async () => {
    const requests = [apiClient.get("/areas")];
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    setEnvironment("staging");
    requests.push(apiClient.get("/areas"));
    await vi.waitFor(() => expect(transport.held).toHaveLength(2), ANSWER_LIMIT);
    setEnvironment("production");
    expect(transport.held.map(({ config }) => config.baseURL)).toEqual([
      `${PRODUCTION_API_URL}/api`,
      `${STAGING_API_URL}/api`,
    ]);
    expect(STAGING_API_URL).not.toBe(PRODUCTION_API_URL);
    transport.held.forEach(({ answer }) => answer(200));
    await Promise.all(requests);
  });

  test("an order request prepared for another user is not sent", async () => {
    signIn("tok-A");
    const result = await settled(apiClient.post("/orders", {}, { orderRequestActor: "u2" }));
    expect((result.error as Error).message).toBe("Session changed");
    expect(transport.held).toHaveLength(0);
  });
});

describe("feature step slots", () => {
  test("a slot's request step runs before the client's own; its reply steps between the guard and reporting", async () => {
    const seen: string[] = [];
    const removers = [
      installRequestStep("pendingOrder", (config) => {
        seen.push(`request, platform header set: ${config.headers.has("X-Drovika-Platform")}`);
        config.orderRequestActor = "u1";
        return config;
      }),
      installResponseStep("pendingOrder", {
        reply: (response) => (seen.push("pendingOrder reply"), response),
        failure: (error) => (seen.push(`pendingOrder failure: ${(error as Error).message}`), Promise.reject(error)),
      }),
      installResponseStep("errorReporting", {
        reply: (response) => (seen.push("errorReporting reply"), response),
        failure: (error) => (seen.push(`errorReporting failure: ${(error as Error).message}`), Promise.reject(error)),
      }),
    ];
    try {
      signIn("tok-A");
      const fresh = apiClient.get("/areas");
      await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
      transport.held[0]!.answer(200);
      await fresh;
      const stale = settled(apiClient.get("/areas"));
      await vi.waitFor(() => expect(transport.held).toHaveLength(2), ANSWER_LIMIT);
      signIn("tok-B");
      transport.held[1]!.answer(200);
      await stale;
      // The slot's actor mark is checked by the client's own step, after the slot ran.
      signIn("tok-C");
      useSessionStore.setState({ user: { id: "u2", name: "Other" } });
      expect(((await settled(apiClient.get("/areas"))).error as Error).message).toBe("Session changed");
    } finally {
      removers.forEach((remove) => remove());
    }
    expect(seen).toEqual([
      "request, platform header set: false",
      "pendingOrder reply",
      "errorReporting reply",
      "request, platform header set: false",
      "pendingOrder failure: Session changed",
      "errorReporting failure: Session changed",
      "request, platform header set: false",
      "pendingOrder failure: Session changed",
      "errorReporting failure: Session changed",
    ]);
  });

  test("a slot holds one step until it is removed; an empty slot passes everything on", async () => {
    const remove = installResponseStep("errorReporting", {});
    expect(() => installResponseStep("errorReporting", {})).toThrow("already installed");
    remove();
    installResponseStep("errorReporting", {})();
    const request = apiClient.get("/areas");
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    transport.held[0]!.answer(404);
    expect(((await settled(request)).error as AxiosError).response?.status).toBe(404);
  });
});

describe("session guard", () => {
  test.each([
    ["a success after sign-out", null, 200],
    ["a success after a new sign-in", "tok-B", 200],
    ["a 401 after a new sign-in", "tok-B", 401],
    ["a 500 after sign-out", null, 500],
  ])("%s fails with Session changed and leaves the session", async (_name, nextToken, status) => {
    signIn("tok-A");
    const call = settled(apiClient.get("/orders/merchant"));
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    useSessionStore.setState({ token: nextToken, user: nextToken ? user : null });
    transport.held[0]?.answer(status);
    const { error } = await call;
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe("Session changed");
    expect(useSessionStore.getState().token).toBe(nextToken);
  });

  test.each([
    ["/orders/merchant", true],
    ["/auth/me", true],
    ["/auth/login", false],
    ["/auth/logout", false],
  ])("a 401 of %s signs out: %s", async (path, signsOut) => {
    const shell = installFakeShell("main");
    signIn("tok-A");
    localStorage.setItem("drovika_merchant_desktop_auth", JSON.stringify({ token: "tok-A", user }));
    const call = settled(apiClient.post(path));
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    transport.held[0]?.answer(401, { error: { message: "Expired" } });
    const { error } = await call;
    expect(describeError(error, "fallback")).toBe("Expired");
    expect(useSessionStore.getState().token).toBe(signsOut ? null : "tok-A");
    expect(localStorage.getItem("drovika_merchant_desktop_auth") === null).toBe(signsOut);
    expect(shell.callsOf("hide_protected_windows")).toHaveLength(signsOut ? 1 : 0);
  });

  test("a sign-in reply is delivered although the token changed", async () => {
    const call = apiClient.post("/auth/login", {});
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    signIn("tok-A");
    transport.held[0]?.answer(200, { token: "tok-A" });
    expect((await call).data).toEqual({ token: "tok-A" });
  });

  test("a 401 to a request sent before a sign-in does not end the new session", async () => {
    const call = settled(apiClient.get("/areas"));
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    signIn("tok-A");
    transport.held[0]?.answer(401);
    expect((await call).error).toBeInstanceOf(AxiosError);
    expect(useSessionStore.getState().token).toBe("tok-A");
  });

  test("a 401 to a request sent without a token leaves another window's new session stored", async () => {
    const call = settled(apiClient.get("/areas"));
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    const elsewhere = JSON.stringify({ token: "tok-B", user });
    localStorage.setItem("drovika_merchant_desktop_auth", elsewhere);
    transport.held[0]?.answer(401);
    await call;
    expect(localStorage.getItem("drovika_merchant_desktop_auth")).toBe(elsewhere);
  });
});

describe("a 401 while another window has just signed in", () => {
  // The other window's storage event has not reached this page yet: its store still holds tok-A.
  test("leaves the newer stored session in place and follows it", async () => {
    const shell = installFakeShell("active");
    signIn("tok-A");
    const call = settled(apiClient.get("/orders/merchant"));
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    const elsewhere = JSON.stringify({ token: "tok-B", user: { id: "u2", name: "Other shop" } });
    localStorage.setItem("drovika_merchant_desktop_auth", elsewhere);
    transport.held[0]?.answer(401);
    expect((await call).error).toBeInstanceOf(AxiosError);
    expect(localStorage.getItem("drovika_merchant_desktop_auth")).toBe(elsewhere);
    expect(useSessionStore.getState()).toMatchObject({ token: "tok-B", user: { id: "u2" } });
    expect(shell.callsOf("hide_protected_windows")).toHaveLength(0);
  });

  test("still signs out when the stored session is the one that expired", async () => {
    signIn("tok-A");
    localStorage.setItem("drovika_merchant_desktop_auth", JSON.stringify({ token: "tok-A", user }));
    const call = settled(apiClient.get("/orders/merchant"));
    await vi.waitFor(() => expect(transport.held).toHaveLength(1), ANSWER_LIMIT);
    transport.held[0]?.answer(401);
    await call;
    expect(localStorage.getItem("drovika_merchant_desktop_auth")).toBeNull();
    expect(useSessionStore.getState().token).toBeNull();
  });
});

describe("describeError", () => {
  const config = { headers: new AxiosHeaders() } as InternalAxiosRequestConfig;
  function failure(message: string, data?: unknown, status = 500): AxiosError {
    return new AxiosError(message, "ERR_BAD_RESPONSE", config, {}, reply(config, status, data));
  }
  test.each([
    ["the reply's message", failure("Request failed with status code 400", { error: { message: "Zone inconnue" } }), "Zone inconnue"],
    ["a bare 500", failure("Request failed with status code 500", ""), "Request failed with status code 500"],
    ["an empty reply message", failure("Request failed with status code 409", { error: { message: "" } }), "Request failed with status code 409"],
    ["a reply message that is not text", failure("Request failed with status code 422", { error: { message: 7 } }), "Request failed with status code 422"],
    ["a network failure", new AxiosError("Network Error", "ERR_NETWORK", config), "Network Error"],
    ["a time-out", new AxiosError("timeout of 12000ms exceeded", "ECONNABORTED", config), "timeout of 12000ms exceeded"],
    ["an HTTP failure without any text", new AxiosError("", "ERR_NETWORK", config), "Échec"],
    ["a plain error", new Error("Session changed"), "Session changed"],
    ["a plain error without a message", new Error(""), "Échec"],
    ["a text", "boom", "Échec"],
    ["nothing", undefined, "Échec"],
  ])("%s", (_name, error, expected) => {
    expect(describeError(error, "Échec")).toBe(expected);
  });

  // The pages' own refusals of a reply carry no text for the merchant.
  test.each([
    ["a reply of the wrong shape", () => fetchOrder("o1"), { status: "accepted" }],
    ["an id that cannot name a path", () => fetchOrder(".."), {}],
    ["a sign-in reply without a user", () => useSessionStore.getState().login("1", "2"), { token: "t" }],
    ["a sign-in reply whose user has no id text", () => useSessionStore.getState().login("1", "2"), { token: "t", user: { name: "Shop" } }],
    ["an estimate whose fee is no number", () => fetchFeeEstimate("a1", "outbound"), { fee: "7", billingQuoteId: "q1" }],
  ])("%s is told in the interface's language", async (_name, call, data) => {
    apiClient.defaults.adapter = async (config) => reply(config, 200, data);
    const error = await call().then(() => null, (failure: unknown) => failure);
    expect(error).toBeInstanceOf(ReplyError);
    expect(describeError(error, "Échec")).toBe("Échec");
    expect(describeError(error, "", TRANSLATIONS.fr)).toBe("Réponse inattendue du serveur");
    expect(describeError(error, "Échec", TRANSLATIONS.ar)).toBe("رد غير متوقع من الخادم");
  });
});

describe("replies", () => {
  function answering(data: unknown): void {
    apiClient.defaults.adapter = async (config) => reply(config, 200, data);
  }

  test.each([
    ["fetchAreas", () => fetchAreas(), { data: [] }],
    ["fetchMerchantProfile", () => fetchMerchantProfile(), "<html>"],
    ["fetchFeeEstimate", () => fetchFeeEstimate("a1", "outbound"), []],
    ["fetchOrder", () => fetchOrder("o1"), null],
    ["fetchOrder", () => fetchOrder("o1"), { status: "accepted" }],
  ])("%s fails clearly on a reply of the wrong shape", async (_name, call, data) => {
    answering(data);
    await expect(call()).rejects.toThrow("Unexpected reply from the server");
  });

  // A 2xx means the order is ready: a reply that is no order record only leaves nothing to show.
  test.each([
    ["", null],
    [{ _id: 7 }, null],
    [[{ _id: "o1" }], null],
    [null, null],
    [{ _id: "o1", status: "ready_for_pickup" }, { _id: "o1", status: "ready_for_pickup" }],
  ])("postOrderReady answers the reply %j as %j", async (data, expected) => {
    answering(data);
    const order = await postOrderReady("o1");
    if (expected === null) expect(order).toBeNull();
    else expect(order).toMatchObject(expected);
  });

  const ORDER_LISTS: Array<[string, () => Promise<unknown[]>]> = [
    ["fetchActiveOrders", () => fetchActiveOrders()],
    ["fetchCompletedDeliveries", () => fetchCompletedDeliveries()],
  ];
  const FAVORITE_LISTS: Array<[string, () => Promise<unknown[]>]> = [
    ["fetchFavoriteDrivers", () => fetchFavoriteDrivers()],
    ["postFavoriteDriver", () => postFavoriteDriver("22111222")],
    ["deleteFavoriteDriver", () => deleteFavoriteDriver("d1")],
  ];
  const UNUSABLE: Array<[string, unknown]> = [
    ["an HTML page", "<!doctype html><html><body>Bad gateway</body></html>"],
    ["an empty body", ""],
    ["JSON null", null],
    ["a bare list", [{ _id: "o1" }]],
    ["data as a text", { data: "oops" }],
    ["data as an object", { data: { _id: "o1" } }],
  ];
  // An empty active list would stop the alarm: a reply that is no list is a failed load.
  describe.each(ORDER_LISTS)("%s", (_name, call) => {
    test.each(UNUSABLE)("fails on %s", async (_what, data) => {
      answering(data);
      await expect(call()).rejects.toBeInstanceOf(ReplyError);
    });

    test("reads an object without data as the empty list", async () => {
      answering({ page: 1 });
      expect(await call()).toEqual([]);
    });
  });

  describe.each(FAVORITE_LISTS)("%s", (_name, call) => {
    test.each([...UNUSABLE, ["an object without data", { page: 1 }]])("reads %s as the empty list", async (_what, data) => {
      answering(data);
      expect(await call()).toEqual([]);
    });
  });

  const order = (id: string, status = "accepted") => ({ _id: id, reference: `R-${id}`, status });
  /** A customer's order from the public page; by default one that waits for the merchant. */
  const publicOrder = (id: string, status = "pending_merchant_acceptance") => ({ ...order(id, status), source: "public_page" });
  const orders = (length: number, at: Record<number, object> = {}) => Array.from({ length }, (_, index) => at[index] ?? order(`o${index}`));
  const ids = (records: Array<{ _id: string }>) => records.map((record) => record._id);
  const first50 = Array.from({ length: 50 }, (_, index) => `o${index}`);

  // Where the replies enter, once for every screen: what the page asked for, each record once.
  test.each<[string, () => Promise<Array<{ _id: string }>>, unknown, string[]]>([
    [
      "active orders keep the 50 asked for, in reply order",
      () => fetchActiveOrders(),
      { data: Array.from({ length: 3000 }, (_, index) => order(`o${index}`)) },
      Array.from({ length: 50 }, (_, index) => `o${index}`),
    ],
    [
      "an order listed twice counts once, the first one winning",
      () => fetchActiveOrders(),
      { data: [order("a"), order("b"), order("a", "cancelled"), order("b"), order("c")] },
      ["a", "b", "c"],
    ],
    [
      "a list of 50 orders each repeated keeps them all, once",
      () => fetchActiveOrders(),
      { data: [...Array.from({ length: 50 }, (_, index) => order(`o${index}`)), ...Array.from({ length: 50 }, (_, index) => order(`o${index}`))] },
      Array.from({ length: 50 }, (_, index) => `o${index}`),
    ],
    [
      "a waiting public order past the 50 is kept, after them",
      () => fetchActiveOrders(),
      { data: orders(80, { 55: publicOrder("w55") }) },
      [...first50, "w55"],
    ],
    [
      "every waiting public order past the 50 is kept once; the others past it are not",
      () => fetchActiveOrders(),
      { data: orders(3000, { 51: publicOrder("p51", "dispatching"), 60: publicOrder("w60"), 70: publicOrder("w60"), 2999: publicOrder("w2999") }) },
      [...first50, "w60", "w2999"],
    ],
    [
      "past the 50, as many waiting orders again at most are kept: the oldest, in reply order",
      () => fetchActiveOrders(),
      { data: [...orders(50), ...Array.from({ length: 80 }, (_, k) => ({ ...publicOrder(`w${k}`), createdAt: new Date(Date.UTC(2026, 8, 20, 12) - k * 60_000).toISOString() }))] },
      [...first50, ...Array.from({ length: 50 }, (_, k) => `w${k + 30}`)],
    ],
    [
      "an order whose first copy is dispatching and a later one waits is kept once, where it first came",
      () => fetchActiveOrders(),
      { data: [order("a"), publicOrder("p", "dispatching"), order("b"), publicOrder("p")] },
      ["a", "p", "b"],
    ],
    [
      "an order within the 50 whose waiting copy comes past them is kept once",
      () => fetchActiveOrders(),
      { data: orders(80, { 7: publicOrder("o7", "dispatching"), 65: publicOrder("o7") }) },
      first50,
    ],
    [
      "completed deliveries are the delivered ones among the first 20",
      () => fetchCompletedDeliveries(),
      { data: Array.from({ length: 40 }, (_, index) => order(`d${index}`, index % 10 === 0 ? "delivered" : "cancelled")) },
      ["d0", "d10"],
    ],
    [
      "a favourite driver listed twice is listed once",
      () => fetchFavoriteDrivers(),
      { data: [{ _id: "d1", name: "Karim" }, { _id: "d2", name: "Sami" }, { _id: "d1", name: "Karim again" }] },
      ["d1", "d2"],
    ],
    [
      "an area listed twice is offered once",
      () => fetchAreas(),
      [{ _id: "a1", name: "Centre" }, { _id: "a1", name: "Centre again" }, { _id: "a2", name: "Sfax" }],
      ["a1", "a2"],
    ],
  ])("%s", async (_name, call, data, expected) => {
    answering(data);
    expect(ids(await call())).toEqual(expected);
  });

  // Which copy of an order listed twice is read: the first, unless a later one waits for the merchant.
  test.each<[string, unknown[], string]>([
    ["the first of an order listed twice is the one read", [order("a"), order("a", "cancelled")], "accepted"],
    ["a later copy that waits is read over a dispatching one", [publicOrder("a", "dispatching"), publicOrder("a")], "pending_merchant_acceptance"],
    ["a waiting copy is read over a later dispatching one", [publicOrder("a"), publicOrder("a", "dispatching")], "pending_merchant_acceptance"],
    ["a waiting copy past the 50 is read over the dispatching one within them", orders(80, { 0: publicOrder("a", "dispatching"), 60: publicOrder("a") }), "pending_merchant_acceptance"],
    ["a merchant's order that names the waiting status is no public order and stays first", [order("a"), order("a", "pending_merchant_acceptance")], "accepted"],
  ])("%s", async (_name, data, status) => {
    answering({ data });
    expect((await fetchActiveOrders())[0]?.status).toBe(status);
  });

  test("of two waiting copies of an order the first is read", async () => {
    answering({ data: [publicOrder("a", "dispatching"), { ...publicOrder("a"), reference: "first" }, { ...publicOrder("a"), reference: "second" }] });
    expect((await fetchActiveOrders())[0]?.reference).toBe("first");
  });

  test("a sub-area listed twice in its area is offered once", async () => {
    answering([{ _id: "a1", subAreas: [{ _id: "s1", active: true }, { _id: "s1", active: false }, { _id: "s2", active: true }] }]);
    expect((await fetchAreas())[0]?.subAreas).toEqual([
      { _id: "s1", name: { fr: "", ar: "" }, active: true },
      { _id: "s2", name: { fr: "", ar: "" }, active: true },
    ]);
  });

  test("list records without an _id text are left out and reported once per reply", async () => {
    const reported: Array<[string, number]> = [];
    onSkippedRecords((what, skipped) => reported.push([what, skipped]));
    answering({ data: [null, 3, { _id: 7, status: "delivered" }, { _id: "a", status: "delivered" }, { _id: "b", status: "cancelled" }] });
    expect((await fetchCompletedDeliveries()).map((order) => order._id)).toEqual(["a"]);
    answering({ data: [{ _id: "d1", name: { fr: "x" }, phone: 22111222 }, { name: "no id" }] });
    expect(await fetchFavoriteDrivers()).toEqual([{ _id: "d1", name: "", phone: "22111222" }]);
    expect(reported).toEqual([["order", 3], ["favourite driver", 1]]);
    onSkippedRecords(() => {});
  });
});

describe("order body", () => {
  const draft: NewDeliveryDraft = {
    orderType: "outbound",
    selectedArea: "a1",
    selectedSubArea: "s1",
    estimatedPreparationMinutes: 15,
    billingQuoteId: "q1",
    thirdParty: { phone: "22123456" },
  };

  test("an outbound order names its drop-off, members in order", () => {
    const body = orderBody(draft);
    expect(Object.keys(body)).toEqual([
      "orderType",
      "estimatedPreparationMinutes",
      "billingQuoteId",
      "thirdParty",
      "dropoffAreaId",
      "dropoffSubAreaId",
    ]);
  });

  test("an inbound order names its pickup; zero minutes and empty ids are left out", () => {
    expect(
      orderBody({ ...draft, orderType: "inbound", estimatedPreparationMinutes: 0, billingQuoteId: "" }),
    ).toEqual({ orderType: "inbound", thirdParty: { phone: "22123456" }, pickupAreaId: "a1", pickupSubAreaId: "s1" });
    expect(orderBody({ ...draft, orderType: "c2c", selectedSubArea: undefined })).not.toHaveProperty(
      "dropoffSubAreaId",
    );
  });
});

test.each([
  [{ orderType: "outbound", status: "accepted", driverId: "d1" }, true, true],
  [{ orderType: "outbound", status: "accepted", driverId: { name: "Ali" } }, true, true],
  [{ orderType: "inbound", status: "accepted", driverId: "d1" }, false, true],
  [{ orderType: "outbound", status: "offered", driverId: "d1" }, false, true],
  [{ orderType: "outbound", status: "accepted", driverId: "" }, false, true],
  [{ orderType: "outbound", status: "picked_up", driverId: "d1" }, false, false],
  [{ orderType: "outbound", status: "surprise" }, false, true],
])("%j: ready %s, cancellable %s", (order, ready, cancellable) => {
  expect(canMarkReady(order as unknown as Order)).toBe(ready);
  expect(isCancellable(order as unknown as Order)).toBe(cancellable);
});

describe("ids in paths", () => {
  test.each([".", "..", ""])("the id %j is refused before anything is sent", async (id) => {
    const sent: string[] = [];
    const adapter: AxiosAdapter = async (config) => {
      sent.push(String(config.url));
      return reply(config, 200, {});
    };
    const saved = apiClient.defaults.adapter;
    apiClient.defaults.adapter = adapter;
    try {
      await expect(fetchOrder(id)).rejects.toThrow(/Invalid id/);
      await expect(postOrderCancel(id)).rejects.toThrow(/Invalid id/);
    } finally {
      apiClient.defaults.adapter = saved;
    }
    expect(sent).toEqual([]);
  });
});
