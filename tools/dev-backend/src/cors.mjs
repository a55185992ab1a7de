// CORS for an allow-list of page origins. The shell's pages come from drovika://app, the browser
// build from the page server, the development pages from the Vite dev server.
import { sendError } from "./http.mjs";

const ALLOWED_METHODS = "GET, POST, DELETE, OPTIONS";
const FIXED_HEADERS = ["authorization", "content-type", "idempotency-key"];
const MAX_AGE_SECONDS = "600";

export function isAllowedHeader(name) {
  const lower = name.trim().toLowerCase();
  return FIXED_HEADERS.includes(lower) || /^x-drovika-[a-z0-9-]+$/.test(lower);
}

export function defaultOrigins(pagePort) {
  return ["drovika://app", `http://127.0.0.1:${pagePort}`, "http://localhost:5174"];
}

/**
 * Answers preflights and marks replies for allowed origins. Requests from any other origin are
 * refused outright (a browser would hide the reply, but the request would still have acted).
 * Requests without an Origin header (tools, tests) pass.
 */
export function corsFor(allowedOrigins) {
  const allowed = new Set(allowedOrigins);
  return (req, res, next) => {
    const origin = req.headers.origin;
    if (origin === undefined) return next();
    if (!allowed.has(origin)) return sendError(res, 403, `Origin not allowed: ${origin}`);

    res.setHeader("Access-Control-Allow-Origin", origin);
    res.setHeader("Access-Control-Expose-Headers", "x-request-id");
    res.append("Vary", "Origin");
    if (req.method !== "OPTIONS" || !req.headers["access-control-request-method"]) return next();

    const method = req.headers["access-control-request-method"].toUpperCase();
    const requested = (req.headers["access-control-request-headers"] || "")
      .split(",")
      .map((h) => h.trim())
      .filter(Boolean);
    if (!ALLOWED_METHODS.split(", ").includes(method)) {
      return sendError(res, 403, `Method not allowed: ${method}`);
    }
    const refused = requested.filter((h) => !isAllowedHeader(h));
    if (refused.length) return sendError(res, 403, `Headers not allowed: ${refused.join(", ")}`);

    res.setHeader("Access-Control-Allow-Methods", ALLOWED_METHODS);
    // Echo what was asked (all checked above): a wildcard would not cover the X-Drovika-* family
    // together with Authorization.
    res.setHeader(
      "Access-Control-Allow-Headers",
      [...new Set([...FIXED_HEADERS, ...requested.map((h) => h.toLowerCase())])].join(", "),
    );
    res.setHeader("Access-Control-Max-Age", MAX_AGE_SECONDS);
    res.status(204).end();
  };
}
