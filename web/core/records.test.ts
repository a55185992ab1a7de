import { describe, expect, it } from "vitest";
import { OPERATOR_BRAND_KEY, readOperatorBrand, resolveOperatorBrand, type OperatorBrand } from "./branding";
import { MAX_KEPT_TEXT_LENGTH, readArea, readFeeEstimate, readOrder, readUserMembers } from "./records";
import { asSession } from "./session";

const BASE = { _id: "o1", reference: "DRV-1", status: "accepted", orderType: "outbound", source: "merchant_app", createdAt: "2026-09-20T10:00:00.000Z" };

describe("readOrder", () => {
  it.each([null, "o1", [BASE], { ...BASE, _id: 7 }, { ...BASE, _id: "" }, { reference: "DRV-1" }])("%j is no order", (value) => {
    expect(readOrder(value)).toBeNull();
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["a driver id text stays an id", { driverId: "d1" }, { driverId: "d1" }],
    ["a driver of another type is no driver", { driverId: 5 }, { driverId: undefined }],
    ["a driver's number phone is its text", { driverId: { name: "Karim", phone: 22111222 } }, { driverId: { name: "Karim", phone: "22111222" } }],
    ["a third party's number phone is its text", { thirdParty: { phone: 22333444, name: {} } }, { thirdParty: { phone: "22333444" } }],
    ["a number reference is its text", { reference: 1001 }, { reference: "1001" }],
    ["an object reference is empty", { reference: { x: 1 } }, { reference: "" }],
    ["no preparation time stays null", { estimatedPreparationMinutes: null }, { estimatedPreparationMinutes: null }],
    ["a text preparation time is absent", { estimatedPreparationMinutes: "15" }, { estimatedPreparationMinutes: undefined }],
    ["a text fee is absent", { deliveryFee: "7" }, { deliveryFee: undefined }],
    ["only text stamps are kept, in their order", { timestamps: { b: "2", a: 1, c: "3" } }, { timestamps: { b: "2", c: "3" } }],
    ["a token that is not a text is no link", { publicTrackingToken: { t: 1 } }, { publicTrackingToken: undefined }],
    ["a text area name stands for both languages", { dropoffArea: { name: "Sfax" } }, { dropoffArea: { name: { fr: "Sfax", ar: "Sfax" } } }],
    ["items keep their numbers only", { items: [{ price: "3", quantity: 2 }, null] }, { items: [{ price: 0, quantity: 2 }] }],
  ])("%s", (_name, members, expected) => {
    const order = readOrder({ ...BASE, ...members }) as unknown as Record<string, unknown>;
    for (const [key, value] of Object.entries(expected)) expect(order[key]).toEqual(value);
  });
});

describe("readArea", () => {
  it("keeps sub-areas with an id; only `active: true` is active", () => {
    expect(readArea({ _id: "a1", name: { fr: "Centre", ar: 3 }, subAreas: [{ _id: "s1", name: { fr: "Médina" }, active: "yes" }, { _id: 2 }] })).toEqual({
      _id: "a1",
      name: { fr: "Centre", ar: "3" },
      subAreas: [{ _id: "s1", name: { fr: "Médina", ar: "" }, active: false }],
    });
  });
});

describe("readUserMembers", () => {
  it("keeps the members the pages read, of their types, and nothing else", () => {
    expect(
      readUserMembers({
        id: 3,
        name: { first: "x" },
        logoUrl: null,
        mustChangePassword: "no",
        operator: { name: "Sahel", _id: "op1", branding: { primaryColor: 5, supportPhone: 70000111, extra: true } },
        phone: "20000001",
      }),
    ).toEqual({ logoUrl: null, operator: { name: "Sahel", branding: { supportPhone: "70000111" } } });
    expect(readUserMembers({ operator: { branding: {} } })).toEqual({});
  });

  it("leaves out logo URLs too long to keep, the merchant's and the operator's", () => {
    const whole = `data:image/png;base64,${"A".repeat(2_700_000)}`;
    const small = "https://cdn.example/logo.png";
    expect(readUserMembers({ logoUrl: whole, operator: { name: "Sahel", branding: { logoUrl: whole } } })).toEqual({
      operator: { name: "Sahel", branding: {} },
    });
    expect(readUserMembers({ logoUrl: small, operator: { name: "Sahel", branding: { logoUrl: small } } })).toEqual({
      logoUrl: small,
      operator: { name: "Sahel", branding: { logoUrl: small } },
    });
  });
});

// What is stored of a sign-in reply: the session user and the operator brand. A member nobody
// reads never is, whatever its size, nor a read one too long to keep.
describe("the stored session and brand", () => {
  const USER = { id: "merchant-1", name: "Pâtisserie El Yasmine", logoUrl: null, mustChangePassword: false };
  const OPERATOR = { name: "Sahel Express", branding: { primaryColor: "#0E7490", logoUrl: "https://cdn.example/sahel.png", supportPhone: "+21670000111" } };
  const text = (length: number) => "x".repeat(length);

  it.each<[string, Record<string, unknown>, Record<string, unknown> | null]>([
    ["the user as sent", { ...USER, operator: OPERATOR }, { ...USER, operator: OPERATOR }],
    ["a user member nobody reads, of 10 characters", { ...USER, phone: text(10) }, USER],
    ["a user member nobody reads, of 6 M characters", { ...USER, notes: text(6_000_000) }, USER],
    ["an operator member nobody reads, of 2.7 M characters", { ...USER, operator: { ...OPERATOR, notes: text(2_700_000) } }, { ...USER, operator: OPERATOR }],
    ["an operator's id", { ...USER, operator: { ...OPERATOR, _id: "op-1" } }, { ...USER, operator: OPERATOR }],
    ["a branding member nobody reads", { ...USER, operator: { ...OPERATOR, branding: { ...OPERATOR.branding, banner: text(100_000) } } }, { ...USER, operator: OPERATOR }],
    ["a name at the longest kept", { ...USER, name: text(MAX_KEPT_TEXT_LENGTH) }, { ...USER, name: text(MAX_KEPT_TEXT_LENGTH) }],
    ["a name one character longer", { ...USER, name: text(MAX_KEPT_TEXT_LENGTH + 1) }, { id: USER.id, logoUrl: null, mustChangePassword: false }],
    ["an operator name too long to keep", { ...USER, operator: { name: text(2_700_000) } }, USER],
    ["a support phone too long to keep", { ...USER, operator: { ...OPERATOR, branding: { supportPhone: text(2_700_000) } } }, { ...USER, operator: { name: OPERATOR.name, branding: {} } }],
    ["a user without id", { name: USER.name }, null],
    ["a user whose id is a number", { ...USER, id: 42 }, null],
    ["a user whose id is empty", { ...USER, id: "" }, null],
    ["a user whose id is an object", { ...USER, id: { $oid: "x" } }, null],
    ["a user whose id is too long to keep", { ...USER, id: text(MAX_KEPT_TEXT_LENGTH + 1) }, null],
  ])("%s", (_name, user, expected) => {
    const session = asSession({ token: "tok-1", user });
    expect(session?.user ?? null).toEqual(expected);
    resolveOperatorBrand((user as { operator?: OperatorBrand }).operator);
    const stored = localStorage.getItem(OPERATOR_BRAND_KEY);
    expect(stored === null ? null : JSON.parse(stored)).toEqual(expected?.operator ?? null);
    localStorage.clear();
  });

  it("an operator record an earlier version stored whole is read without what the pages do not read", () => {
    localStorage.setItem(OPERATOR_BRAND_KEY, JSON.stringify({ ...OPERATOR, notes: text(1000) }));
    expect(readOperatorBrand()).toEqual(OPERATOR);
  });
});

describe("readFeeEstimate", () => {
  const ESTIMATE = { fee: 7, distanceKm: 4.2, driversAvailable: true, billingQuoteId: "quote-1" };

  it.each<[string, Record<string, unknown>, Record<string, unknown> | null]>([
    ["the estimate as sent", ESTIMATE, ESTIMATE],
    ["a quote that is an object is no quote", { ...ESTIMATE, billingQuoteId: { $ne: null } }, { fee: 7, distanceKm: 4.2, driversAvailable: true }],
    ["a quote that is a number is no quote", { ...ESTIMATE, billingQuoteId: 12345 }, { fee: 7, distanceKm: 4.2, driversAvailable: true }],
    ["an empty quote is no quote", { ...ESTIMATE, billingQuoteId: "" }, { fee: 7, distanceKm: 4.2, driversAvailable: true }],
    ["a quote of 6 M characters is no quote", { ...ESTIMATE, billingQuoteId: "q".repeat(6_000_000) }, { fee: 7, distanceKm: 4.2, driversAvailable: true }],
    ["a fee that is a text is no estimate", { ...ESTIMATE, fee: "7" }, null],
    ["a fee that is not finite is no estimate", { ...ESTIMATE, fee: Number.NaN }, null],
    ["no fee is no estimate", { distanceKm: 4.2, billingQuoteId: "quote-1" }, null],
    ["a distance that is a text is no distance", { ...ESTIMATE, distanceKm: "4" }, { fee: 7, driversAvailable: true, billingQuoteId: "quote-1" }],
    ["drivers that are not a boolean say nothing", { ...ESTIMATE, driversAvailable: "no" }, { fee: 7, distanceKm: 4.2, billingQuoteId: "quote-1" }],
    ["a member nobody reads is left out", { ...ESTIMATE, note: "x" }, ESTIMATE],
  ])("%s", (_name, value, expected) => {
    expect(readFeeEstimate(value)).toEqual(expected);
  });

  it.each([null, "7", [ESTIMATE]])("%j is no estimate", (value) => {
    expect(readFeeEstimate(value)).toBeNull();
  });
});
