import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
// Start-up: these modules do their load-time steps as they are evaluated (window name; environment
// and first-opened stamp; API client with its steps; session store with its storage listener;
// realtime socket set to none). Evaluation is synchronous, so nothing can run between those steps;
// startPage then adds the global error hooks and renders.
import { ensureAutostart, isDesktopShell, listenShellEvent } from "./bridge";
import "./environment";
import "./api";
import { useSessionStore } from "./session";
import { disconnectRealtime, getRealtimeSocket } from "./realtime";
import { errorReporter } from "./errorReporter";
import { I18nProvider, applyDocumentLanguage, useDesktopI18n } from "./i18n";
import { FLOATING_LAYOUT_KEY } from "../desk/floating";
import { App } from "./App";

export const SERVICE_WORKER_URL = "/sw.js";

/** Uncaught errors and unhandled rejections of any page code go to the error reporter. */
export function installGlobalErrorHooks(target: Window = window): void {
  target.addEventListener("error", (event: ErrorEvent) => {
    void errorReporter.capture(event.error ?? event.message, { kind: "exception" });
  });
  target.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    void errorReporter.capture(event.reason, { kind: "unhandled_rejection" });
  });
}

/** Service workers only where browsers allow them: HTTPS, or a loopback host name. */
export function registerServiceWorker(location: Location = window.location, nav: Navigator = navigator): void {
  if (!("serviceWorker" in nav)) return;
  const allowed = location.protocol === "https:" || location.hostname === "localhost" || location.hostname === "127.0.0.1";
  if (!allowed) return;
  nav.serviceWorker.register(SERVICE_WORKER_URL).catch((error: unknown) => {
    console.error("service worker registration failed", error);
  });
}

export function useAppBootstrap(): { hydrated: boolean; token: string | null } {
  const hydrated = useSessionStore((state) => state.hydrated);
  const token = useSessionStore((state) => state.token);
  const { language } = useDesktopI18n();

  useEffect(() => {
    useSessionStore.getState().restore();
    void ensureAutostart();
  }, []);

  useEffect(() => {
    registerServiceWorker();
  }, []);

  // The socket always carries the current token: the previous one is closed on every change.
  useEffect(() => {
    if (token) getRealtimeSocket();
    return () => disconnectRealtime();
  }, [token]);

  useEffect(() => {
    applyDocumentLanguage(language);
  }, [language]);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let unmounted = false;
    let stop: (() => Promise<void>) | null = null;
    // A failed listen request is left to the unhandled-rejection hook.
    void listenShellEvent("floating-layout-reset", () => {
      localStorage.removeItem(FLOATING_LAYOUT_KEY);
    }).then((unlisten) => {
      if (unmounted) void unlisten();
      else stop = unlisten;
    });
    return () => {
      unmounted = true;
      if (stop) void stop();
    };
  }, []);

  return { hydrated, token };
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

/** Runs once per page load, after the imports above have done their load-time steps. */
export function startPage(): void {
  installGlobalErrorHooks();
  const container = document.getElementById("root");
  if (!container) throw new Error("The page has no #root element");
  renderRoot(container);
}
