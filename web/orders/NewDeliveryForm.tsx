import { PanelFrame } from "../core/PanelFrame";
import { useDesktopI18n } from "../core/i18n";

/** Placeholder for the new-delivery form (direction, area, third party's phone, fee, submit). */
export function NewDeliveryForm() {
  const { t } = useDesktopI18n();
  return (
    <PanelFrame title={t.newDelivery}>
      <div className="empty" data-placeholder="new-delivery">
        {t.newDelivery}
      </div>
    </PanelFrame>
  );
}
