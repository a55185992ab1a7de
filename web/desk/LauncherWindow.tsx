import { useEffect } from "react";
import { GripVertical } from "lucide-react";
import { showMainWindow } from "../core/bridge";
import { IconButton } from "../core/IconButton";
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
        <IconButton label={t.dragWindow} className="launcher-drag-button drag-control">
          <GripVertical size={20} />
        </IconButton>
        <FloatingControls variant="launcher" />
      </div>
    </div>
  );
}
