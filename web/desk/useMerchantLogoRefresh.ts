import { useEffect } from "react";
import { fetchMerchantProfile } from "../core/api";
import { useSessionStore } from "../core/session";

/** Takes the merchant's own logo from its profile into the shared session; failures keep the old one. */
export function useMerchantLogoRefresh(enabled = true): void {
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    fetchMerchantProfile().then(
      (profile) => {
        if (live) useSessionStore.getState().updateUser({ logoUrl: profile.logoUrl || null });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [enabled]);
}
