// Which back end the pages talk to, and what the client reports about itself.
import { isDesktopShell } from "./bridge";

export type Environment = "production" | "staging";

export const ENVIRONMENT_KEY = "drovika_merchant_desktop_environment";
export const DEV_OPTIONS_KEY = "drovika_merchant_desktop_dev_options_enabled";
export const FIRST_OPENED_KEY = "drovika_merchant_desktop_first_opened_at";

function apiBase(setting: string): string {
  return setting.replace(/\/+$/, "");
}

/** Build settings: scheme, host and optional port, without "/api" and without a trailing slash. */
export const PRODUCTION_API_URL = apiBase(import.meta.env.DROVIKA_PRODUCTION_API_URL);
export const STAGING_API_URL = apiBase(import.meta.env.DROVIKA_STAGING_API_URL);

export const VERSION_CODE = 8;
export const VERSION_NAME = "0.2.1";
/** Kept as the back end knows this client, whatever system the shell runs on. */
export const DESKTOP_PLATFORM = "windows-x86_64";
export const WEB_PLATFORM = "web-pwa";

export interface AppVersion {
  versionCode: number;
  versionName: string;
  platform: string;
}

export const DESKTOP_APP_VERSION: Readonly<AppVersion> = Object.freeze({
  versionCode: VERSION_CODE,
  versionName: VERSION_NAME,
  platform: DESKTOP_PLATFORM,
});

export const APP_VERSION: Readonly<AppVersion> = Object.freeze({
  ...DESKTOP_APP_VERSION,
  platform: isDesktopShell() ? DESKTOP_PLATFORM : WEB_PLATFORM,
});

export interface Diagnostics {
  environment: Environment;
  apiBaseUrl: string;
  platform: string;
  versionName: string;
  versionCode: number;
  firstOpenedAt: string | null;
  userAgent: string;
}

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Only the exact text "staging" selects staging. */
export function environmentFromStored(value: string | null): Environment {
  return value === "staging" ? "staging" : "production";
}

// Read here too, so a module used before the page's start-up sees the stored choice.
let currentEnvironment: Environment = environmentFromStored(readStored(ENVIRONMENT_KEY));

function stampFirstOpened(): void {
  if (readStored(FIRST_OPENED_KEY)) return;
  try {
    window.localStorage.setItem(FIRST_OPENED_KEY, new Date().toISOString());
  } catch {
    // Without storage there is nothing to remember; the next start tries again.
  }
}

// A switch made in another window changes the back end under this page: reload so
// every module starts again on the environment now stored, instead of sending the
// new session's token to the old back end.
function followEnvironmentSwitches(): void {
  window.addEventListener("storage", (event) => {
    if (event.storageArea !== window.localStorage) return;
    if (event.key !== null && event.key !== ENVIRONMENT_KEY) return;
    if (environmentFromStored(readStored(ENVIRONMENT_KEY)) !== currentEnvironment) {
      window.location.reload();
    }
  });
}

let started = false;

/** The page's start-up step: the stored environment, the first-opened stamp, and following switches. */
export function startEnvironment(): void {
  currentEnvironment = environmentFromStored(readStored(ENVIRONMENT_KEY));
  if (started) return;
  started = true;
  stampFirstOpened();
  followEnvironmentSwitches();
}

export function getEnvironment(): Environment {
  return currentEnvironment;
}

export function getApiBaseUrl(): string {
  return currentEnvironment === "staging" ? STAGING_API_URL : PRODUCTION_API_URL;
}

/** Stores the value as given; the caller reloads the page afterwards. */
export function setEnvironment(environment: Environment): void {
  currentEnvironment = environmentFromStored(environment);
  window.localStorage.setItem(ENVIRONMENT_KEY, environment);
}

export function isDevOptionsEnabled(): boolean {
  return readStored(DEV_OPTIONS_KEY) === "true";
}

export function setDevOptionsEnabled(on: boolean): void {
  if (on) window.localStorage.setItem(DEV_OPTIONS_KEY, "true");
  else window.localStorage.removeItem(DEV_OPTIONS_KEY);
}

export function getDiagnostics(): Diagnostics {
  return {
    environment: currentEnvironment,
    apiBaseUrl: getApiBaseUrl(),
    platform: APP_VERSION.platform,
    versionName: APP_VERSION.versionName,
    versionCode: APP_VERSION.versionCode,
    firstOpenedAt: readStored(FIRST_OPENED_KEY) || null,
    userAgent: navigator.userAgent,
  };
}
