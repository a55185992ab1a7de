// Test controls for creating deliveries: what the new-delivery form is offered (preparation
// options, whether an area's estimate speaks of drivers) and which orders POST /api/orders stored
// under which idempotency keys.
import express from "express";
import { HttpError } from "./http.mjs";

const DRIVER_STATES = [true, false, null];

export function orderingControls(backend) {
  const { store } = backend;
  const router = express.Router();
  const merchantOf = (ref) => store.resolveMerchant(String(ref ?? "merchant-yasmine"))._id;

  // Any JSON value: the pages must cope with a profile whose options are not a list.
  router.post("/merchants/:merchant/preparation-options", (req, res) => {
    if (!req.body || !("preparationTimeOptionsMinutes" in req.body)) {
      throw new HttpError(400, "preparationTimeOptionsMinutes required");
    }
    const merchant = store.merchants.get(merchantOf(req.params.merchant));
    merchant.preparationTimeOptionsMinutes = structuredClone(req.body.preparationTimeOptionsMinutes);
    res.json(store.profile(merchant._id));
  });

  router.post("/areas/:areaId/drivers", (req, res) => {
    const area = store.areas.find((a) => a._id === req.params.areaId);
    if (!area) throw new HttpError(404, "no such area");
    const state = req.body?.driversAvailable;
    if (!DRIVER_STATES.includes(state)) throw new HttpError(400, "driversAvailable must be true, false or null (not said)");
    area.driversAvailable = state;
    res.json({ _id: area._id, driversAvailable: state });
  });

  // Oldest first: the orders POST /api/orders created, each with the key it was stored under.
  router.get("/created-orders", (req, res) => {
    const merchantId = merchantOf(req.query.merchant);
    const created = store
      .ordersOf(merchantId)
      .filter((o) => o.idempotencyKey)
      .reverse()
      .map((o) => ({ ...store.present(o), idempotencyKey: o.idempotencyKey }));
    res.json({ data: created });
  });

  return router;
}
