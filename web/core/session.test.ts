import axios, { AxiosError, AxiosHeaders, type AxiosAdapter, type InternalAxiosRequestConfig } from "axios";
import { ANSWER_LIMIT } from "../test/answerLimit";
import { apiClient } from "./api";
import { installFakeShell, removeFakeShell, type FakeShell } from "../test/fakeShell";
import { AUTH_CHANGED_KEY, AUTH_KEY, useSessionStore } from "./session";
import { markDisposable } from "./storageRelief";
import { OPERATOR_BRAND_KEY } from "./branding";
import { startCoreSteps } from "../test/coreSteps";

startCoreSteps();

type Route = (config: InternalAxiosRequestConfig) => { status: number; data?: unknown } | Promise<never>;

function serve(routes: Record<string, Route>): InternalAxiosRequestConfig[] {
  const seen: InternalAxiosRequestConfig[] = [];
  const adapter: AxiosAdapter = async (config) => {
    seen.push(config);
    const route = routes[`${config.method?.toUpperCase()} ${config.url}`];
    if (!route) throw new AxiosError("Network Error", "ERR_NETWORK", config);
    const { status, data } = await route(config);
    const response = { status, statusText: "", data, headers: new AxiosHeaders(), config };
    if (status >= 400) {
      throw new AxiosError(`Request failed with status code ${status}`, "ERR_BAD_REQUEST", config, {}, response);
    }
    return response;
  };
  apiClient.defaults.adapter = adapter;
  return seen;
}

const shop = { id: "u1", name: "Shop", logoUrl: null, mustChangePassword: false };

function stored(): unknown {
  const text = localStorage.getItem(AUTH_KEY);
  return text === null ? null : JSON.parse(text);
}

function fromOtherWindow(key: string | null): void {
  window.dispatchEvent(new StorageEvent("storage", { key }));
}

let shell: FakeShell;

function hideRequests(): number {
  return shell.callsOf("hide_protected_windows").length;
}

beforeEach(() => {
  vi.spyOn(axios, "post").mockRejectedValue(new Error("offline"));
  shell = installFakeShell("create");
  localStorage.clear();
  useSessionStore.setState({ token: null, user: null, hydrated: false, loading: false });
});

afterEach(() => {
  vi.restoreAllMocks();
  removeFakeShell();
});

describe("restore", () => {
  test.each([
    ["nothing", null],
    ["text that is not JSON", "{"],
    ["a token without a user", JSON.stringify({ token: "t" })],
    ["a user without a token", JSON.stringify({ user: shop })],
    ["an empty token", JSON.stringify({ token: "", user: shop })],
    ["a user that is not a record", JSON.stringify({ token: "t", user: "Shop" })],
  ])("%s restores as signed out and stays stored", (_name, text) => {
    serve({});
    if (text !== null) localStorage.setItem(AUTH_KEY, text);
    useSessionStore.getState().restore();
    expect(useSessionStore.getState()).toMatchObject({ token: null, user: null, hydrated: true });
    expect(localStorage.getItem(AUTH_KEY)).toBe(text);
  });

  test("a stored session restores and the profile reply with an operator is laid over it", async () => {
    const operator = { name: "Op", branding: { primaryColor: "#112233" } };
    const seen = serve({ "GET /auth/me": () => ({ status: 200, data: { name: "Shop 2", operator } }) });
    localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "t1", user: shop }));
    useSessionStore.getState().restore();
    expect(useSessionStore.getState()).toMatchObject({ token: "t1", user: shop, hydrated: true });
    await vi.waitFor(() => expect(useSessionStore.getState().user?.name).toBe("Shop 2"), ANSWER_LIMIT);
    expect(useSessionStore.getState().user).toEqual({ ...shop, name: "Shop 2", operator });
    expect(stored()).toEqual({ token: "t1", user: { ...shop, name: "Shop 2", operator } });
    expect(seen[0]?.headers.get("Authorization")).toBe("Bearer t1");
  });

  test.each([
    ["has no operator", { name: "Other" }],
    ["is not a record", "<html>"],
  ])("a profile reply that %s changes nothing", async (_name, data) => {
    const seen = serve({ "GET /auth/me": () => ({ status: 200, data }) });
    localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "t1", user: shop }));
    useSessionStore.getState().restore();
    await vi.waitFor(() => expect(seen).toHaveLength(1), ANSWER_LIMIT);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(useSessionStore.getState().user).toEqual(shop);
  });
});

describe("a full storage", () => {
  /** Fills the storage up with keys made of `prefix` until it refuses even 1,000 characters more. */
  function fillWith(prefix: string): void {
    let index = 0;
    for (const chunk of ["x".repeat(100_000), "x".repeat(1_000)]) {
      try {
        for (;; index += 1) localStorage.setItem(`${prefix}${index}`, chunk);
      } catch {
        index += 1;
      }
    }
  }

  // A session larger than the room left, of members the pages keep.
  const user = { ...shop, logoUrl: `https://cdn.example/${"l".repeat(60_000)}.png` };

  it.each([
    ["disposable keys", "drovika_notification_", true],
    ["keys that must stay", "drovika_merchant_desktop_pending_order:", false],
  ])("full of %s: the sign-in goes through", async (_name, prefix, disposable) => {
    if (disposable) markDisposable(prefix);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("drovika_merchant_desktop_language", "ar");
    fillWith(prefix);
    serve({ "POST /auth/login": () => ({ status: 200, data: { token: "t9", user } }) });
    await useSessionStore.getState().login("20000001", "pw");
    expect(useSessionStore.getState()).toMatchObject({ token: "t9", loading: false });
    expect(localStorage.getItem("drovika_merchant_desktop_language")).toBe("ar");
    const left = Object.keys(localStorage).filter((key) => key.startsWith(prefix));
    if (disposable) {
      expect(stored()).toEqual({ token: "t9", user });
      expect(left).toEqual([]);
      expect(error).not.toHaveBeenCalled();
    } else {
      expect(stored()).toBeNull();
      expect(left.length).toBeGreaterThan(0);
      expect(error).toHaveBeenCalledWith("session not stored", expect.any(DOMException));
    }
  });
});

describe("login", () => {
  test("stores the session of the reply and sends the merchant role and version", async () => {
    const seen = serve({
      "POST /auth/login": () => ({ status: 200, data: { token: "t9", user: shop } }),
    });
    const pending = useSessionStore.getState().login("22123456", "pw");
    expect(useSessionStore.getState().loading).toBe(true);
    await pending;
    expect(useSessionStore.getState()).toMatchObject({ token: "t9", user: shop, loading: false });
    expect(stored()).toEqual({ token: "t9", user: shop });
    expect(JSON.parse(seen[0]?.data as string)).toEqual({
      phone: "22123456",
      password: "pw",
      role: "merchant",
      appVersion: { versionCode: 8, versionName: "0.2.1", platform: "web-pwa" },
    });
  });

  test.each([
    ["without a token", { user: shop }],
    ["with a token that is not text", { token: 5, user: shop }],
    ["without a user", { token: "t9" }],
    ["whose user has no id", { token: "t9", user: { name: "Shop", operator: { name: "Op" } } }],
    ["whose user's id is not a text", { token: "t9", user: { ...shop, id: 7 } }],
    ["that is not JSON", "<html>"],
  ])("a reply %s is a failure and stores nothing", async (_name, data) => {
    serve({ "POST /auth/login": () => ({ status: 200, data }) });
    await expect(useSessionStore.getState().login("1", "2")).rejects.toThrow("Invalid sign-in reply");
    expect(useSessionStore.getState()).toMatchObject({ token: null, loading: false });
    expect(localStorage.getItem(AUTH_KEY)).toBeNull();
    expect(localStorage.getItem(OPERATOR_BRAND_KEY)).toBeNull();
  });

  test("a refused sign-in passes the failure on", async () => {
    serve({ "POST /auth/login": () => ({ status: 401, data: { error: { message: "Mot de passe" } } }) });
    await expect(useSessionStore.getState().login("1", "2")).rejects.toBeInstanceOf(AxiosError);
    expect(useSessionStore.getState()).toMatchObject({ token: null, loading: false });
  });
});

describe("signing out", () => {
  beforeEach(() => {
    localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "t1", user: shop }));
    useSessionStore.setState({ token: "t1", user: shop, hydrated: true });
  });

  test.each([
    ["answers", () => ({ status: 204 })],
    ["fails", () => ({ status: 500 })],
    ["is unreachable", undefined],
  ])("logout ends signed out when the server %s", async (_name, route) => {
    const seen = serve(route ? { "POST /auth/logout": route } : {});
    await useSessionStore.getState().logout();
    expect(seen[0]?.headers.get("Authorization")).toBe("Bearer t1");
    expect(useSessionStore.getState()).toMatchObject({ token: null, user: null, hydrated: true });
    expect(localStorage.getItem(AUTH_KEY)).toBeNull();
    expect(localStorage.getItem(AUTH_CHANGED_KEY)).toMatch(/^\d+$/);
    expect(hideRequests()).toBe(1);
  });

  test("a failing storage still signs this page out", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    useSessionStore.getState().setLoggedOut();
    expect(useSessionStore.getState()).toMatchObject({ token: null, user: null });
    expect(localStorage.getItem(AUTH_KEY)).toBeNull();
    expect(hideRequests()).toBe(1);
  });

  test("updateUser while signed out stores nothing", () => {
    useSessionStore.getState().setLoggedOut();
    localStorage.clear();
    useSessionStore.getState().updateUser({ logoUrl: "x" });
    expect(localStorage.length).toBe(0);
    expect(useSessionStore.getState().user).toBeNull();
  });

  test("updateUser merges into the signed-in user and stores it", () => {
    useSessionStore.getState().updateUser({ mustChangePassword: true });
    expect(stored()).toEqual({ token: "t1", user: { ...shop, mustChangePassword: true } });
  });
});

describe("a write racing another window's sign-out or sign-in", () => {
  // The other window changed the stored session; its storage event has not reached this page.
  const otherWindowStores = {
    "signed out": () => localStorage.removeItem(AUTH_KEY),
    "signed in as another merchant": () =>
      localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "t2", user: { ...shop, id: "u2", name: "Other" } })),
  };

  test.each(Object.entries(otherWindowStores))(
    "a profile reply that arrives after the other window %s writes nothing back",
    async (_name, change) => {
      const operator = { name: "Op", branding: { primaryColor: "#112233" } };
      let answer: () => void = () => undefined;
      const seen = serve({
        "GET /auth/me": () => new Promise((resolve) => (answer = () => resolve({ status: 200, data: { operator } }))) as never,
      });
      localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "t1", user: shop }));
      useSessionStore.getState().restore();
      await vi.waitFor(() => expect(seen).toHaveLength(1), ANSWER_LIMIT);
      change();
      const after = localStorage.getItem(AUTH_KEY);
      const stamp = localStorage.getItem(AUTH_CHANGED_KEY);
      answer();
      await new Promise((resolve) => setTimeout(resolve, 10));
      expect(localStorage.getItem(AUTH_KEY)).toBe(after);
      expect(localStorage.getItem(AUTH_CHANGED_KEY)).toBe(stamp);
      expect(useSessionStore.getState().user).toEqual(shop);
    },
  );

  test.each(Object.entries(otherWindowStores))("updateUser after the other window %s writes nothing back", (_name, change) => {
    localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "t1", user: shop }));
    useSessionStore.setState({ token: "t1", user: shop, hydrated: true });
    change();
    const after = localStorage.getItem(AUTH_KEY);
    useSessionStore.getState().updateUser({ logoUrl: "https://x.tn/logo.png" });
    expect(localStorage.getItem(AUTH_KEY)).toBe(after);
    // The storage event then brings this page what the other window stored.
    fromOtherWindow(AUTH_KEY);
    expect(useSessionStore.getState().token).toBe(after === null ? null : "t2");
  });
});

describe("another window", () => {
  test("signing in there signs this page in", () => {
    localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "t2", user: shop }));
    fromOtherWindow(AUTH_KEY);
    expect(useSessionStore.getState()).toMatchObject({ token: "t2", user: shop, hydrated: true });
    expect(hideRequests()).toBe(0);
  });

  test.each([
    ["removal", AUTH_KEY, null],
    ["stamp", AUTH_CHANGED_KEY, null],
    ["unreadable value", AUTH_KEY, "{"],
  ])("a %s signs this page out and hides the protected windows", (_name, key, text) => {
    useSessionStore.setState({ token: "t1", user: shop, hydrated: true });
    if (text !== null) localStorage.setItem(AUTH_KEY, text);
    fromOtherWindow(key);
    expect(useSessionStore.getState()).toMatchObject({ token: null, user: null, hydrated: true });
    expect(hideRequests()).toBe(1);
  });

  test.each([["another key", "drovika_operator_brand"], ["a cleared storage", null]])(
    "%s is ignored",
    (_name, key) => {
      useSessionStore.setState({ token: "t1", user: shop, hydrated: true });
      fromOtherWindow(key);
      expect(useSessionStore.getState().token).toBe("t1");
    },
  );
});
