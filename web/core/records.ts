// Records from the back end turned into the pages' own types, once, where they enter. A member of
// the wrong type is absent; a number where a text is meant becomes its text. Nothing below this
// module re-checks types.
import type { Branding, OperatorBrand } from "./branding";
import type {
  LocalizedName,
  Order,
  OrderDriver,
  OrderItem,
  OrderSource,
  OrderStatus,
  OrderTimestamps,
  OrderType,
  PickupLocation,
  ThirdParty,
} from "./contract";
import { isFields, type Fields } from "./fields";
import type { SessionUser } from "./session";

/**
 * The longest text kept from a record that is stored (the session, the operator brand, the
 * pending order): a longer one, a whole image in a data: URL or a padded member, would crowd the
 * session out of the storage.
 */
export const MAX_KEPT_TEXT_LENGTH = 64 * 1024;

/** A text, or a finite number written as one; otherwise absent. */
export function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  return typeof value === "number" && Number.isFinite(value) ? String(value) : undefined;
}

export function numberOf(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** An id: a non-empty text. Numbers are not taken, so that no two records meet under one id. */
export function idOf(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** A text short enough to be stored, else absent. */
function kept(text: string | undefined): string | undefined {
  return text !== undefined && text.length <= MAX_KEPT_TEXT_LENGTH ? text : undefined;
}

/** How a list is read: how many records it keeps, and which records no cut may leave out. */
export interface ListReading<T> {
  /** The records kept in list order; a list without `urgent` is not read past them. */
  limit?: number;
  /** A record that must be seen: kept past the limit, and kept over its other copies. */
  urgent?: (record: T) => boolean;
}

/**
 * The readable records of a list, in its order: the first `limit` of them, then each urgent one
 * beyond. A record whose `_id` came before is that record again and counts once: the first copy
 * wins, unless a later one is urgent and it is not, in which case the first urgent copy takes its
 * place. `unreadable` counts the items read before the limit that are no record (no `_id` text).
 */
export function readRecords<T extends { _id: string }>(
  items: readonly unknown[],
  read: (item: unknown) => T | null,
  { limit = Number.POSITIVE_INFINITY, urgent }: ListReading<T> = {},
): { records: T[]; unreadable: number } {
  const records: T[] = [];
  const places = new Map<string, number>();
  let unreadable = 0;
  for (const item of items) {
    const cut = records.length >= limit;
    if (cut && !urgent) break;
    const record = read(item);
    if (record === null) {
      if (!cut) unreadable += 1;
      continue;
    }
    const place = places.get(record._id);
    if (place === undefined) {
      if (cut && !urgent?.(record)) continue;
      places.set(record._id, records.length);
      records.push(record);
    } else if (urgent?.(record) && !urgent(records[place]!)) {
      records[place] = record;
    }
  }
  return { records, unreadable };
}

function withoutAbsent<T extends object>(record: T): T {
  for (const key of Object.keys(record) as (keyof T)[]) {
    if (record[key] === undefined) delete record[key];
  }
  return record;
}

/** A single text stands for both languages. */
export function readLocalizedName(value: unknown): LocalizedName {
  const text = textOf(value);
  if (text !== undefined) return { fr: text, ar: text };
  const name = isFields(value) ? value : {};
  return { fr: textOf(name.fr) ?? "", ar: textOf(name.ar) ?? "" };
}

function readNamed(value: unknown): { name: LocalizedName } | undefined {
  return isFields(value) ? { name: readLocalizedName(value.name) } : undefined;
}

function readDriver(value: Fields): OrderDriver {
  return withoutAbsent({
    name: textOf(value.name) ?? "",
    phone: textOf(value.phone) ?? "",
    profilePictureUrl: idOf(value.profilePictureUrl),
  });
}

function readDriverId(value: unknown): string | OrderDriver | undefined {
  if (typeof value === "string") return value;
  return isFields(value) ? readDriver(value) : undefined;
}

function readThirdParty(value: unknown): ThirdParty | undefined {
  if (!isFields(value)) return undefined;
  return withoutAbsent({ name: textOf(value.name), phone: textOf(value.phone) ?? "" });
}

function readPickupLocation(value: unknown): PickupLocation {
  const place = isFields(value) ? value : {};
  return withoutAbsent({
    name: isFields(place.name) ? readLocalizedName(place.name) : undefined,
    label: textOf(place.label) ?? "",
  });
}

function readTimestamps(value: unknown): OrderTimestamps | undefined {
  if (!isFields(value)) return undefined;
  const stamps: OrderTimestamps = {};
  for (const [key, stamp] of Object.entries(value)) {
    if (typeof stamp === "string") stamps[key] = stamp;
  }
  return stamps;
}

function readItems(value: unknown): OrderItem[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.filter(isFields).map((item) => ({ price: numberOf(item.price) ?? 0, quantity: numberOf(item.quantity) ?? 0 }));
}

function readPreparation(value: unknown): number | null | undefined {
  return value === null ? null : numberOf(value);
}

/** The order as the pages read it; null without an `_id` text (it could be neither shown nor named). */
export function readOrder(value: unknown): Order | null {
  if (!isFields(value)) return null;
  const id = idOf(value._id);
  if (id === undefined) return null;
  return withoutAbsent<Order>({
    _id: id,
    reference: textOf(value.reference) ?? "",
    // Unknown wire texts stay texts: they belong to no status group but the cancellable one.
    status: (textOf(value.status) ?? "") as OrderStatus,
    orderType: (textOf(value.orderType) ?? "") as OrderType,
    source: (textOf(value.source) ?? "") as OrderSource,
    createdAt: textOf(value.createdAt) ?? "",
    deliveryFee: numberOf(value.deliveryFee),
    distanceKm: numberOf(value.distanceKm),
    estimatedPreparationMinutes: readPreparation(value.estimatedPreparationMinutes),
    driverId: readDriverId(value.driverId),
    thirdParty: readThirdParty(value.thirdParty),
    pickupLocation: readPickupLocation(value.pickupLocation),
    dropoffArea: readNamed(value.dropoffArea) ?? { name: readLocalizedName(undefined) },
    dropoffSubArea: readNamed(value.dropoffSubArea),
    timestamps: readTimestamps(value.timestamps),
    publicTrackingToken: idOf(value.publicTrackingToken),
    publicOrderSubtotal: numberOf(value.publicOrderSubtotal),
    items: readItems(value.items),
  });
}

export interface SubArea {
  _id: string;
  name: LocalizedName;
  active: boolean;
}

export interface Area {
  _id: string;
  name: LocalizedName;
  subAreas: SubArea[];
}

export interface FavoriteDriver {
  _id: string;
  name: string;
  phone: string;
}

function readSubArea(value: unknown): SubArea | null {
  if (!isFields(value)) return null;
  const id = idOf(value._id);
  return id === undefined ? null : { _id: id, name: readLocalizedName(value.name), active: value.active === true };
}

export function readArea(value: unknown): Area | null {
  if (!isFields(value)) return null;
  const id = idOf(value._id);
  if (id === undefined) return null;
  const subAreas = Array.isArray(value.subAreas) ? readRecords(value.subAreas, readSubArea).records : [];
  return { _id: id, name: readLocalizedName(value.name), subAreas };
}

export function readFavoriteDriver(value: unknown): FavoriteDriver | null {
  if (!isFields(value)) return null;
  const id = idOf(value._id);
  return id === undefined ? null : { _id: id, name: textOf(value.name) ?? "", phone: textOf(value.phone) ?? "" };
}

export interface FeeEstimate {
  fee: number;
  distanceKm?: number;
  driversAvailable?: boolean;
  /** Passed on to the order creation. */
  billingQuoteId?: string;
}

/** The estimate; null without a fee that is a finite number (there is then no estimate). */
export function readFeeEstimate(value: unknown): FeeEstimate | null {
  if (!isFields(value)) return null;
  const fee = numberOf(value.fee);
  if (fee === undefined) return null;
  return withoutAbsent({
    fee,
    distanceKm: numberOf(value.distanceKm),
    driversAvailable: typeof value.driversAvailable === "boolean" ? value.driversAvailable : undefined,
    billingQuoteId: kept(idOf(value.billingQuoteId)),
  });
}

function keptString(value: unknown): string | undefined {
  return typeof value === "string" ? kept(value) : undefined;
}

function readBranding(value: unknown): Branding | undefined {
  if (!isFields(value)) return undefined;
  return withoutAbsent({
    primaryColor: keptString(value.primaryColor),
    logoUrl: keptString(value.logoUrl),
    supportPhone: kept(textOf(value.supportPhone)),
  });
}

/** The operator as the pages keep it: its name and branding, nothing else; null without a name text. */
export function readOperator(value: unknown): OperatorBrand | null {
  if (!isFields(value)) return null;
  const name = keptString(value.name);
  if (name === undefined) return null;
  return withoutAbsent({ name, branding: readBranding(value.branding) });
}

const USER_MEMBERS: Record<string, (value: unknown) => unknown> = {
  id: (value) => kept(idOf(value)),
  name: (value) => kept(textOf(value)),
  logoUrl: (value) => (value === null ? null : keptString(value)),
  mustChangePassword: (value) => (typeof value === "boolean" ? value : undefined),
  operator: (value) => readOperator(value) ?? undefined,
};

/**
 * The members of a user record (or of a partial one, such as a profile reply) that the pages read,
 * each of the type they read it with; a member of another type, and every member they do not
 * read, is left out.
 */
export function readUserMembers(value: unknown): Partial<SessionUser> {
  if (!isFields(value)) return {};
  const members: Fields = {};
  for (const [key, read] of Object.entries(USER_MEMBERS)) {
    const member = read(value[key]);
    if (member !== undefined) members[key] = member;
  }
  return members as Partial<SessionUser>;
}
