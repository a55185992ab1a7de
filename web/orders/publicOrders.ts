// Customers' orders from the public page that wait for the merchant's answer: which ones
// wait, how they are announced, and the urgent queue of an active-orders list.
import { byCreation, isPublicOrder, publicOrderTotal, type Order } from "../core/contract";
import { currentWindowName, isDesktopShell } from "../core/bridge";
import { fillPlaceholder, isolateLtr, localizedName, type Language } from "../core/i18n";
import type { TranslationTable } from "../core/translations";
import { raiseOrderAlert, startAlarm, stopAlarm } from "./alerts";

export { isPublicOrder };

/** The waiting public orders, oldest first; equal times keep the list's order. */
export function urgentOrders(orders: readonly Order[]): Order[] {
  return orders.filter(isPublicOrder).sort(byCreation);
}

export function urgentTitle(t: TranslationTable, count: number): string {
  return count > 1 ? fillPlaceholder(t.pendingPublicOrders, "count", count) : t.newPublicOrder;
}

/** The watcher's notification title: `newPublicOrder`, " · " and the reference. */
export function publicOrderTitle(t: TranslationTable, reference: string, language: Language): string {
  return `${t.newPublicOrder} · ${isolateLtr(reference, language)}`;
}

/** Area and sub-area names in the language, the empty ones left out. */
export function publicOrderPlace(order: Order, language: Language): string {
  return [localizedName(order.dropoffArea?.name, language), localizedName(order.dropoffSubArea?.name, language)]
    .filter(Boolean)
    .join(", ");
}

/** Rounded to cents with halves upwards, in its shortest decimal form. */
export function roundedTotal(order: Order): string {
  return String(Math.round(publicOrderTotal(order) * 100) / 100);
}

/** The summary's parts: the place ("" without a name) and the total with its currency. */
export function publicOrderSummaryParts(order: Order, language: Language): { place: string; total: string } {
  return { place: publicOrderPlace(order, language), total: `${roundedTotal(order)} TND` };
}

/** As plain text (notifications): the total isolated, so that it keeps its order in Arabic. */
export function publicOrderSummary(order: Order, language: Language): string {
  const { place, total } = publicOrderSummaryParts(order, language);
  const amount = isolateLtr(total, language);
  return place ? `${place} · ${amount}` : amount;
}

/** Only the shell's `active` window raises the queue; in a browser every list does. */
export function handlesUrgentQueue(): boolean {
  return !isDesktopShell() || currentWindowName === "active";
}

/** What a list remembers of its previous successful load, readable at once. */
export interface UrgentMemory {
  hydrated: boolean;
  previousStatuses: ReadonlyMap<string, string>;
  urgentIds: ReadonlySet<string>;
  activeUrgentId: string | null;
}

/** The parts of a list's state that the queue changes. */
export interface UrgentQueueList {
  memory: UrgentMemory;
  /** Shows the queue with this order in front, or clears it (an empty queue, null). */
  showQueue: (queue: Order[], activeId: string | null) => void;
  expand: (orderId: string) => void;
  /** Remembers the ids of this load's urgent orders, also in lists that do not handle the queue. */
  rememberUrgent: (ids: Set<string>) => void;
}

/** The order that has just started waiting; the oldest one when none is new. */
export function findNewUrgentOrder(urgent: readonly Order[], memory: UrgentMemory): Order | undefined {
  if (!memory.hydrated) return urgent[0];
  const fresh = urgent.find(
    (order) => !memory.urgentIds.has(order._id) || memory.previousStatuses.get(order._id) !== order.status,
  );
  return fresh ?? urgent[0];
}

function raiseUrgentQueue(urgent: Order[], list: UrgentQueueList, t: TranslationTable, language: Language): void {
  const { memory } = list;
  const current = urgent.find((order) => order._id === memory.activeUrgentId);
  const shown = current ?? urgent[0]!;
  list.showQueue(urgent, shown._id);
  list.expand(shown._id);
  startAlarm();
  const fresh = findNewUrgentOrder(urgent, memory);
  if (fresh && !memory.urgentIds.has(fresh._id)) {
    void raiseOrderAlert(urgentTitle(t, urgent.length), publicOrderSummary(urgent[0]!, language));
  }
}

/** After each successful load of a list: raise, keep or clear its urgent queue. */
export function processUrgentOrders(
  orders: readonly Order[],
  list: UrgentQueueList,
  t: TranslationTable,
  language: Language,
): void {
  const urgent = urgentOrders(orders);
  if (handlesUrgentQueue()) {
    if (urgent.length > 0) {
      raiseUrgentQueue(urgent, list, t, language);
    } else {
      list.showQueue([], null);
      stopAlarm();
    }
  }
  list.rememberUrgent(new Set(urgent.map((order) => order._id)));
}
