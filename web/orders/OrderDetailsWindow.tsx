import { PanelFrame } from "../core/PanelFrame";
import { useDesktopI18n } from "../core/i18n";

/** Placeholder for one order's details (route, people, timeline, tracking link). */
export function OrderDetailsWindow() {
  const { t } = useDesktopI18n();
  return (
    <PanelFrame title={t.orderDetails}>
      <div className="empty" data-placeholder="order-details">
        {t.orderDetails}
      </div>
    </PanelFrame>
  );
}
