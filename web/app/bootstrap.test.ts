import { beforeEach, describe, expect, it, vi } from "vitest";

const reporter = vi.hoisted(() => ({ capture: vi.fn() }));
vi.mock("../core/errorReporter", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../core/errorReporter")>()),
  errorReporter: reporter,
}));
vi.mock("./App", () => ({ App: () => null }));

import { installGlobalErrorHooks } from "./bootstrap";
import { registerServiceWorker } from "./useAppBootstrap";

describe("global error hooks", () => {
  beforeEach(() => reporter.capture.mockClear());

  it("an uncaught error passes its error object, or its message when it has none", () => {
    const target = new EventTarget() as unknown as Window;
    installGlobalErrorHooks(target);
    const error = new Error("boom");
    target.dispatchEvent(new ErrorEvent("error", { error, message: "boom" }));
    target.dispatchEvent(new ErrorEvent("error", { message: "Script error." }));
    expect(reporter.capture.mock.calls).toEqual([
      [error, { kind: "exception" }],
      ["Script error.", { kind: "exception" }],
    ]);
  });

  it("an unhandled rejection passes its reason", () => {
    const target = new EventTarget() as unknown as Window;
    installGlobalErrorHooks(target);
    const event = new Event("unhandledrejection") as Event & { reason: unknown };
    event.reason = { code: 7 };
    target.dispatchEvent(event);
    expect(reporter.capture).toHaveBeenCalledWith({ code: 7 }, { kind: "unhandled_rejection" });
  });
});

describe("service worker registration", () => {
  function attempt(url: string, register = vi.fn(async () => ({}))) {
    const location = new URL(url) as unknown as Location;
    registerServiceWorker(location, { serviceWorker: { register } } as unknown as Navigator);
    return register;
  }

  it.each([
    ["https://merchant.drovika.tn/", true],
    ["http://localhost:5174/", true],
    ["http://127.0.0.1:47812/index.html", true],
    ["http://merchant.example/", false],
    ["http://192.168.1.4/", false],
    ["drovika://app/index.html", false],
  ])("%s registers: %s", (url, registers) => {
    const register = attempt(url);
    expect(register.mock.calls).toEqual(registers ? [["/sw.js"]] : []);
  });

  it("does nothing where the browser has no service workers", () => {
    expect(() => registerServiceWorker(new URL("https://a.test/") as unknown as Location, {} as Navigator)).not.toThrow();
  });

  it("a failed registration is only written to the console", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const failure = new Error("denied");
    attempt("https://a.test/", vi.fn(async () => Promise.reject(failure)));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(error).toHaveBeenCalledWith("service worker registration failed", failure);
    error.mockRestore();
  });
});
