import { Bike, Maximize2 } from "lucide-react";
import { openWindow } from "../core/bridge";
import { useDesktopI18n } from "../core/i18n";
import { ActiveOrdersList } from "./ActiveOrdersList";

/** The active orders as a block of a home screen; `web` in the browser layout, whose tab `onOpen` opens. */
export function EmbeddedActiveOrders({ web = false, onOpen }: { web?: boolean; onOpen?: () => void }) {
  const { t } = useDesktopI18n();
  return (
    <section className="embedded">
      <div className="section-head">
        <h2>{t.activeOrders}</h2>
        {web ? (
          <button type="button" className="ghost" onClick={onOpen}>
            <Bike size={16} /> {t.activeOrders}
          </button>
        ) : (
          <button type="button" className="ghost" onClick={() => void openWindow("active")}>
            <Maximize2 size={16} /> {t.float}
          </button>
        )}
      </div>
      <ActiveOrdersList />
    </section>
  );
}
