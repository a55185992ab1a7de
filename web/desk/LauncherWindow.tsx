import { useCallback, useEffect } from "react";
import { Bike, GripVertical, Maximize2 } from "lucide-react";
import { openWindow, showMainWindow } from "../core/bridge";
import { IconButton } from "../core/IconButton";
import { useDesktopI18n } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { FloatingControls, dragFromBackground } from "./floating";
import { useActiveCount } from "./useActiveCount";

export const PRODUCT_MARK = "/logo-icon.png";
const BADGE_MAX = 99;

export type Guard = (action: () => Promise<void>) => Promise<void>;

/** Runs the action only while signed in; signed out, the main window (and its sign-in) comes forward. */
export async function runSignedIn(action: () => Promise<void>): Promise<void> {
  if (!useSessionStore.getState().token) {
    await showMainWindow();
    return;
  }
  await action();
}

export function badgeText(count: number): string {
  return count > BADGE_MAX ? `${BADGE_MAX}+` : String(count);
}

export function LauncherBubbles({ activeCount, guarded }: { activeCount: number; guarded: Guard }) {
  const { t } = useDesktopI18n();
  return (
    <>
      <IconButton label={t.newDelivery} className="bubble bubble-big" onClick={() => void guarded(() => openWindow("create"))}>
        <img className="bubble-logo" src={PRODUCT_MARK} alt="" aria-hidden="true" width={47} height={47} />
      </IconButton>
      <IconButton label={t.activeOrders} className="bubble bubble-mid" onClick={() => void guarded(() => openWindow("active"))}>
        <Bike size={23} />
        {activeCount > 0 && <span className="bubble-badge">{badgeText(activeCount)}</span>}
      </IconButton>
      <IconButton label={t.openApp} className="bubble bubble-small" onClick={() => void showMainWindow()}>
        <Maximize2 size={18} />
      </IconButton>
    </>
  );
}

export function LauncherWindow() {
  const { t } = useDesktopI18n();
  const token = useSessionStore((state) => state.token);
  const activeCount = useActiveCount(token);
  const guarded = useCallback<Guard>((action) => runSignedIn(action), []);

  // Signed out (at start or after a sign-out in another window), the main window comes forward.
  useEffect(() => {
    if (!token) void showMainWindow();
  }, [token]);

  return (
    <div className="launcher" onPointerDown={dragFromBackground}>
      <div className="launcher-tools">
        <IconButton label={t.dragWindow} className="launcher-drag-button drag-control">
          <GripVertical size={20} />
        </IconButton>
        <FloatingControls variant="launcher" />
      </div>
      <LauncherBubbles activeCount={activeCount} guarded={guarded} />
    </div>
  );
}
