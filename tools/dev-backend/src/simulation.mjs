// Moves orders along their lifecycle so that the live views have something to show. One step
// advances the order that has waited longest; every few steps a customer places a public order.
import { newTrackingToken } from "./seed.mjs";

const NEXT = {
  dispatching: "offered",
  offered: "accepted",
  ready_for_pickup: "driver_arrived_pickup",
  driver_arrived_pickup: "picked_up",
  picked_up: "delivered",
};
const MAX_WAITING_PUBLIC = 2;
const CUSTOMERS = [
  { name: "Salma", phone: "25111333" },
  { name: "Walid", phone: "29444555" },
  { name: "Rim", phone: "53777999" },
];

/** The status an order moves to next, or null while it waits for someone else. */
function nextStatus(order) {
  // An outbound order that a driver accepted waits for the merchant to mark it ready.
  if (order.status === "accepted") return order.orderType === "outbound" ? null : "driver_arrived_pickup";
  return NEXT[order.status] ?? null;
}

export class Simulation {
  #timer = null;
  #steps = 0;
  #touched = new Map(); // order id -> step of its last move

  constructor(store, { intervalMs = 10_000, publicOrderEvery = 6, merchantId = "merchant-yasmine" } = {}) {
    this.store = store;
    this.intervalMs = intervalMs;
    this.publicOrderEvery = publicOrderEvery;
    this.merchantId = merchantId;
  }

  start() {
    this.stop();
    this.#timer = setInterval(() => this.step(), this.intervalMs);
    this.#timer.unref();
  }

  stop() {
    clearInterval(this.#timer);
    this.#timer = null;
  }

  get running() {
    return this.#timer !== null;
  }

  /** One move; returns what happened, for the test controls. */
  step() {
    this.#steps += 1;
    if (this.publicOrderEvery > 0 && this.#steps % this.publicOrderEvery === 0) {
      const placed = this.#placePublicOrder();
      if (placed) return { kind: "public-order", orderId: placed._id, reference: placed.reference };
    }
    const movable = [...this.store.orders.values()]
      .filter((o) => nextStatus(o))
      .sort((a, b) => (this.#touched.get(a._id) ?? -1) - (this.#touched.get(b._id) ?? -1) || Date.parse(a.createdAt) - Date.parse(b.createdAt));
    const order = movable[0];
    if (!order) return { kind: "idle" };
    this.#touched.set(order._id, this.#steps);
    const to = nextStatus(order);
    if (to === "accepted") this.store.assignDriver(order, this.#pickDriver(order));
    const from = order.status;
    this.store.setStatus(order, to);
    return { kind: "status", orderId: order._id, from, to };
  }

  #pickDriver(order) {
    const ids = [...this.store.drivers.keys()];
    return ids[(this.#steps + order.reference.length) % ids.length];
  }

  #placePublicOrder() {
    const waiting = this.store
      .ordersOf(this.merchantId)
      .filter((o) => o.source === "public_page" && o.status === "pending_merchant_acceptance");
    if (waiting.length >= MAX_WAITING_PUBLIC) return null;
    const area = this.store.areas[this.#steps % 3];
    const subArea = area.subAreas.find((s) => s.active);
    return this.store.insertOrder(this.merchantId, {
      source: "public_page",
      status: "pending_merchant_acceptance",
      deliveryFee: area.baseFee,
      distanceKm: area.distanceKm,
      thirdParty: CUSTOMERS[this.#steps % CUSTOMERS.length],
      dropoffArea: { _id: area._id, name: area.name },
      ...(subArea ? { dropoffSubArea: { _id: subArea._id, name: subArea.name } } : {}),
      items: [{ name: "Mlawi", price: 2.5, quantity: 2 }],
      timestamps: {},
      publicTrackingToken: newTrackingToken(),
    });
  }
}
