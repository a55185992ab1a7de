// Shared set-up for the page tests (jsdom).
import { configure } from "@testing-library/dom";
import { afterEach } from "vitest";
import { ANSWER_LIMIT } from "./answerLimit";
import { removeFakeShell } from "./fakeShell";

// findBy and waitFor give a loaded machine the same limit as vi.waitFor (else 1 s).
configure({ asyncUtilTimeout: ANSWER_LIMIT.timeout });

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
