// Orders of the signed-in merchant: fee estimate, idempotent creation, lists, one order, and the
// merchant's actions on it.
import { HttpError } from "../http.mjs";
import { canonicalJson } from "../idempotency.mjs";
import { TAKEN_OVER } from "../routing.mjs";

const MAX_KEY_LENGTH = 255;

function intParam(value, { fallback, min, max, name }) {
  if (value === undefined) return fallback;
  const n = Number(value);
  if (!Number.isInteger(n) || n < min || n > max) throw new HttpError(400, `${name} must be an integer from ${min} to ${max}`);
  return n;
}

function boolParam(value, name) {
  if (value === "true") return true;
  if (value === "false") return false;
  throw new HttpError(400, `${name} must be true or false`);
}

export function orderRoutes({ route, store, idempotency }) {
  route("get", "/orders/estimate-fee", async (req) => {
    const { areaId, orderType, subAreaId } = req.query;
    if (typeof areaId !== "string" || !areaId) throw new HttpError(400, "areaId requis");
    return { body: store.estimate(req.merchantId, { areaId, orderType, subAreaId }) };
  });

  route(
    "post",
    "/orders",
    async (req, ctx) => {
      const key = req.get("Idempotency-Key");
      if (!key || key.length > MAX_KEY_LENGTH) throw new HttpError(400, "En-tête Idempotency-Key requis");
      let takenOver = false;
      const reply = await idempotency.run(`${req.merchantId}:${key}`, canonicalJson(req.body ?? null), async () => {
        const draft = store.validateNewOrder(req.merchantId, req.body);
        if (await ctx.beforeStore()) {
          takenOver = true;
          return null; // nothing stored: the key is free for the retry
        }
        return { status: 201, body: store.createOrder(draft, key) };
      });
      if (takenOver) return TAKEN_OVER;
      return { status: reply.status, body: reply.body, headers: { "Idempotent-Replayed": String(reply.replayed) } };
    },
    { storesInside: true },
  );

  route("get", "/orders/merchant", async (req) => {
    const active = req.query.active === undefined ? true : boolParam(req.query.active, "active");
    const page = intParam(req.query.page, { fallback: 1, min: 1, max: 10_000, name: "page" });
    const limit = intParam(req.query.limit, { fallback: 20, min: 1, max: 100, name: "limit" });
    return { body: store.listOrders(req.merchantId, { active, page, limit }) };
  });

  route("get", "/orders/:orderId", async (req) => ({ body: store.getOrder(req.merchantId, req.params.orderId) }));

  route("post", "/orders/:orderId/cancel", async (req) => ({ body: store.cancel(req.merchantId, req.params.orderId) }));

  route("post", "/orders/:orderId/ready-for-pickup", async (req) => ({
    body: store.markReady(req.merchantId, req.params.orderId),
  }));

  route("post", "/orders/:orderId/merchant-response", async (req) => ({
    body: store.respond(req.merchantId, req.params.orderId, req.body?.accepted),
  }));
}
