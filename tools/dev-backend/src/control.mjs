// Test controls, outside /api: script faults, expire tokens, emit events, change orders, reset,
// and read what the stand-in received.
import express from "express";
import { HttpError, sendError } from "./http.mjs";
import { soakRoutes } from "./soak.mjs";
import { orderingControls } from "./ordering.mjs";

export function controlRouter(backend) {
  const { store, sessions, faults, recorder, idempotency, simulation } = backend;
  // The realtime layer is attached after the routes are built.
  const realtime = () => backend.realtime;
  const router = express.Router();
  const merchantOf = (ref) => store.resolveMerchant(String(ref ?? "merchant-yasmine"))._id;
  const filterBy = (list, query, fields) => list.filter((e) => fields.every((f) => query[f] === undefined || String(e[f]) === query[f]));

  router.get("/state", (req, res) =>
    res.json({
      environment: store.environment,
      url: store.baseUrl,
      simulation: { running: simulation.running, intervalMs: simulation.intervalMs },
      merchants: [...store.merchants.values()].map((m) => ({ _id: m._id, phone: m.phone, sockets: realtime().socketCount(m._id) })),
    }),
  );

  router.post("/reset", (req, res) => {
    backend.reset();
    res.json({ reset: true });
  });

  router.get("/faults", (req, res) => res.json({ data: faults.list() }));
  router.post("/faults", (req, res) => {
    const scripts = Array.isArray(req.body?.faults) ? req.body.faults : [req.body];
    try {
      res.status(201).json({ data: scripts.map((s) => faults.add(s)) });
    } catch (e) {
      sendError(res, 400, e.message);
    }
  });
  router.delete("/faults", (req, res) => {
    faults.clear();
    res.json({ cleared: true });
  });

  router.get("/tokens", (req, res) => res.json({ data: sessions.list() }));
  router.post("/tokens/expire", (req, res) => {
    const { token, merchant } = req.body ?? {};
    if (!token && !merchant) throw new HttpError(400, "give a token or a merchant");
    res.json({ expired: sessions.expire({ token, merchantId: merchant ? merchantOf(merchant) : undefined }) });
  });

  router.post("/emit", (req, res) => {
    const { merchant, event, payload = {} } = req.body ?? {};
    if (typeof event !== "string" || !event) throw new HttpError(400, "event required");
    const merchantId = merchantOf(merchant);
    realtime().emitTo(merchantId, event, payload);
    res.json({ merchantId, sockets: realtime().socketCount(merchantId) });
  });

  router.post("/orders", (req, res) => {
    const { merchant, ...fields } = req.body ?? {};
    res.status(201).json(store.insertOrder(merchantOf(merchant), fields));
  });
  router.post("/orders/:orderId/status", (req, res) => {
    const order = store.orders.get(req.params.orderId);
    if (!order) throw new HttpError(404, "no such order");
    if (typeof req.body?.status !== "string") throw new HttpError(400, "status required");
    res.json(store.setStatus(order, req.body.status));
  });
  router.post("/orders/:orderId/driver", (req, res) => {
    const order = store.orders.get(req.params.orderId);
    if (!order) throw new HttpError(404, "no such order");
    res.json(store.assignDriver(order, req.body?.driverId));
  });
  router.get("/orders", (req, res) => {
    const list = req.query.merchant ? store.ordersOf(merchantOf(req.query.merchant)) : [...store.orders.values()];
    res.json({ data: list.map((o) => ({ ...store.present(o), merchantId: o.merchantId })) });
  });

  router.get("/requests", (req, res) => res.json({ data: filterBy(recorder.requests, req.query, ["method", "path"]) }));
  router.delete("/requests", (req, res) => {
    recorder.requests = [];
    res.json({ cleared: true });
  });
  router.get("/handshakes", (req, res) => res.json({ data: recorder.handshakes }));
  router.get("/client-errors", (req, res) => res.json({ data: recorder.clientErrors }));

  router.post("/realtime/drop", (req, res) => res.json({ dropped: realtime().dropTransports() }));
  router.post("/realtime/disconnect", (req, res) => {
    realtime().disconnectAll();
    res.json({ disconnected: true });
  });

  router.post("/realtime/end-accepted", (req, res) => {
    const mode = req.body?.mode ?? null;
    try {
      realtime().endAcceptedConnections(mode);
    } catch (e) {
      throw new HttpError(400, e.message);
    }
    res.json({ mode });
  });

  router.post("/simulation/step", (req, res) => res.json(simulation.step()));
  router.post("/simulation/start", (req, res) => {
    if (req.body?.intervalMs !== undefined) simulation.intervalMs = Number(req.body.intervalMs);
    simulation.start();
    res.json({ running: true, intervalMs: simulation.intervalMs });
  });
  router.post("/simulation/stop", (req, res) => {
    simulation.stop();
    res.json({ running: false });
  });

  // Lets a test reuse keys without a full reset.
  router.post("/idempotency/clear", (req, res) => {
    idempotency.clear();
    res.json({ cleared: true });
  });

  soakRoutes(router, { soak: backend.soak, merchantOf });
  router.use(orderingControls(backend));

  return router;
}
