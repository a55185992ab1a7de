// Bearer tokens of one environment. A token is valid until it is revoked (sign-out) or expired
// by a test.
import { randomBytes } from "node:crypto";
import { EventEmitter } from "node:events";

export class Sessions extends EventEmitter {
  #tokens = new Map(); // token -> { merchantId, state: "valid" | "expired" | "revoked" }

  issue(merchantId) {
    const token = randomBytes(24).toString("base64url");
    this.#tokens.set(token, { merchantId, state: "valid", issuedAt: new Date().toISOString() });
    return token;
  }

  /** The merchant id of a valid token, else null. */
  merchantFor(token) {
    const entry = typeof token === "string" ? this.#tokens.get(token) : undefined;
    return entry?.state === "valid" ? entry.merchantId : null;
  }

  revoke(token) {
    this.#end(token, "revoked");
  }

  /** Expires one token, or every valid token of a merchant; returns the tokens expired. */
  expire({ token, merchantId }) {
    const hit = [...this.#tokens]
      .filter(([t, e]) => e.state === "valid" && (t === token || (merchantId && e.merchantId === merchantId)))
      .map(([t]) => t);
    for (const t of hit) this.#end(t, "expired");
    return hit;
  }

  #end(token, state) {
    const entry = this.#tokens.get(token);
    if (!entry || entry.state !== "valid") return;
    entry.state = state;
    this.emit("ended", token);
  }

  list() {
    return [...this.#tokens].map(([token, e]) => ({ token, ...e }));
  }

  /** Takes kept tokens back: those of a known merchant, in a known state. */
  restore(entries, isMerchant) {
    for (const e of Array.isArray(entries) ? entries : []) {
      const fits =
        e &&
        typeof e.token === "string" &&
        /^[A-Za-z0-9_-]{1,200}$/.test(e.token) &&
        isMerchant(e.merchantId) &&
        ["valid", "expired", "revoked"].includes(e.state);
      if (fits) this.#tokens.set(e.token, { merchantId: e.merchantId, state: e.state, issuedAt: String(e.issuedAt ?? "") });
    }
    return this.#tokens.size;
  }

  clear() {
    for (const token of this.#tokens.keys()) this.#end(token, "revoked");
    this.#tokens.clear();
  }
}
