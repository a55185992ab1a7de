// Small order records for the page tests.
import type { Order } from "../core/contract";

let serial = 0;

/** An outbound order in `dispatching` to "Centre-ville"; fields given replace the defaults. */
export function makeOrder(fields: Partial<Order> = {}): Order {
  serial += 1;
  return {
    _id: `order-${serial}`,
    reference: `DRV-${1000 + serial}`,
    status: "dispatching",
    orderType: "outbound",
    source: "merchant_app",
    createdAt: "2026-03-01T10:00:00.000Z",
    deliveryFee: 7,
    distanceKm: 4.2,
    estimatedPreparationMinutes: 15,
    thirdParty: { phone: "98123456" },
    pickupLocation: { name: { fr: "Pâtisserie", ar: "مرطبات" }, label: "Avenue Habib Bourguiba" },
    dropoffArea: { name: { fr: "Centre-ville", ar: "وسط المدينة" } },
    ...fields,
  };
}

export function publicOrder(fields: Partial<Order> = {}): Order {
  return makeOrder({ source: "public_page", status: "pending_merchant_acceptance", ...fields });
}
