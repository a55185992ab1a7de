import { PanelFrame } from "../core/PanelFrame";
import { useDesktopI18n } from "../core/i18n";

/** Placeholder for the active-orders panel (live list, cancel, mark ready, public orders). */
export function ActiveOrdersWindow() {
  const { t } = useDesktopI18n();
  return (
    <PanelFrame title={t.activeOrders}>
      <div className="empty" data-placeholder="active-orders">
        {t.activeOrders}
      </div>
    </PanelFrame>
  );
}
