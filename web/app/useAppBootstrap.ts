import { useEffect } from "react";
import { ensureAutostart, isDesktopShell, listenShellEvent } from "../core/bridge";
import { applyDocumentLanguage, useDesktopI18n } from "../core/i18n";
import { disconnectRealtime, getRealtimeSocket } from "../core/realtime";
import { useSessionStore } from "../core/session";
import { FLOATING_LAYOUT_KEY } from "../desk/floating";

export const SERVICE_WORKER_URL = "/sw.js";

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

