import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell } from "../test/fakeShell";

const ISO_UTC_MS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

// A fresh module, started as on a page start.
async function startPage() {
  vi.resetModules();
  const env = await import("./environment");
  env.startEnvironment();
  return env;
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("environment choice", () => {
  it.each([
    [null, "production"],
    ["production", "production"],
    ["staging", "staging"],
    ["Staging", "production"],
    ["STAGING", "production"],
    [" staging", "production"],
    ["staging\n", "production"],
    ["", "production"],
    ['"staging"', "production"],
  ])("stored %j gives %s", async (stored, expected) => {
    if (stored !== null) localStorage.setItem("drovika_merchant_desktop_environment", stored);
    const env = await startPage();
    expect(env.getEnvironment()).toBe(expected);
    expect(env.getApiBaseUrl()).toBe(expected === "staging" ? env.STAGING_API_URL : env.PRODUCTION_API_URL);
    expect(env.getDiagnostics().environment).toBe(expected);
  });

  it("takes the API bases from the build settings, without a trailing slash", async () => {
    const env = await startPage();
    expect(env.PRODUCTION_API_URL).toBe(import.meta.env.DROVIKA_PRODUCTION_API_URL.replace(/\/+$/, ""));
    expect(env.STAGING_API_URL).toBe(import.meta.env.DROVIKA_STAGING_API_URL.replace(/\/+$/, ""));
    expect(env.PRODUCTION_API_URL).not.toBe(env.STAGING_API_URL);
    for (const url of [env.PRODUCTION_API_URL, env.STAGING_API_URL]) {
      expect(url).toMatch(/^https?:\/\/[^/]+$/);
    }
  });

  it("setEnvironment applies at once and is stored", async () => {
    const env = await startPage();
    env.setEnvironment("staging");
    expect(env.getApiBaseUrl()).toBe(env.STAGING_API_URL);
    expect(localStorage.getItem(env.ENVIRONMENT_KEY)).toBe("staging");
    env.setEnvironment("production");
    expect(env.getApiBaseUrl()).toBe(env.PRODUCTION_API_URL);
    expect(localStorage.getItem(env.ENVIRONMENT_KEY)).toBe("production");
  });

  it("starts in production when storage cannot be read", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const env = await startPage();
    expect(env.getEnvironment()).toBe("production");
    expect(env.isDevOptionsEnabled()).toBe(false);
    expect(env.getDiagnostics().firstOpenedAt).toBeNull();
  });
});

describe("first-opened stamp", () => {
  const KEY = "drovika_merchant_desktop_first_opened_at";

  it("is written once at the first start and kept by later starts and switches", async () => {
    const before = Date.now();
    const env = await startPage();
    const first = localStorage.getItem(KEY)!;
    expect(first).toMatch(ISO_UTC_MS);
    expect(Date.parse(first)).toBeGreaterThanOrEqual(before - 1);
    expect(env.getDiagnostics().firstOpenedAt).toBe(first);

    vi.setSystemTime(Date.now() + 86_400_000);
    env.setEnvironment("staging");
    const again = await startPage();
    vi.useRealTimers();
    expect(localStorage.getItem(KEY)).toBe(first);
    expect(again.getDiagnostics().firstOpenedAt).toBe(first);
  });

  it("an empty stored value counts as none", async () => {
    localStorage.setItem(KEY, "");
    await startPage();
    expect(localStorage.getItem(KEY)).toMatch(ISO_UTC_MS);
  });

  it("a page start survives a storage that refuses writes", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const env = await startPage();
    expect(env.getDiagnostics().firstOpenedAt).toBeNull();
  });
});

describe("developer flag", () => {
  const KEY = "drovika_merchant_desktop_dev_options_enabled";

  it.each([
    ["true", true],
    ["TRUE", false],
    ["True", false],
    ["1", false],
    ["yes", false],
    ["", false],
    [" true", false],
  ])("stored %j is %s", async (stored, on) => {
    localStorage.setItem(KEY, stored);
    const env = await startPage();
    expect(env.isDevOptionsEnabled()).toBe(on);
  });

  it("on stores the text true; off removes the key", async () => {
    const env = await startPage();
    expect(env.isDevOptionsEnabled()).toBe(false);
    env.setDevOptionsEnabled(true);
    expect(localStorage.getItem(KEY)).toBe("true");
    expect(env.isDevOptionsEnabled()).toBe(true);
    env.setDevOptionsEnabled(false);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(env.isDevOptionsEnabled()).toBe(false);
  });
});

describe("version", () => {
  it("reports the web platform in a plain browser", async () => {
    const env = await startPage();
    expect(env.APP_VERSION).toEqual({ versionCode: 8, versionName: "0.2.1", platform: "web-pwa" });
    expect(env.DESKTOP_APP_VERSION).toEqual({ versionCode: 8, versionName: "0.2.1", platform: "windows-x86_64" });
    expect(env.getDiagnostics().platform).toBe("web-pwa");
  });

  it("reports the desktop platform inside the shell", async () => {
    installFakeShell();
    const env = await startPage();
    expect(env.APP_VERSION.platform).toBe("windows-x86_64");
    expect(env.getDiagnostics()).toEqual({
      environment: "production",
      apiBaseUrl: env.PRODUCTION_API_URL,
      platform: "windows-x86_64",
      versionName: "0.2.1",
      versionCode: 8,
      firstOpenedAt: localStorage.getItem(env.FIRST_OPENED_KEY),
      userAgent: navigator.userAgent,
    });
  });

  it("matches the package version", async () => {
    const env = await startPage();
    const pkg = await import("../../package.json");
    expect(env.VERSION_NAME).toBe(pkg.version);
  });
});
