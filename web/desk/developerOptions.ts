// The about dialog's state: diagnostics read once per opening, the seven-tap unlock and the
// environment switch that starts this machine afresh on another back end.
import { useCallback, useRef, useState } from "react";
import {
  getDiagnostics,
  isDevOptionsEnabled,
  setDevOptionsEnabled,
  setEnvironment,
  type Diagnostics,
  type Environment,
} from "../core/environment";
import { fillPlaceholder } from "../core/i18n";
import { useSessionStore } from "../core/session";
import type { TranslationTable } from "../core/translations";
import { NOTIFICATION_THROTTLE_PREFIX } from "../orders/alerts";

export const APP_KEY_PREFIX = "drovika_merchant_desktop_";
const KEPT_APP_KEY_SUFFIX = "_first_opened_at";
export const TAPS_TO_UNLOCK = 7;

/** The application's own keys and the notification throttles; the first-opened time stays. */
export function isSwitchClearedKey(key: string): boolean {
  if (key.startsWith(APP_KEY_PREFIX)) return !key.endsWith(KEPT_APP_KEY_SUFFIX);
  return key.startsWith(NOTIFICATION_THROTTLE_PREFIX);
}

export function clearLocalStateForSwitch(storage: Storage = window.localStorage): void {
  const keys: string[] = [];
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key !== null && isSwitchClearedKey(key)) keys.push(key);
  }
  for (const key of keys) storage.removeItem(key);
}

/** The alert a tap raises: taps 4 to 6 count down, the seventh unlocks, the others are silent. */
export function tapAlert(count: number, t: TranslationTable): string | null {
  if (count === TAPS_TO_UNLOCK) return t.developerOptionsEnabled;
  const left = TAPS_TO_UNLOCK - count;
  return left >= 1 && left <= 3 ? fillPlaceholder(t.moreTaps, "count", left) : null;
}

export interface DeveloperOptionsState {
  diagnostics: Diagnostics;
  devEnabled: boolean;
  unlockDevOptions: () => void;
  switchEnvironment: (target: Environment) => Promise<void>;
  disable: () => void;
}

export function useDeveloperOptions(t: TranslationTable): DeveloperOptionsState {
  const [diagnostics] = useState(getDiagnostics);
  const [devEnabled, setDevEnabled] = useState(isDevOptionsEnabled);
  const taps = useRef(0);
  const logout = useSessionStore((state) => state.logout);

  const unlockDevOptions = useCallback(() => {
    taps.current += 1;
    const count = taps.current;
    if (count === TAPS_TO_UNLOCK) {
      setDevOptionsEnabled(true);
      setDevEnabled(true);
      taps.current = 0;
    }
    const message = tapAlert(count, t);
    if (message) window.alert(message);
  }, [t]);

  const switchEnvironment = useCallback(
    async (target: Environment) => {
      if (target === diagnostics.environment) return;
      if (!window.confirm(t.switchEnvironmentConfirm)) return;
      await logout();
      clearLocalStateForSwitch();
      setEnvironment(target);
      setDevOptionsEnabled(true);
      window.location.reload();
    },
    [diagnostics.environment, logout, t],
  );

  const disable = useCallback(() => {
    setDevOptionsEnabled(false);
    setDevEnabled(false);
  }, []);

  return { diagnostics, devEnabled, unlockDevOptions, switchEnvironment, disable };
}
