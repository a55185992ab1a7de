import { useEffect } from "react";
import { GripVertical } from "lucide-react";
import { showMainWindow } from "../core/bridge";
import { useDesktopI18n } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { FloatingControls, dragFromBackground } from "./floating";

/** Placeholder for the launcher strip: its bubbles (new delivery, active orders, main window) come later. */
export function LauncherWindow() {
  const { t } = useDesktopI18n();
  const token = useSessionStore((state) => state.token);

  // Signed out, the launcher brings the main window (and its sign-in screen) forward.
  useEffect(() => {
    if (!token) void showMainWindow();
  }, [token]);

  return (
    <div className="launcher" data-placeholder="launcher" onPointerDown={dragFromBackground}>
      <div className="launcher-tools">
        <button
          type="button"
          className="launcher-drag-button drag-control"
          title={t.dragWindow}
          aria-label={t.dragWindow}
        >
          <GripVertical size={20} />
        </button>
        <FloatingControls variant="launcher" />
      </div>
    </div>
  );
}
