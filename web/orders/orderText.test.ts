import { describe, expect, it } from "vitest";
import { makeOrder } from "../test/orders";
import {
  dropoffName,
  formatDistance,
  formatDuration,
  formatMinutes,
  formatMoney,
  orderCardTitle,
  orderPlaceName,
  pickupName,
  stepDuration,
  timelineEntries,
} from "./orderText";

const withSubArea = makeOrder({
  dropoffArea: { name: { fr: "Route de Tunis", ar: "طريق تونس" } },
  dropoffSubArea: { name: { fr: "Km 7", ar: "كلم 7" } },
});

describe("place names", () => {
  it.each([
    ["outbound with a sub-area", withSubArea, "fr", "Route de Tunis, Km 7", "Km 7"],
    ["outbound with a sub-area, Arabic", withSubArea, "ar", "طريق تونس, كلم 7", "كلم 7"],
    ["outbound without a sub-area", makeOrder(), "fr", "Centre-ville", "Centre-ville"],
    ["c2c counts as outbound", makeOrder({ orderType: "c2c" }), "fr", "Centre-ville", "Centre-ville"],
    [
      "inbound: the pickup, its label where the language has no name",
      makeOrder({ orderType: "inbound", pickupLocation: { name: { fr: "Médina", ar: "" }, label: "Médina, Centre-ville" } }),
      "ar",
      "Médina, Centre-ville",
      "Médina, Centre-ville",
    ],
    [
      "no names at all: the reference",
      makeOrder({ reference: "DRV-9", dropoffArea: { name: { fr: "", ar: "" } } }),
      "fr",
      "DRV-9",
      "",
    ],
  ] as const)("%s", (_case, order, language, title, place) => {
    expect(orderCardTitle(order, language)).toBe(title);
    expect(orderPlaceName(order, language)).toBe(place);
  });

  it("an order missing its places gives empty names instead of failing", () => {
    const bare = { ...makeOrder(), pickupLocation: undefined, dropoffArea: undefined } as never;
    expect(pickupName(bare, "fr")).toBe("");
    expect(dropoffName(bare, "fr")).toBe("");
    expect(orderCardTitle(bare, "fr")).toBe((bare as { reference: string }).reference);
  });
});

describe("numbers", () => {
  it.each([
    [formatMinutes(0, "Inconnu"), "0 min"],
    [formatMinutes(null, "Inconnu"), "Inconnu"],
    [formatMinutes(undefined, "Inconnu"), "Inconnu"],
    [formatMoney(7), "7 TND"],
    [formatMoney(7.5), "7.5 TND"],
    [formatMoney("7"), "- TND"],
    [formatDistance(4.2), "~4.2 km"],
    [formatDistance(0), "-"],
    [formatDistance(undefined), "-"],
  ])("%s", (shown, expected) => expect(shown).toBe(expected));
});

describe("durations", () => {
  it.each([
    [0, "0s"],
    [59_999, "59s"],
    [60_000, "1m 0s"],
    [150_000, "2m 30s"],
    [2_255_000, "37m 35s"],
    [4_505_000, "75m 5s"],
    [-5_000, "0s"],
    [Number.NaN, "0s"],
  ])("%d ms reads %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("timeline", () => {
  it("starts with the creation and keeps the record's order, leaving out steps without a time", () => {
    const order = makeOrder({
      createdAt: "2026-03-01T10:00:00.000Z",
      timestamps: {
        acceptedAt: "2026-03-01T10:02:30.000Z",
        offeredAt: "",
        deliveredAt: "2026-03-01T10:40:05.000Z",
        pickedUpAt: "2026-03-01T10:30:00.000Z",
      },
    });
    const entries = timelineEntries(order);
    expect(entries.map((entry) => entry.key)).toEqual(["createdAt", "acceptedAt", "deliveredAt", "pickedUpAt"]);
    const spans = entries.slice(1).map((entry, i) => formatDuration(stepDuration(entries[i]!.value, entry.value)));
    expect(spans).toEqual(["2m 30s", "37m 35s", "0s"]);
  });

  it("an order without timestamps has one step", () => {
    expect(timelineEntries(makeOrder({ timestamps: undefined }))).toHaveLength(1);
  });
});
