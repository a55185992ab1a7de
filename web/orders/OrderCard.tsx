// The expandable card of one order in the lists.
import type { MouseEvent, ReactNode } from "react";
import { CircleCheck, Share2 } from "lucide-react";
import { BackendPicture } from "../core/BackendPicture";
import { driverRecord, isCancellable, type Order } from "../core/contract";
import { formatDateTime, useDesktopI18n } from "../core/i18n";
import { LtrValue, StatusBadge } from "../core/ui";
import { OrderDetails } from "./OrderDetails";
import { formatMinutes, formatMoney, isInbound, orderCardTitle, orderPlaceName } from "./orderText";
import { shareTrackingLink, trackingLink } from "./tracking";

export interface OrderCardProps {
  order: Order;
  expanded: boolean;
  onToggle: () => void;
  onCancel: () => void;
  /** The ready button exists only with it. */
  onMarkReady?: () => void;
}

const CARD_DATE: Intl.DateTimeFormatOptions = { day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit" };

/** Clicks inside do not reach the card, so they never toggle it. */
function stopClicks(event: MouseEvent) {
  event.stopPropagation();
}

function CardButton({ className, onClick, children, label }: {
  className: string;
  onClick: () => void;
  children: ReactNode;
  label?: string;
}) {
  return (
    <button
      type="button"
      className={className}
      title={label}
      aria-label={label}
      onClick={(event) => {
        stopClicks(event);
        onClick();
      }}
    >
      {children}
    </button>
  );
}

export function OrderCard({ order, expanded, onToggle, onCancel, onMarkReady }: OrderCardProps) {
  const { t, language } = useDesktopI18n();
  return (
    <article className={expanded ? "order-card expanded" : "order-card"} onClick={onToggle}>
      <OrderTop order={order} />
      <div className="muted">
        {isInbound(order) ? t.pickup : t.dropOff}: {orderPlaceName(order, language)}
      </div>
      <OrderMeta order={order} />
      <OrderActionRow order={order} onCancel={onCancel} onMarkReady={onMarkReady} />
      {expanded && (
        <div onClick={stopClicks}>
          <OrderDetails order={order} compact />
        </div>
      )}
    </article>
  );
}

function OrderTop({ order }: { order: Order }) {
  const { t, language } = useDesktopI18n();
  const picture = driverRecord(order)?.profilePictureUrl;
  return (
    <div className="order-top">
      <div className="order-reference">
        <BackendPicture url={picture} className="driver-avatar" alt="" fallback={null} />
        <span>
          <strong>{orderCardTitle(order, language)}</strong>
          <small>
            <LtrValue>{order.reference}</LtrValue>
          </small>
        </span>
      </div>
      <div className="order-card-actions">
        {trackingLink(order) ? (
          <CardButton className="tracking-icon-button" label={t.shareTracking} onClick={() => void shareTrackingLink(order)}>
            <Share2 size={16} />
          </CardButton>
        ) : null}
        <StatusBadge status={order.status} />
      </div>
    </div>
  );
}

function OrderMeta({ order }: { order: Order }) {
  const { t, language } = useDesktopI18n();
  return (
    <div className="order-meta">
      <span>
        <LtrValue>{formatMoney(order.deliveryFee)}</LtrValue>
      </span>
      <span>
        {t.preparationTime}: <LtrValue>{formatMinutes(order.estimatedPreparationMinutes, t.unknown)}</LtrValue>
      </span>
      <span>{formatDateTime(order.createdAt, language, CARD_DATE)}</span>
    </div>
  );
}

export function OrderActionRow({ order, onCancel, onMarkReady }: Pick<OrderCardProps, "order" | "onCancel" | "onMarkReady">) {
  const { t } = useDesktopI18n();
  const cancellable = isCancellable(order);
  if (!onMarkReady && !cancellable) return null;
  return (
    <div className="order-action-row">
      {onMarkReady ? (
        <CardButton className="ready" onClick={onMarkReady}>
          <CircleCheck size={16} /> {t.markReady}
        </CardButton>
      ) : null}
      {cancellable ? (
        <CardButton className="danger" onClick={onCancel}>
          {t.cancelOrder}
        </CardButton>
      ) : null}
    </div>
  );
}
