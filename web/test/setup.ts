// Shared set-up for the page tests (jsdom).
import { afterEach } from "vitest";
import { removeFakeShell } from "./fakeShell";

afterEach(() => {
  removeFakeShell();
});
