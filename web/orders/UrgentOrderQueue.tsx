// The modal alert of the public orders waiting in a list.
import type { ReactNode } from "react";
import { Check, Maximize2, PackageOpen, X } from "lucide-react";
import type { Order } from "../core/contract";
import { useDesktopI18n } from "../core/i18n";
import { InfoItem, LtrValue } from "../core/ui";
import type { ActiveOrderActions, ActiveOrdersState } from "./activeOrders";
import { publicOrderPlace, publicOrderSummaryParts, urgentTitle } from "./publicOrders";

export function UrgentOrderQueue({ state, actions }: {
  state: Pick<ActiveOrdersState, "urgentQueue" | "activeUrgentOrderId" | "responding">;
  actions: Pick<ActiveOrderActions, "respond" | "openUrgent">;
}) {
  const queue = state.urgentQueue;
  const order = queue.find((candidate) => candidate._id === state.activeUrgentOrderId) ?? queue[0];
  if (!order) return null;
  return (
    <UrgentOrderAlert
      order={order}
      queueCount={queue.length}
      responding={state.responding}
      onOpen={() => void actions.openUrgent(order)}
      onAccept={() => void actions.respond(order, true)}
      onReject={() => void actions.respond(order, false)}
    />
  );
}

export interface UrgentOrderAlertProps {
  order: Order;
  queueCount: number;
  responding: boolean;
  onOpen: () => void;
  onAccept: () => void;
  onReject: () => void;
}

export function UrgentOrderAlert({ order, queueCount, responding, onOpen, onAccept, onReject }: UrgentOrderAlertProps) {
  const { t } = useDesktopI18n();
  return (
    <div className="urgent-order-backdrop">
      <article className="urgent-order-alert" role="alertdialog" aria-label={urgentTitle(t, queueCount)}>
        <div className="urgent-icon">
          <PackageOpen size={28} />
        </div>
        <div>
          <span>{t.newPublicOrder}</span>
          <h2>{urgentTitle(t, queueCount)}</h2>
          <p>{t.urgentPublicOrderBody}</p>
        </div>
        <UrgentLines order={order} />
        <div className="urgent-buttons">
          <button type="button" className="urgent-reject" disabled={responding} onClick={onReject}>
            <X size={18} /> {t.rejectOrder}
          </button>
          <button type="button" className="urgent-view" disabled={responding} onClick={onOpen}>
            <Maximize2 size={18} /> {t.viewOrder}
          </button>
          <button type="button" className="urgent-accept" disabled={responding} onClick={onAccept}>
            <Check size={18} /> {t.acceptOrder}
          </button>
        </div>
      </article>
    </div>
  );
}

function UrgentLines({ order }: { order: Order }) {
  const { t, language } = useDesktopI18n();
  const name = order.thirdParty?.name ?? "";
  const phone = order.thirdParty?.phone ?? "";
  const { place, total } = publicOrderSummaryParts(order, language);
  return (
    <div className="urgent-lines">
      <InfoItem label={t.orderDetails} value={<LtrValue>{order.reference}</LtrValue>} />
      <InfoItem label={t.customer} value={joinedParts(name, phone && <LtrValue>{phone}</LtrValue>)} />
      <InfoItem label={t.dropOff} value={publicOrderPlace(order, language)} />
      <InfoItem label={t.deliveryFee} value={joinedParts(place, <LtrValue>{total}</LtrValue>)} />
    </div>
  );
}

/** "first · second", or the one that is there. */
function joinedParts(first: string, second: ReactNode) {
  if (!first) return second;
  if (!second) return first;
  return (
    <>
      {first} · {second}
    </>
  );
}
