// Scripted faults per route: a status reply, a delay, a dropped connection, or the route's own reply
// reshaped, applied before the route changes anything ("before") or after it has stored its
// result ("after").
import { sendError, sleep } from "./http.mjs";
import { checkReshape, reshapeBody } from "./reshape.mjs";

const PHASES = ["before", "after"];

function patternMatches(pattern, path) {
  const want = pattern.split("/");
  const got = path.split("/");
  return want.length === got.length && want.every((seg, i) => seg === "*" || seg.startsWith(":") || seg === got[i]);
}

export class Faults {
  #list = [];
  #nextId = 1;

  /** Validates and adds a fault; returns it. Throws a message for a malformed script. */
  add(script) {
    const { method = "*", path, status, message, body, html, delay = 0, drop = false, phase = "before", reshape } = script ?? {};
    if (typeof path !== "string" || !path.startsWith("/")) throw new Error("fault needs a path starting with /");
    if (!PHASES.includes(phase)) throw new Error(`phase must be one of ${PHASES.join(", ")}`);
    if (status !== undefined && !(Number.isInteger(status) && status >= 100 && status <= 599)) {
      throw new Error("status must be an HTTP status code");
    }
    if (!(Number.isFinite(delay) && delay >= 0)) throw new Error("delay must be a number of milliseconds");
    if (html !== undefined && (typeof html !== "string" || body !== undefined)) throw new Error("html must be a text, without body");
    if (reshape !== undefined) {
      checkReshape(reshape);
      if (phase !== "after") throw new Error("reshape acts on the route's reply: phase must be after");
      if (status !== undefined || drop || body !== undefined || html !== undefined) {
        throw new Error("reshape keeps the route's reply: no status, body, html or drop");
      }
    }
    if (status === undefined && !drop && !delay && reshape === undefined) {
      throw new Error("fault needs a status, a delay, drop or reshape");
    }
    const times = script.always ? Infinity : (script.times ?? 1);
    if (!(times === Infinity || (Number.isInteger(times) && times > 0))) throw new Error("times must be a positive integer");
    const fault = {
      id: this.#nextId++,
      method: String(method).toUpperCase(),
      path,
      status,
      message: message ?? "Injected fault",
      body,
      html,
      delay,
      drop: Boolean(drop),
      phase,
      reshape,
      remaining: times,
      hits: 0,
    };
    this.#list.push(fault);
    return fault;
  }

  /** Takes (consumes one use of) the first fault that matches this request, if any. */
  take(method, path) {
    const fault = this.#list.find(
      (f) => f.remaining > 0 && (f.method === "*" || f.method === method) && patternMatches(f.path, path),
    );
    if (!fault) return null;
    fault.remaining -= 1;
    fault.hits += 1;
    return fault;
  }

  list() {
    return this.#list.map((f) => ({ ...f, remaining: f.remaining === Infinity ? "always" : f.remaining }));
  }

  clear() {
    this.#list = [];
  }
}

/**
 * Applies a fault of the given phase. Returns true when the reply has been taken over (a status
 * was sent or the connection dropped), false when the route should go on (no fault, or a delay).
 */
export async function applyFault(fault, phase, req, res) {
  if (!fault || fault.phase !== phase) return false;
  if (fault.delay) await sleep(fault.delay);
  if (fault.drop) {
    req.socket.destroy();
    return true;
  }
  if (fault.status === undefined) return false;
  // A proxy's page in place of the reply, as a gateway in front of the back end sends one.
  if (fault.html !== undefined) res.status(fault.status).type("html").send(fault.html);
  else if (fault.body === undefined) sendError(res, fault.status, fault.message);
  else if (fault.body === null) res.status(fault.status).end();
  else res.status(fault.status).json(fault.body);
  return true;
}

/** The body a route sends: its own, or reshaped by the request's fault. */
export function replyBody(fault, body) {
  return fault?.reshape ? reshapeBody(body, fault.reshape) : body;
}
