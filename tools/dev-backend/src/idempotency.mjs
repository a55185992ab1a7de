// Idempotency keys of order creation, per merchant. A key remembers the body it was first used
// with and, once the order is stored, the reply: the same key and body get that reply again, the
// same key with another body is refused, and a request whose key is still being worked on waits
// for the first one's outcome.
import { HttpError } from "./http.mjs";

/** JSON text with object keys sorted, so member order does not make two bodies differ. */
export function canonicalJson(value) {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(",")}]`;
  if (value && typeof value === "object") {
    return `{${Object.keys(value)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${canonicalJson(value[k])}`)
      .join(",")}}`;
  }
  return JSON.stringify(value) ?? "null";
}

export class IdempotencyKeys {
  #entries = new Map(); // scope -> { fingerprint, result, settled }

  /**
   * Runs `work` once per scope and fingerprint. `work` resolves with the stored reply
   * ({status, body}) or with null when nothing was stored (the key is then free again); a
   * failure of `work` also frees the key. Resolves with { ...reply, replayed }.
   */
  async run(scope, fingerprint, work) {
    for (;;) {
      const entry = this.#entries.get(scope);
      if (!entry) break;
      if (entry.fingerprint !== fingerprint) {
        throw new HttpError(422, "Idempotency-Key déjà utilisée pour une autre commande");
      }
      if (entry.result) return { ...entry.result, replayed: true };
      await entry.settled;
    }

    let settle;
    const entry = { fingerprint, result: null, settled: new Promise((resolve) => (settle = resolve)) };
    this.#entries.set(scope, entry);
    try {
      const result = await work();
      if (result) entry.result = result;
      else this.#entries.delete(scope);
      return result && { ...result, replayed: false };
    } catch (error) {
      this.#entries.delete(scope);
      throw error;
    } finally {
      settle();
    }
  }

  /** The keys whose order is stored, with its reply. */
  kept() {
    return [...this.#entries]
      .filter(([, entry]) => entry.result)
      .map(([scope, { fingerprint, result }]) => ({ scope, fingerprint, result }));
  }

  /** Takes kept keys back; `fits(reply)` says whether the reply's order is still there. */
  restore(entries, fits) {
    for (const e of Array.isArray(entries) ? entries : []) {
      const usable =
        e &&
        typeof e.scope === "string" &&
        typeof e.fingerprint === "string" &&
        Number.isInteger(e.result?.status) &&
        e.result.body &&
        typeof e.result.body === "object" &&
        fits(e.result);
      if (usable) {
        this.#entries.set(e.scope, { fingerprint: e.fingerprint, result: { status: e.result.status, body: e.result.body }, settled: Promise.resolve() });
      }
    }
  }

  clear() {
    this.#entries.clear();
  }
}
