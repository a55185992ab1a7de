// How every /api route runs: take the request's scripted fault, apply its "before" part, run the
// handler, apply its "after" part, then send the handler's JSON reply (reshaped when the fault
// says so). Each run counts in
// `activity` until it has ended.
import { applyFault, replyBody } from "./faults.mjs";
import { sendError } from "./http.mjs";

/** Returned by a handler that has answered (or dropped) the request itself. */
export const TAKEN_OVER = Symbol("taken over");

export function routesOn(router, faults, activity) {
  /**
   * `handler(req, ctx)` resolves with { body, status = 200, headers }. A handler that stores
   * something passes `storesInside` and calls `await ctx.beforeStore()` just before storing; when
   * that returns true the fault has answered and the handler returns TAKEN_OVER.
   */
  return function route(method, pattern, handler, { storesInside = false } = {}) {
    const run = async (req, res) => {
      const fault = faults.take(req.method, req.baseUrl + req.path);
      const ctx = { beforeStore: () => applyFault(fault, "before", req, res) };
      if (!storesInside && (await ctx.beforeStore())) return;
      const result = await handler(req, ctx);
      if (result === TAKEN_OVER) return;
      if (await applyFault(fault, "after", req, res)) return;
      res.set(result.headers ?? {}).status(result.status ?? 200).json(replyBody(fault, result.body));
    };
    router[method](pattern, (req, res) => activity.track(run(req, res)));
  };
}

/** Requires "Authorization: Bearer <valid token>"; sets req.token and req.merchantId. */
export function requireToken(sessions) {
  return (req, res, next) => {
    const match = /^Bearer ([A-Za-z0-9_\-.~+/]+=*)$/.exec(req.headers.authorization ?? "");
    if (!match) return sendError(res, 401, "Authentification requise");
    const merchantId = sessions.merchantFor(match[1]);
    if (!merchantId) return sendError(res, 401, "Session expirée");
    req.token = match[1];
    req.merchantId = merchantId;
    next();
  };
}
