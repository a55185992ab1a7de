// How one order reads on screen: place names, numbers with their units and the timeline's steps.
import { OrderType, type LocalizedName, type Order } from "../core/contract";
import { localizedName, type Language } from "../core/i18n";

type Named = { name?: Partial<LocalizedName> } | null | undefined;

function nameOf(place: Named, language: Language): string {
  return localizedName(place?.name, language);
}

/** The pickup location's name in the language, else its label. */
export function pickupName(order: Pick<Order, "pickupLocation">, language: Language): string {
  const label = order.pickupLocation?.label;
  return nameOf(order.pickupLocation, language) || (typeof label === "string" ? label : "");
}

/** Area and sub-area names in the language, joined by ", ", the empty ones left out. */
export function dropoffName(order: Pick<Order, "dropoffArea" | "dropoffSubArea">, language: Language): string {
  return [nameOf(order.dropoffArea, language), nameOf(order.dropoffSubArea, language)].filter(Boolean).join(", ");
}

export function isInbound(order: Pick<Order, "orderType">): boolean {
  return order.orderType === OrderType.INBOUND;
}

/** The card's place line: the pickup for an inbound order, else the sub-area or the area. */
export function orderPlaceName(order: Order, language: Language): string {
  if (isInbound(order)) return pickupName(order, language);
  return nameOf(order.dropoffSubArea, language) || nameOf(order.dropoffArea, language);
}

export function orderCardTitle(order: Order, language: Language): string {
  if (isInbound(order)) return orderPlaceName(order, language);
  return dropoffName(order, language) || order.reference;
}

/** A number in its shortest decimal form (7, 7.5); "-" when the back end sent no number. */
export function formatNumber(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) ? String(value) : "-";
}

export function formatMoney(value: unknown): string {
  return `${formatNumber(value)} TND`;
}

export function formatMinutes(value: number | null | undefined, unknown: string): string {
  return typeof value === "number" && Number.isFinite(value) ? `${value} min` : unknown;
}

/** "~4.2 km", or "-" when the distance is missing or 0. */
export function formatDistance(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) && value !== 0 ? `~${value} km` : "-";
}

/** Whole minutes and seconds, no hour unit; negative or unusable spans count as 0s. */
export function formatDuration(milliseconds: number): string {
  const seconds = Number.isFinite(milliseconds) ? Math.max(0, Math.floor(milliseconds / 1000)) : 0;
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return minutes > 0 ? `${minutes}m ${rest}s` : `${rest}s`;
}

export interface TimelineEntry {
  /** "createdAt" or the timestamp's key. */
  key: string;
  value: string;
}

/** Creation first, then every stamped step in the record's own order, never sorted. */
export function timelineEntries(order: Pick<Order, "createdAt" | "timestamps">): TimelineEntry[] {
  const entries: TimelineEntry[] = [{ key: "createdAt", value: order.createdAt }];
  const stamps = order.timestamps;
  if (typeof stamps === "object" && stamps !== null) {
    for (const [key, value] of Object.entries(stamps)) entries.push({ key, value: value as string });
  }
  return entries.filter((entry) => typeof entry.value === "string" && entry.value !== "");
}

/** Milliseconds between two stamps; unreadable times give NaN (shown as 0s). */
export function stepDuration(previous: string, current: string): number {
  return Date.parse(current) - Date.parse(previous);
}
