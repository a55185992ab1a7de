import axios, { AxiosError, AxiosHeaders, type InternalAxiosRequestConfig } from "axios";
import {
  ClientErrorReporter,
  errorReportingStep,
  normalizeError,
  redactSecrets,
  requestPath,
  severityForStatus,
  type ClientErrorEvent,
  type ReporterStorage,
} from "./errorReporter";

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const storage: ReporterStorage = {
    get: async (key) => values.get(key) ?? null,
    set: async (key, value) => {
      values.set(key, value);
    },
    remove: async (key) => {
      values.delete(key);
    },
  };
  return { storage, values };
}

const KEY = "drovika_errors:production:merchant-desktop";

function reporterWith(storage: ReporterStorage, token: string | null = null, endpoint = "http://127.0.0.1:9/api/client-errors") {
  return new ClientErrorReporter({
    endpoint: () => endpoint,
    app: "merchant-desktop",
    platform: "web-pwa",
    environment: () => "production",
    version: "0.2.1",
    build: "8",
    storage,
    authorization: () => (token ? `Bearer ${token}` : null),
  });
}

function httpFailure(url: string, status?: number, method = "get"): AxiosError {
  const config = { url, method, headers: new AxiosHeaders() } as InternalAxiosRequestConfig;
  const response =
    status === undefined
      ? undefined
      : {
          status,
          statusText: "",
          data: null,
          headers: new AxiosHeaders({ "x-request-id": "req-7" }),
          config,
        };
  return new AxiosError(
    status === undefined ? "Network Error" : `Request failed with status code ${status}`,
    status === undefined ? "ERR_NETWORK" : "ERR_BAD_RESPONSE",
    config,
    {},
    response,
  );
}

function storedEvents(values: Map<string, string>): ClientErrorEvent[] {
  const text = values.get(KEY);
  return text ? (JSON.parse(text) as ClientErrorEvent[]) : [];
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("redactSecrets", () => {
  test.each([
    ["Authorization: Bearer abc.DEF-12_x failed", "Authorization: Bearer [REDACTED] failed"],
    ["bearer\t\ttok", "bearer\t\t[REDACTED]"],
    ["BEARER xyz and Bearer uvw", "BEARER [REDACTED] and Bearer [REDACTED]"],
    ["GET /x?token=s3cr3t&page=2", "GET /x?token=[REDACTED]&page=2"],
    ["/a?page=1&KEY=k1 /b?password=p%20w&secret=z", "/a?page=1&KEY=[REDACTED] /b?password=[REDACTED]&secret=[REDACTED]"],
    ["?tokens=keep&monkey=keep", "?tokens=keep&monkey=keep"],
    ["no secrets here", "no secrets here"],
  ])("%s", (input, expected) => {
    expect(redactSecrets(input, 1000)).toBe(expected);
  });

  test("masks before cutting", () => {
    expect(redactSecrets("Bearer 0123456789", 12)).toBe("Bearer [REDA");
  });
});

test.each([
  ["/orders/merchant?active=true&token=abc", "/orders/merchant"],
  ["https://API.example:8443/api/orders?x=1", "/api/orders"],
  ["HTTP://host", ""],
  ["/auth/Bearer abc", "/auth/Bearer [REDACTED]"],
  ["", undefined],
  [undefined, undefined],
])("requestPath(%j) is %j", (url, expected) => {
  expect(requestPath(url)).toBe(expected);
});

test.each([
  [404, "warning"],
  [401, "warning"],
  [499, "warning"],
  [500, "error"],
  [503, "error"],
  [0, "error"],
  [undefined, "error"],
])("status %j is an %s", (status, severity) => {
  expect(severityForStatus(status)).toBe(severity);
});

describe("normalizeError", () => {
  test("an error with an empty message is named by its name", () => {
    const error = new TypeError("");
    expect(normalizeError(error).message).toBe("TypeError");
  });

  test("a thrown number is an unknown application error", () => {
    expect(normalizeError(42)).toEqual({ message: "Unknown application error" });
  });

  test("messages and stacks are masked and cut", () => {
    const error = new Error(`Bearer secret-token ${"x".repeat(2000)}`);
    error.stack = `Bearer other ${"y".repeat(20000)}`;
    const { message, stack } = normalizeError(error);
    expect(message).toHaveLength(1000);
    expect(message.startsWith("Bearer [REDACTED] x")).toBe(true);
    expect(stack).toHaveLength(12000);
    expect(stack?.startsWith("Bearer [REDACTED] y")).toBe(true);
  });
});

describe("queue", () => {
  test("150 failures while the back end is unreachable keep the newest 100", async () => {
    vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
    const { storage, values } = memoryStorage();
    const reporter = reporterWith(storage);
    await Promise.all(
      Array.from({ length: 150 }, (_, index) => reporter.capture(`failure ${index}`)),
    );
    const events = storedEvents(values);
    expect(events).toHaveLength(100);
    expect(events[0]?.message).toBe("failure 50");
    expect(events[99]?.message).toBe("failure 149");
  });

  test("a flush posts the oldest 20 and removes exactly those", async () => {
    const post = vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
    const { storage, values } = memoryStorage();
    const reporter = reporterWith(storage, "tok");
    await Promise.all(
      Array.from({ length: 45 }, (_, index) => reporter.capture(`failure ${index}`)),
    );
    const before = storedEvents(values);

    post.mockReset().mockResolvedValue({ status: 201 });
    await reporter.flush();
    const [url, body, config] = post.mock.calls[0] ?? [];
    expect(url).toBe("http://127.0.0.1:9/api/client-errors");
    expect(body).toEqual({ events: before.slice(0, 20) });
    expect(config).toEqual({
      timeout: 5000,
      headers: { "Content-Type": "application/json", Authorization: "Bearer tok" },
    });
    expect(storedEvents(values)).toEqual(before.slice(20));

    await reporter.flush();
    await reporter.flush();
    expect(values.has(KEY)).toBe(false);
    expect(post).toHaveBeenCalledTimes(3);
  });

  test("a failed report changes nothing and creates no event", async () => {
    const post = vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
    const { storage, values } = memoryStorage();
    const reporter = reporterWith(storage);
    await reporter.capture("one");
    const before = values.get(KEY);
    await expect(reporter.flush()).rejects.toThrow("offline");
    expect(values.get(KEY)).toBe(before);
    expect(post.mock.calls[0]?.[2]).toEqual({
      timeout: 5000,
      headers: { "Content-Type": "application/json" },
    });
  });

  test("events queued by another window during a post are kept", async () => {
    const { storage, values } = memoryStorage();
    const reporter = reporterWith(storage);
    vi.spyOn(axios, "post").mockRejectedValueOnce(new Error("offline"));
    await reporter.capture("mine");
    // The capture's own post is under way: a flush joins it.
    await expect(reporter.flush()).rejects.toThrow("offline");
    const other = { ...storedEvents(values)[0]!, eventId: "error-other", message: "theirs" };
    vi.spyOn(axios, "post").mockImplementation(async () => {
      values.set(KEY, JSON.stringify([...storedEvents(values), other]));
      return { status: 201 };
    });
    await reporter.flush();
    expect(storedEvents(values)).toEqual([other]);
  });

  test.each([
    ["not json", "{"],
    ["an object", '{"eventId":"x"}'],
    ["a number", "7"],
    ["null", "null"],
  ])("a stored queue that is %s counts as empty", async (_name, stored) => {
    vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
    const { storage, values } = memoryStorage({ [KEY]: stored });
    const reporter = reporterWith(storage);
    expect(await reporter.read()).toEqual([]);
    await reporter.capture("fresh");
    expect(storedEvents(values).map((event) => event.message)).toEqual(["fresh"]);
  });

  test("unreadable entries of a stored list are dropped", async () => {
    const { storage } = memoryStorage({ [KEY]: '[1,null,"x",[],{"eventId":"e1","message":"ok"}]' });
    expect(await reporterWith(storage).read()).toEqual([{ eventId: "e1", message: "ok" }]);
  });

  test("queue work of one reporter never overlaps", async () => {
    const { storage, values } = memoryStorage();
    // A slow read: overlapping read-modify-write steps would lose events.
    const slow: ReporterStorage = {
      ...storage,
      get: async (key) => {
        await new Promise((resolve) => setTimeout(resolve, 2));
        return storage.get(key);
      },
    };
    vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
    const reporter = reporterWith(slow);
    await Promise.all([reporter.capture("a"), reporter.capture("b"), reporter.capture("c")]);
    expect(storedEvents(values).map((event) => event.message)).toEqual(["a", "b", "c"]);
  });
});

describe("request failures", () => {
  test("a failed GET is reported by path, method, status and request id", async () => {
    vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
    const { storage, values } = memoryStorage();
    const reporter = reporterWith(storage);
    await reporter.captureRequestFailure(httpFailure("/orders/merchant?active=true", 404));
    const [event] = storedEvents(values);
    expect(event).toMatchObject({
      kind: "request_failure",
      severity: "warning",
      message: "Request failed with status code 404",
      request: { method: "GET", path: "/orders/merchant", status: 404, requestId: "req-7" },
      app: {
        name: "merchant-desktop",
        platform: "web-pwa",
        environment: "production",
        version: "0.2.1",
        build: "8",
      },
    });
    expect(Object.keys(event!)).toEqual([
      "eventId",
      "kind",
      "severity",
      "message",
      "stack",
      "app",
      "request",
      "occurredAt",
    ]);
    expect(event!.eventId).toMatch(/^error-\d+-[0-9a-z]+-[0-9a-z]+$/);
  });

  test("a network failure is an error without a status", async () => {
    vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
    const { storage, values } = memoryStorage();
    await reporterWith(storage).captureRequestFailure(httpFailure("/areas"));
    const [event] = storedEvents(values);
    expect(event?.severity).toBe("error");
    expect(event?.request).toEqual({ method: "GET", path: "/areas" });
  });

  test.each([
    ["a plain error such as Session changed", new Error("Session changed")],
    ["a failure of the reporting endpoint", httpFailure("/api/client-errors", 500, "post")],
  ])("%s is not reported", async (_name, failure) => {
    const { storage, values } = memoryStorage();
    await reporterWith(storage).captureRequestFailure(failure);
    expect(values.size).toBe(0);
  });
});

describe("reporting under a failing back end", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  // Each test posts to an endpoint of its own: reporters of earlier tests may still be waiting.
  let endpoint = "";
  let reporterCount = 0;
  beforeEach(() => {
    reporterCount += 1;
    endpoint = `http://127.0.0.1:9/${reporterCount}/api/client-errors`;
  });
  const config = () => ({ url: endpoint, method: "post", headers: new AxiosHeaders() }) as InternalAxiosRequestConfig;
  const timedOut = () => new AxiosError("timeout of 5000ms exceeded", "ECONNABORTED", config());
  const unreachable = () => new AxiosError("Network Error", "ERR_NETWORK", config(), {});
  /** A post that fails like `failure` after `ms`, as a back end that does not answer in time. */
  const failingAfter = (ms: number, failure: () => unknown) => () =>
    new Promise<never>((_, reject) => setTimeout(() => reject(failure()), ms));
  const reply = (reporter: ClientErrorReporter) =>
    errorReportingStep(reporter).reply({ status: 200, data: null, headers: {}, config: config(), statusText: "" });
  const posts = (post: { mock: { calls: unknown[][] } }) => post.mock.calls.filter(([url]) => url === endpoint);
  const seeded = (count: number) =>
    memoryStorage({
      [KEY]: JSON.stringify(Array.from({ length: count }, (_, index) => ({ eventId: `e${index}`, message: `failure ${index}` }))),
    });

  test("20 errors a second for 60 s against time-outs: every event is stored at once, the newest 100 stay, posts stay few", async () => {
    const post = vi.spyOn(axios, "post").mockImplementation(failingAfter(5000, timedOut));
    const { storage, values } = memoryStorage();
    const reporter = reporterWith(storage, null, endpoint);
    let stored = 0;
    for (let index = 0; index < 1200; index += 1) {
      void reporter.capture(`failure ${index}`).then(() => {
        stored += 1;
      });
      reply(reporter);
      await vi.advanceTimersByTimeAsync(50);
      // Nothing waits behind a post: each capture is in storage before the next one.
      expect(stored).toBe(index + 1);
    }
    const events = storedEvents(values);
    expect(events).toHaveLength(100);
    expect(events[0]?.message).toBe("failure 1100");
    expect(events[99]?.message).toBe("failure 1199");
    // Waits of 5, 10 and 20 s after posts that each take 5 s.
    expect(posts(post)).toHaveLength(4);

    await vi.advanceTimersByTimeAsync(60 * 60_000);
    // Then 40, 80, 160 s and at most one every 5 minutes.
    expect(posts(post).length).toBeLessThanOrEqual(4 + 3 + 12);
    expect(storedEvents(values)).toEqual(events);
  });

  test.each([
    [400, "dropped"],
    [413, "dropped"],
    [422, "dropped"],
    [401, "kept"],
    [403, "kept"],
    [404, "kept"],
    [408, "kept"],
    [429, "kept"],
    [500, "kept"],
    [503, "kept"],
  ])("a batch answered %i is %s", async (status, outcome) => {
    const post = vi.spyOn(axios, "post").mockRejectedValue(httpFailure(endpoint, status, "post"));
    const { storage, values } = seeded(25);
    const reporter = reporterWith(storage, null, endpoint);
    for (let index = 0; index < 10; index += 1) {
      reply(reporter);
      await vi.advanceTimersByTimeAsync(0);
    }
    const sent = posts(post).map(([, body]) => (body as { events: ClientErrorEvent[] }).events.map((event) => event.eventId));
    if (outcome === "dropped") {
      // Each event is posted once: the refused batch goes, the next one follows with the next trigger.
      expect(sent).toEqual([Array.from({ length: 20 }, (_, i) => `e${i}`), ["e20", "e21", "e22", "e23", "e24"]]);
      expect(values.has(KEY)).toBe(false);
    } else {
      // A batch that may pass later stays, and the API's replies do not post it again meanwhile.
      expect(sent).toHaveLength(1);
      expect(storedEvents(values)).toHaveLength(25);
    }
  });

  test("one post at a time: flushes and triggers during a post join it", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const post = vi.spyOn(axios, "post").mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const { storage, values } = memoryStorage();
    const reporter = reporterWith(storage, null, endpoint);
    await reporter.capture("first");
    const flushes = [reporter.flush(), reporter.flush()];
    await reporter.capture("second");
    reply(reporter);
    expect(posts(post)).toHaveLength(1);
    expect(storedEvents(values).map((event) => event.message)).toEqual(["first", "second"]);
    answer({ status: 202 });
    await Promise.all(flushes);
    expect(storedEvents(values).map((event) => event.message)).toEqual(["second"]);
  });

  test("after an unreachable back end, its first reply ends the wait; a post failing again while it answers is waited out", async () => {
    const post = vi.spyOn(axios, "post").mockRejectedValue(unreachable());
    const { storage, values } = memoryStorage();
    const reporter = reporterWith(storage, null, endpoint);
    await reporter.capture("offline");
    await vi.advanceTimersByTimeAsync(0);
    expect(posts(post)).toHaveLength(1);
    reply(reporter);
    await vi.advanceTimersByTimeAsync(0);
    expect(posts(post)).toHaveLength(2);
    for (let index = 0; index < 10; index += 1) reply(reporter);
    await vi.advanceTimersByTimeAsync(0);
    expect(posts(post)).toHaveLength(2);

    post.mockResolvedValue({ status: 202 });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(posts(post)).toHaveLength(3);
    expect(values.has(KEY)).toBe(false);
  });
});
