import axios, { AxiosError, AxiosHeaders, type InternalAxiosRequestConfig } from "axios";
import {
  ClientErrorReporter,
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

function reporterWith(storage: ReporterStorage, token: string | null = null) {
  return new ClientErrorReporter({
    endpoint: () => "http://127.0.0.1:9/api/client-errors",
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
