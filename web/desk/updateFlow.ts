// The self-update run of the main window: check, download, install, restart.
import type { TranslationKey, TranslationTable } from "../core/translations";
import { checkForUpdate, downloadAndInstallUpdate, isDesktopShell, restartApp } from "../core/bridge";

export type UpdateStatus = "idle" | "checking" | "available" | "downloading" | "installing" | "installed" | "failed";

export interface UpdateState {
  status: UpdateStatus;
  version?: string;
  progress?: number | null;
}

export const UPDATE_CHECK_TIMEOUT_MS = 30000;

const STATUS_ORDER: readonly UpdateStatus[] = ["idle", "checking", "available", "downloading", "installing", "installed", "failed"];

/**
 * The downloaded share in whole percent (halves upwards, at most 100); null without a size.
 * Byte counts are whole numbers and the half is decided on them exactly: 23 of 40 bytes is
 * 57.5 %, which floating point would make 57.49999.
 */
export function downloadPercent(downloaded: number, total: number | undefined): number | null {
  if (total === undefined || !(total > 0)) return null;
  if (!(downloaded > 0)) return 0;
  if (downloaded >= total) return 100;
  if (Number.isSafeInteger(downloaded) && Number.isSafeInteger(total)) {
    // round(100 d / t) with halves upwards is floor((200 d + t) / 2 t).
    return Number((200n * BigInt(downloaded) + BigInt(total)) / (2n * BigInt(total)));
  }
  return Math.round((downloaded / total) * 100);
}

/** One check-download-install-restart sequence, every step reported through `setState`. */
export async function runUpdateFlow(setState: (state: UpdateState) => void): Promise<void> {
  if (!isDesktopShell()) return;
  // States only move forward; the one way back is to idle when no update is published.
  let current: UpdateStatus = "idle";
  const report = (next: UpdateState) => {
    const back = STATUS_ORDER.indexOf(next.status) < STATUS_ORDER.indexOf(current);
    if (back && !(next.status === "idle" && current === "checking")) return;
    current = next.status;
    setState(next);
  };
  try {
    report({ status: "checking" });
    const offer = await checkForUpdate(UPDATE_CHECK_TIMEOUT_MS);
    if (!offer) {
      report({ status: "idle" });
      return;
    }
    const { version } = offer;
    report({ status: "available", version });
    let downloaded = 0;
    let total: number | undefined;
    await downloadAndInstallUpdate((event) => {
      switch (event.event) {
        case "Started":
          total = event.data.contentLength;
          report({ status: "downloading", version, progress: 0 });
          break;
        case "Progress":
          downloaded += Math.max(0, event.data.chunkLength);
          report({ status: "downloading", version, progress: downloadPercent(downloaded, total) });
          break;
        case "Finished":
          report({ status: "installing", version });
          break;
      }
    });
    report({ status: "installed", version });
    await restartApp();
  } catch {
    report({ status: "failed" });
  }
}

const STATUS_TEXT_KEYS = {
  checking: "updateChecking",
  available: "updateAvailable",
  downloading: "updateDownloading",
  installing: "updateInstalling",
  installed: "updateInstalled",
  failed: "updateFailed",
} as const satisfies Record<Exclude<UpdateStatus, "idle">, TranslationKey>;

/** The banner's message and percentage for a state; null message while idle. */
export function updateStatusText(state: UpdateState, t: TranslationTable): { message: string | null; progress: number | null } {
  if (state.status === "idle") return { message: null, progress: null };
  const message = t[STATUS_TEXT_KEYS[state.status]].replace("{version}", state.version ?? "");
  const progress = state.status === "downloading" && typeof state.progress === "number" ? state.progress : null;
  return { message, progress };
}
