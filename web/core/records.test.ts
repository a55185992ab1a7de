import { describe, expect, it } from "vitest";
import { readArea, readOrder, readUserMembers } from "./records";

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
  it("leaves out what the pages read with the wrong type and keeps every other member", () => {
    expect(
      readUserMembers({
        id: 3,
        name: { first: "x" },
        logoUrl: null,
        mustChangePassword: "no",
        operator: { name: "Sahel", branding: { primaryColor: 5, supportPhone: 70000111, extra: true } },
        phone: "20000001",
      }),
    ).toEqual({ logoUrl: null, operator: { name: "Sahel", branding: { supportPhone: "70000111", extra: true } }, phone: "20000001" });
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
