// Shared set-up for the page tests (jsdom).
import { afterEach } from "vitest";
import { removeFakeShell } from "./fakeShell";

// jsdom does no layout, so it has no scrolling; the form scrolls its sections into view.
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

afterEach(() => {
  removeFakeShell();
});
