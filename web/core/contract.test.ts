import { describe, expect, it } from "vitest";
import {
  canMarkReady,
  driverRecord,
  hasDriver,
  isCancellable,
  isCompletedDelivery,
  isPublicOrder,
  ORDER_STATUSES,
  publicOrderTotal,
  type Order,
} from "./contract";

const driver = { name: "Sami", phone: "22123456" };

describe("status groups", () => {
  // status, orderType, source, driverId -> public, markReady, cancellable, completed
  const rows: Array<[string, string, string, Order["driverId"], boolean, boolean, boolean, boolean]> = [
    ["pending_merchant_acceptance", "outbound", "public_page", undefined, true, false, true, false],
    ["pending_merchant_acceptance", "outbound", "merchant_app", undefined, false, false, true, false],
    ["dispatching", "outbound", "public_page", undefined, false, false, true, false],
    ["offered", "outbound", "merchant_app", "d1", false, false, true, false],
    ["accepted", "outbound", "merchant_app", "d1", false, true, true, false],
    ["accepted", "outbound", "merchant_app", driver, false, true, true, false],
    ["accepted", "outbound", "merchant_app", "", false, false, true, false],
    ["accepted", "outbound", "merchant_app", null, false, false, true, false],
    ["accepted", "outbound", "merchant_app", undefined, false, false, true, false],
    ["accepted", "inbound", "merchant_app", "d1", false, false, true, false],
    ["accepted", "c2c", "merchant_app", "d1", false, false, true, false],
    ["ready_for_pickup", "outbound", "merchant_app", "d1", false, false, true, false],
    ["driver_arrived_pickup", "outbound", "merchant_app", "d1", false, false, true, false],
    ["picked_up", "outbound", "merchant_app", "d1", false, false, false, false],
    ["delivered", "outbound", "merchant_app", "d1", false, false, false, true],
    ["cancelled", "inbound", "public_page", undefined, false, false, false, false],
    ["returned", "outbound", "merchant_app", "d1", false, false, false, false],
    ["failed", "outbound", "merchant_app", "d1", false, false, false, false],
    ["on_hold", "outbound", "public_page", "d1", false, false, true, false],
    ["Delivered", "outbound", "merchant_app", "d1", false, false, true, false],
  ];

  it.each(rows)("%s %s from %s with driver %j", (status, orderType, source, driverId, pub, ready, cancellable, completed) => {
    const order = { status, orderType, source, driverId } as unknown as Order;
    expect(isPublicOrder(order)).toBe(pub);
    expect(canMarkReady(order)).toBe(ready);
    expect(isCancellable(order)).toBe(cancellable);
    expect(isCompletedDelivery(order)).toBe(completed);
  });

  it("lists the statuses in lifecycle order", () => {
    expect(ORDER_STATUSES).toEqual([
      "pending_merchant_acceptance", "dispatching", "offered", "accepted", "ready_for_pickup",
      "driver_arrived_pickup", "picked_up", "delivered", "cancelled", "returned", "failed",
    ]);
  });
});

describe("driver", () => {
  it.each([
    ["an id text", "d1", true, null],
    ["a record", driver, true, driver],
    ["empty", "", false, null],
    ["null", null, false, null],
    ["absent", undefined, false, null],
  ])("%s", (_name, driverId, set, record) => {
    const order = { driverId } as Pick<Order, "driverId">;
    expect(hasDriver(order)).toBe(set);
    expect(driverRecord(order)).toEqual(record);
  });
});

describe("public order total", () => {
  it.each([
    ["subtotal", { publicOrderSubtotal: 12.5, deliveryFee: 7 }, 19.5],
    ["subtotal 0 ignores the items", { publicOrderSubtotal: 0, items: [{ price: 10, quantity: 3 }], deliveryFee: 7 }, 7],
    ["items summed", { items: [{ price: 4.5, quantity: 2 }, { price: 3, quantity: 1 }], deliveryFee: 6 }, 18],
    ["empty items", { items: [], deliveryFee: 6 }, 6],
    ["neither", { deliveryFee: 5 }, 5],
    ["no fee", { publicOrderSubtotal: 10 }, 10],
    ["unusable numbers count as 0", { items: [{ price: Number.NaN, quantity: 2 }, { price: 2, quantity: 3 }], deliveryFee: Infinity }, 6],
    ["malformed items", { items: [null, { price: "3", quantity: 1 }, { price: 2, quantity: 2 }], deliveryFee: 1 }, 5],
  ])("%s", (_name, order, total) => {
    expect(publicOrderTotal(order as unknown as Order)).toBe(total);
  });
});
