import type { Order } from "../core/contract";

/** A reply member the order views can show: at least a record with an `_id` text. */
export function isOrderRecord(value: unknown): value is Order {
  return typeof value === "object" && value !== null && typeof (value as { _id?: unknown })._id === "string";
}
