// Two small values that windows pass to each other through local storage. Each
// write carries its time, so rewriting the same value still raises a storage event
// in the other windows.
import type { Order } from "./contract";
import { isFields } from "./fields";

export const ACTIVE_COUNT_KEY = "drovika_merchant_desktop_active_count";
export const SELECT_ORDER_KEY = "drovika_merchant_desktop_select_order";

export interface ActiveCountRecord {
  count: number;
  updatedAt: number;
}

export interface SelectedOrderRecord {
  orderId: string;
  updatedAt: number;
}

// Absent, unreadable or not an object: nothing stored.
function readRecord(key: string): Record<string, unknown> | null {
  try {
    const text = window.localStorage.getItem(key);
    if (text === null) return null;
    const value: unknown = JSON.parse(text);
    return isFields(value) ? value : null;
  } catch {
    return null;
  }
}

/** Storage failures (a full storage) reach the caller. */
export function writeActiveCount(count: number): void {
  const record: ActiveCountRecord = { count, updatedAt: Date.now() };
  window.localStorage.setItem(ACTIVE_COUNT_KEY, JSON.stringify(record));
}

/** The last count any window wrote; 0 when none is stored or it is not a finite number. */
export function readActiveCount(): number {
  const count = readRecord(ACTIVE_COUNT_KEY)?.count;
  return typeof count === "number" && Number.isFinite(count) ? count : 0;
}

export function writeSelectedOrder(order: Pick<Order, "_id">): void {
  const record: SelectedOrderRecord = { orderId: order._id, updatedAt: Date.now() };
  window.localStorage.setItem(SELECT_ORDER_KEY, JSON.stringify(record));
}

/** The order the active-orders panel is to expand; "" when none is stored. */
export function readSelectedOrderId(): string {
  const orderId = readRecord(SELECT_ORDER_KEY)?.orderId;
  return typeof orderId === "string" ? orderId : "";
}
