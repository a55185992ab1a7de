import { PanelFrame } from "../core/PanelFrame";
import { useDesktopI18n } from "../core/i18n";
import { ActiveOrdersList } from "./ActiveOrdersList";

/** The page of the shell's active-orders panel. */
export function ActiveOrdersWindow() {
  const { t } = useDesktopI18n();
  return (
    <PanelFrame title={t.activeOrders}>
      <ActiveOrdersList floating />
    </PanelFrame>
  );
}
