// The vocabulary shared with the back end: wire texts and the order record as the
// pages read it.

export const RealtimeEvent = {
  ORDER_OFFER: "order:offer",
  ORDER_OFFER_RESPONSE: "order:offer:response",
  ORDER_STATUS_CHANGED: "order:status:changed",
  DRIVER_LOCATION_UPDATE: "driver:location:update",
  DRIVER_STATUS_UPDATE: "driver:status:update",
  DRIVER_LOCATION_ETA: "driver:location:eta",
  ORDER_OFFER_WITHDRAWN: "order:offer:withdrawn",
  ORDER_OFFER_BUSY: "order:offer:busy",
  ORDER_DRIVER_CHANGED: "order:driver:changed",
  BILLING_UPDATED: "billing:updated",
} as const;
export type RealtimeEvent = (typeof RealtimeEvent)[keyof typeof RealtimeEvent];

export const UserRole = {
  MERCHANT: "merchant",
  DRIVER: "driver",
  ADMIN: "admin",
  CUSTOMER: "customer",
} as const;
export type UserRole = (typeof UserRole)[keyof typeof UserRole];

/** In lifecycle order. */
export const OrderStatus = {
  PENDING_MERCHANT_ACCEPTANCE: "pending_merchant_acceptance",
  DISPATCHING: "dispatching",
  OFFERED: "offered",
  ACCEPTED: "accepted",
  READY_FOR_PICKUP: "ready_for_pickup",
  DRIVER_ARRIVED_PICKUP: "driver_arrived_pickup",
  PICKED_UP: "picked_up",
  DELIVERED: "delivered",
  CANCELLED: "cancelled",
  RETURNED: "returned",
  FAILED: "failed",
} as const;
export type OrderStatus = (typeof OrderStatus)[keyof typeof OrderStatus];
export const ORDER_STATUSES: readonly OrderStatus[] = Object.values(OrderStatus);

/** c2c is never created here; wherever the pages test for inbound it counts as outbound. */
export const OrderType = {
  OUTBOUND: "outbound",
  INBOUND: "inbound",
  C2C: "c2c",
} as const;
export type OrderType = (typeof OrderType)[keyof typeof OrderType];

export const OrderSource = {
  MERCHANT_APP: "merchant_app",
  OPERATOR_APP: "operator_app",
  PUBLIC_PAGE: "public_page",
  TOLMEK_APP: "tolmek_app",
} as const;
export type OrderSource = (typeof OrderSource)[keyof typeof OrderSource];

export const IDEMPOTENCY_HEADER = "Idempotency-Key";

/** How this client introduces itself, in REST headers (as text) and the realtime handshake. */
export const CLIENT_PLATFORM = "windows";
export const CLIENT_CONTRACT = 20260919;

export interface LocalizedName {
  fr: string;
  ar: string;
}

export interface OrderDriver {
  name: string;
  phone: string;
  profilePictureUrl?: string;
}

export interface ThirdParty {
  name?: string;
  phone: string;
}

export interface PickupLocation {
  name?: LocalizedName;
  label: string;
}

export interface OrderTimestamps {
  dispatchingAt?: string;
  offeredAt?: string;
  acceptedAt?: string;
  readyForPickupAt?: string;
  driverArrivedPickupAt?: string;
  pickedUpAt?: string;
  deliveredAt?: string;
  cancelledAt?: string;
  returnedAt?: string;
  failedAt?: string;
  /** The back end may add steps; they are shown under their own key. */
  [step: string]: string | undefined;
}

export interface OrderItem {
  price: number;
  quantity: number;
}

/** The order as the back end sends it; fields the pages do not read may be present. */
export interface Order {
  _id: string;
  reference: string;
  status: OrderStatus;
  orderType: OrderType;
  source: OrderSource;
  createdAt: string;
  /** Absent when the back end sent no number (shown as "-"). */
  deliveryFee?: number;
  distanceKm?: number;
  estimatedPreparationMinutes?: number | null;
  /** An id text, the populated driver, or absent/empty when no driver is assigned. */
  driverId?: string | OrderDriver | null;
  thirdParty?: ThirdParty;
  pickupLocation: PickupLocation;
  dropoffArea: { name: LocalizedName };
  dropoffSubArea?: { name: LocalizedName };
  timestamps?: OrderTimestamps;
  publicTrackingToken?: string;
  publicOrderSubtotal?: number;
  items?: OrderItem[];
}

const FINISHED_STATUSES: readonly string[] = [
  OrderStatus.PICKED_UP,
  OrderStatus.DELIVERED,
  OrderStatus.CANCELLED,
  OrderStatus.RETURNED,
  OrderStatus.FAILED,
];

/** A driver is set when `driverId` is a non-empty id or a driver record. */
export function hasDriver(order: Pick<Order, "driverId">): boolean {
  const driver = order.driverId;
  return typeof driver === "string" ? driver !== "" : typeof driver === "object" && driver !== null;
}

/** The populated driver, or null when `driverId` is only an id (or unset). */
export function driverRecord(order: Pick<Order, "driverId">): OrderDriver | null {
  const driver = order.driverId;
  return typeof driver === "object" && driver !== null ? driver : null;
}

function createdTime(order: Pick<Order, "createdAt">): number {
  const time = Date.parse(order.createdAt);
  return Number.isNaN(time) ? Number.POSITIVE_INFINITY : time;
}

/** Oldest first by `createdAt`, an unreadable time last; a stable sort keeps equal times in their order. */
export function byCreation(a: Pick<Order, "createdAt">, b: Pick<Order, "createdAt">): number {
  const difference = createdTime(a) - createdTime(b);
  return Number.isNaN(difference) ? 0 : difference;
}

/** A customer's order from the public page, waiting for the merchant. */
export function isPublicOrder(order: Pick<Order, "source" | "status">): boolean {
  return order.source === OrderSource.PUBLIC_PAGE && order.status === OrderStatus.PENDING_MERCHANT_ACCEPTANCE;
}

export function canMarkReady(order: Pick<Order, "orderType" | "status" | "driverId">): boolean {
  return order.orderType === OrderType.OUTBOUND && order.status === OrderStatus.ACCEPTED && hasDriver(order);
}

/** Any status not known to be finished may be cancelled, unknown texts included. */
export function isCancellable(order: Pick<Order, "status">): boolean {
  return !FINISHED_STATUSES.includes(order.status);
}

export function isCompletedDelivery(order: Pick<Order, "status">): boolean {
  return order.status === OrderStatus.DELIVERED;
}

function finiteOr0(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/**
 * Items' subtotal plus the delivery fee, in TND. A present subtotal wins, also
 * when it is 0; without one the items are summed. Unusable numbers count as 0.
 */
export function publicOrderTotal(
  order: Pick<Order, "publicOrderSubtotal" | "items" | "deliveryFee">,
): number {
  const subtotal =
    typeof order.publicOrderSubtotal === "number"
      ? finiteOr0(order.publicOrderSubtotal)
      : Array.isArray(order.items)
        ? order.items.reduce((sum, item) => sum + finiteOr0(item?.price) * finiteOr0(item?.quantity), 0)
        : 0;
  return subtotal + finiteOr0(order.deliveryFee);
}
