// The modal alert of the public orders waiting in a list.
import type { ReactNode } from "react";
import { Check, Maximize2, PackageOpen, X } from "lucide-react";
import type { Order } from "../core/contract";
import { useDesktopI18n } from "../core/i18n";
import { InfoItem, LtrValue } from "../core/ui";
import type { ActiveOrderActions, ActiveOrdersState } from "./activeOrders";
import { useAnswerGuard, useGuardedAnswer } from "./answerGuard";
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
      onAccept={(answered) => void actions.respond(answered, true)}
      onReject={(answered) => void actions.respond(answered, false)}
    />
  );
}

export interface UrgentOrderAlertProps {
  order: Order;
  queueCount: number;
  responding: boolean;
  onOpen: () => void;
  /** Called with the order shown when the press began, which may have left the front since. */
  onAccept: (order: Order) => void;
  onReject: (order: Order) => void;
}

export function UrgentOrderAlert({ order, queueCount, responding, onOpen, onAccept, onReject }: UrgentOrderAlertProps) {
  const { t } = useDesktopI18n();
  const live = useAnswerGuard(order._id);
  const reject = useGuardedAnswer(order, live, onReject);
  const accept = useGuardedAnswer(order, live, onAccept);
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
          <button type="button" className="urgent-reject" disabled={responding} {...reject}>
            <X size={18} /> {t.rejectOrder}
            {live ? null : <GuardBar key={order._id} />}
          </button>
          <button type="button" className="urgent-view" disabled={responding} onClick={onOpen}>
            <Maximize2 size={18} /> {t.viewOrder}
          </button>
          <button type="button" className="urgent-accept" disabled={responding} {...accept}>
            <Check size={18} /> {t.acceptOrder}
            {live ? null : <GuardBar key={order._id} />}
          </button>
        </div>
      </article>
    </div>
  );
}

/** Fills along the foot of an answer button until it is live; begins again for each order shown. */
function GuardBar() {
  return <span className="urgent-guard" aria-hidden="true" />;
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
