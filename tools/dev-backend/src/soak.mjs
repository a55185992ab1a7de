// A load for long runs: active orders for one merchant, then a steady stream of status and driver
// changes spread over a given time. Every change goes through the store, so the merchant's room
// receives exactly what a real back end would send, and the log tells what was sent when.
const CYCLE = ["dispatching", "offered", "accepted", "ready_for_pickup", "driver_arrived_pickup"];
const DRIVER_EVERY = 3; // one event in three is a driver change

export class Soak {
  #timer = null;

  constructor(store) {
    this.store = store;
    this.clear();
  }

  clear() {
    this.stop();
    this.orderIds = [];
    this.log = [];
    this.planned = 0;
  }

  /** Stores `orders` active orders for the merchant and starts `events` changes over `durationMs`. */
  start({ merchantId, orders = 50, events = 5000, durationMs = 600_000 }) {
    for (const [name, value, max] of [["orders", orders, 1000], ["events", events, 1_000_000], ["durationMs", durationMs, 86_400_000]]) {
      if (!Number.isInteger(value) || value < 1 || value > max) throw new RangeError(`${name} must be an integer from 1 to ${max}`);
    }
    this.clear();
    this.orderIds = Array.from({ length: orders }, (_, i) =>
      this.store.insertOrder(merchantId, { status: CYCLE[i % CYCLE.length], driver: i % 2 ? "driver-karim" : undefined })._id,
    );
    this.planned = events;
    const interval = durationMs / events;
    const startedAt = Date.now();
    const tick = () => {
      const due = Math.min(events, Math.floor((Date.now() - startedAt) / interval) + 1);
      while (this.log.length < due) this.#send(this.log.length);
      if (this.log.length >= events) this.stop();
    };
    this.#timer = setInterval(tick, Math.max(1, Math.min(interval, 50)));
    this.#timer.unref();
    tick();
  }

  #send(index) {
    const order = this.store.orders.get(this.orderIds[index % this.orderIds.length]);
    if (!order) return this.log.push({ at: Date.now(), kind: "missing" });
    if (index % DRIVER_EVERY === DRIVER_EVERY - 1) {
      const drivers = [...this.store.drivers.keys()];
      const next = drivers[(drivers.indexOf(order.driver) + 1) % drivers.length];
      this.store.assignDriver(order, next);
      const driver = this.store.drivers.get(next);
      return this.log.push({ at: Date.now(), kind: "driver", reference: order.reference, driverName: driver.name });
    }
    const status = CYCLE[(CYCLE.indexOf(order.status) + 1) % CYCLE.length];
    this.store.setStatus(order, status);
    this.log.push({ at: Date.now(), kind: "status", reference: order.reference, status });
  }

  stop() {
    clearInterval(this.#timer);
    this.#timer = null;
  }

  get running() {
    return this.#timer !== null;
  }

  state() {
    return { running: this.running, orders: this.orderIds.length, planned: this.planned, sent: this.log.length };
  }
}

/** The soak's test controls: POST /soak/start, POST /soak/stop, GET /soak (state), GET /soak/log. */
export function soakRoutes(router, { soak, merchantOf }) {
  router.post("/soak/start", (req, res) => {
    const { merchant, orders, events, durationMs } = req.body ?? {};
    try {
      soak.start({ merchantId: merchantOf(merchant), orders, events, durationMs });
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
      return res.status(400).json({ error: { message: error.message } });
    }
    res.status(201).json(soak.state());
  });
  router.post("/soak/stop", (req, res) => {
    soak.stop();
    res.json(soak.state());
  });
  router.get("/soak", (req, res) => res.json(soak.state()));
  router.get("/soak/log", (req, res) => res.json({ data: soak.log }));
}
