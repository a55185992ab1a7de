import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { errorReporter } from "../core/errorReporter";
import { I18nProvider } from "../core/i18n";
import { App } from "./App";
import { startClient } from "./startClient";

/** Uncaught errors and unhandled rejections of any page code go to the error reporter. */
export function installGlobalErrorHooks(target: Window = window): void {
  target.addEventListener("error", (event: ErrorEvent) => {
    void errorReporter.capture(event.error ?? event.message, { kind: "exception" });
  });
  target.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    void errorReporter.capture(event.reason, { kind: "unhandled_rejection" });
  });
}

export function renderRoot(container: HTMLElement): void {
  createRoot(container).render(
    <StrictMode>
      <I18nProvider>
        <App />
      </I18nProvider>
    </StrictMode>,
  );
}

/** Runs once per page load: the client's start-up, the global error hooks, then the render. */
export function startPage(): void {
  startClient();
  installGlobalErrorHooks();
  const container = document.getElementById("root");
  if (!container) throw new Error("The page has no #root element");
  renderRoot(container);
}
