// The full view of one order: summary, people, calls, tracking link and timeline.
import { Bike, CircleCheck, Clock3, Flag, IdCard, MapPin, Phone, Send, User, Wallet } from "lucide-react";
import { BackendPicture } from "../core/BackendPicture";
import { driverRecord, type Order, type OrderDriver } from "../core/contract";
import { formatDateTime, timelineLabel, useDesktopI18n } from "../core/i18n";
import { LtrValue, Metric, PersonLine, RouteLine, StatusBadge } from "../core/ui";
import {
  dropoffName,
  formatDistance,
  formatDuration,
  formatMinutes,
  formatMoney,
  pickupName,
  stepDuration,
  timelineEntries,
} from "./orderText";
import { TrackingPanel } from "./TrackingPanel";

export interface OrderDetailsProps {
  order: Order;
  compact?: boolean;
  onMarkReady?: () => void;
  markingReady?: boolean;
}

function phoneOf(person: { phone?: unknown } | null | undefined): string {
  return typeof person?.phone === "string" ? person.phone : "";
}

export function OrderDetails({ order, compact = false, onMarkReady, markingReady = false }: OrderDetailsProps) {
  return (
    <div className={compact ? "details compact-details" : "details"}>
      <OrderSummary order={order} />
      <PeopleGrid order={order} />
      <DetailsActions order={order} onMarkReady={onMarkReady} markingReady={markingReady} />
      <TrackingPanel order={order} />
      <OrderTimeline order={order} />
    </div>
  );
}

function OrderSummary({ order }: { order: Order }) {
  const { t, language } = useDesktopI18n();
  return (
    <>
      <div className="details-hero">
        <div>
          <h2>{dropoffName(order, language)}</h2>
          <span className="reference-chip">
            <IdCard size={14} /> <LtrValue>{order.reference}</LtrValue>
          </span>
        </div>
        <StatusBadge status={order.status} />
      </div>
      <section className="details-route">
        <RouteLine icon={<MapPin size={16} />} label={t.pickup} value={pickupName(order, language) || "-"} />
        <RouteLine icon={<Flag size={16} />} label={t.dropOff} value={dropoffName(order, language) || "-"} />
      </section>
      <div className="metric-grid">
        <Metric icon={<Wallet size={18} />} label={t.deliveryFee} value={<LtrValue>{formatMoney(order.deliveryFee)}</LtrValue>} featured />
        <Metric icon={<Send size={18} />} label={t.dropOff} value={<LtrValue>{formatDistance(order.distanceKm)}</LtrValue>} />
        <Metric
          icon={<Clock3 size={18} />}
          label={t.preparationTime}
          value={<LtrValue>{formatMinutes(order.estimatedPreparationMinutes, t.unknown)}</LtrValue>}
        />
      </div>
    </>
  );
}

function PeopleGrid({ order }: { order: Order }) {
  const driver = driverRecord(order);
  if (!order.thirdParty && !driver) return null;
  return (
    <section className="people-grid">
      <CustomerLine phone={phoneOf(order.thirdParty)} />
      {driver ? <DriverLine driver={driver} /> : null}
    </section>
  );
}

function CustomerLine({ phone }: { phone: string }) {
  const { t } = useDesktopI18n();
  if (!phone) return null;
  return <PersonLine icon={<User size={16} />} label={t.customer} value={<LtrValue>{phone}</LtrValue>} />;
}

function DriverLine({ driver }: { driver: OrderDriver }) {
  const { t } = useDesktopI18n();
  const icon = <BackendPicture url={driver.profilePictureUrl} className="person-avatar" alt="" fallback={<Bike size={16} />} />;
  const phone = phoneOf(driver);
  return <PersonLine icon={icon} label={t.driver} value={driver.name} meta={phone && <LtrValue>{phone}</LtrValue>} />;
}

function DetailsActions({ order, onMarkReady, markingReady }: Required<Pick<OrderDetailsProps, "markingReady">> & OrderDetailsProps) {
  const { t } = useDesktopI18n();
  const driverPhone = phoneOf(driverRecord(order));
  const customerPhone = phoneOf(order.thirdParty);
  if (!onMarkReady && !driverPhone && !customerPhone) return null;
  return (
    <div className="details-actions">
      {onMarkReady ? (
        <button type="button" className="ready" disabled={markingReady} onClick={onMarkReady}>
          <CircleCheck size={16} /> {t.markReady}
        </button>
      ) : null}
      {driverPhone ? <CallLink phone={driverPhone} text={t.driver} /> : null}
      {customerPhone ? <CallLink phone={customerPhone} text={t.customer} /> : null}
    </div>
  );
}

/** A new browsing context, so the shell hands the number to the dialler instead of leaving the page. */
function CallLink({ phone, text }: { phone: string; text: string }) {
  return (
    <a className="call-action" href={`tel:${phone}`} target="_blank" rel="noreferrer">
      <Phone size={16} /> {text}
    </a>
  );
}

export function OrderTimeline({ order }: { order: Order }) {
  const { t, language } = useDesktopI18n();
  const entries = timelineEntries(order);
  return (
    <>
      <h3>{t.timeline}</h3>
      <div className="timeline step-timeline">
        {entries.map((entry, index) => (
          <div className="timeline-step" key={`${index}:${entry.key}`}>
            <span className="timeline-dot" />
            <div>
              <strong>{entry.key === "createdAt" && index === 0 ? t.created : timelineLabel(entry.key, language)}</strong>
              <time dateTime={entry.value}>{formatDateTime(entry.value, language)}</time>
              {index > 0 ? (
                <small>
                  <LtrValue>{formatDuration(stepDuration(entries[index - 1]!.value, entry.value))}</LtrValue>
                </small>
              ) : null}
            </div>
          </div>
        ))}
      </div>
    </>
  );
}
