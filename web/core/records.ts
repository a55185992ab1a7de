// Records from the back end turned into the pages' own types, once, where they enter. A member of
// the wrong type is absent; a number where a text is meant becomes its text. Nothing below this
// module re-checks types.
import { MAX_STORED_LOGO_URL_LENGTH, type OperatorBrand } from "./branding";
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

export type Fields = Record<string, unknown>;

export function isFields(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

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
  const subAreas = Array.isArray(value.subAreas) ? value.subAreas.map(readSubArea) : [];
  return { _id: id, name: readLocalizedName(value.name), subAreas: subAreas.filter((sub) => sub !== null) };
}

export function readFavoriteDriver(value: unknown): FavoriteDriver | null {
  if (!isFields(value)) return null;
  const id = idOf(value._id);
  return id === undefined ? null : { _id: id, name: textOf(value.name) ?? "", phone: textOf(value.phone) ?? "" };
}

/** A logo URL the pages keep: a whole image in a data: URL would crowd the session out of the storage. */
function logoUrlOf(value: unknown): string | undefined {
  return typeof value === "string" && value.length <= MAX_STORED_LOGO_URL_LENGTH ? value : undefined;
}

function readBranding(value: unknown): OperatorBrand["branding"] {
  if (!isFields(value)) return undefined;
  return withoutAbsent({
    ...value,
    primaryColor: typeof value.primaryColor === "string" ? value.primaryColor : undefined,
    logoUrl: logoUrlOf(value.logoUrl),
    supportPhone: textOf(value.supportPhone),
  });
}

/** The operator record; null without a name text. Members the pages do not read are kept. */
export function readOperator(value: unknown): OperatorBrand | null {
  if (!isFields(value) || typeof value.name !== "string") return null;
  return withoutAbsent({ ...value, name: value.name, branding: readBranding(value.branding) });
}

const USER_MEMBERS: Record<string, (value: unknown) => unknown> = {
  id: idOf,
  name: (value) => textOf(value),
  logoUrl: (value) => (value === null ? null : logoUrlOf(value)),
  mustChangePassword: (value) => (typeof value === "boolean" ? value : undefined),
  operator: (value) => readOperator(value) ?? undefined,
};

/**
 * The members of a user record (or of a partial one, such as a profile reply) that the pages can
 * render; a member they read with the wrong type is left out, the others are kept as sent.
 */
export function readUserMembers(value: unknown): Fields {
  if (!isFields(value)) return {};
  const members: Fields = {};
  for (const [key, member] of Object.entries(value)) {
    const read = Object.hasOwn(USER_MEMBERS, key) ? USER_MEMBERS[key]!(member) : member;
    if (read !== undefined) members[key] = read;
  }
  return members;
}
