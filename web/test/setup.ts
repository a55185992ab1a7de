// Shared set-up for the page tests (jsdom).
import { afterEach } from "vitest";
import { removeFakeShell } from "./fakeShell";

// jsdom does no layout, so it has no scrolling; the form scrolls its sections into view.
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

afterEach(() => {
  removeFakeShell();
});

// Logos and other images are fetched by the pages; the tests reach loopback only.
const realFetch = globalThis.fetch;
globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
  const url = new URL(input instanceof Request ? input.url : String(input), location.href);
  const local = ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname);
  if (url.protocol.startsWith("http") && !local) return Promise.reject(new TypeError(`no network in tests: ${url.href}`));
  return realFetch(input, init);
};
