// The data of one environment and every change the routes and the simulation make to it.
// Changes to an order are announced as "status" and "driver" events for the realtime layer.
import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import { EventEmitter } from "node:events";
import { HttpError } from "./http.mjs";
import { STATUS_TIMESTAMP, newTrackingToken, seedData } from "./seed.mjs";

export const TERMINAL_STATUSES = ["delivered", "cancelled", "returned", "failed"];
const STATUSES = ["pending_merchant_acceptance", "dispatching", "offered", "accepted", "ready_for_pickup", "driver_arrived_pickup", "picked_up", ...TERMINAL_STATUSES];
const NOT_CANCELLABLE = ["picked_up", ...TERMINAL_STATUSES];
const ORDER_TYPES = ["outbound", "inbound"];
// A quote stays usable for further orders of the same choice: the form keeps its estimate.
const QUOTE_LIFETIME_MS = 12 * 60 * 60_000;
const MAX_FAVORITE_DRIVERS = 2;

const isRecord = (value) => Boolean(value) && typeof value === "object" && !Array.isArray(value);
const isText = (value) => typeof value === "string" && value.length > 0;
const hashPassword = (salt, password) => createHash("sha256").update(salt).update(String(password)).digest();
const digitsOf = (text) => String(text ?? "").replace(/\D/g, "");

export class Store extends EventEmitter {
  constructor({ baseUrl, environment }) {
    super();
    this.baseUrl = baseUrl;
    this.environment = environment;
    this.reset();
  }

  reset() {
    const seed = seedData({ baseUrl: this.baseUrl, environment: this.environment });
    this.areas = seed.areas;
    this.drivers = new Map(seed.drivers.map((d) => [d._id, d]));
    this.merchants = new Map(
      seed.merchants.map(({ password, ...m }) => {
        const salt = randomBytes(16);
        return [m._id, { ...m, salt, passwordHash: hashPassword(salt, password) }];
      }),
    );
    this.orders = new Map(seed.orders.map((o) => [o._id, o]));
    this.quotes = new Map();
    this.nextSerial = seed.nextSerial;
    this.referencePrefix = seed.referencePrefix;
  }

  // ---- merchants and sign-in

  merchant(id) {
    const merchant = this.merchants.get(id);
    if (!merchant) throw new HttpError(401, "Session expirée");
    return merchant;
  }

  /** The merchant whose phone and password match, else null. Phones compare by their digits. */
  authenticate(phone, password) {
    const digits = digitsOf(phone);
    const merchant = [...this.merchants.values()].find((m) => digits && digitsOf(m.phone) === digits);
    if (!merchant) return null;
    return timingSafeEqual(hashPassword(merchant.salt, password), merchant.passwordHash) ? merchant : null;
  }

  changePassword(merchantId, currentPassword, newPassword) {
    const merchant = this.merchant(merchantId);
    if (!timingSafeEqual(hashPassword(merchant.salt, currentPassword ?? ""), merchant.passwordHash)) {
      throw new HttpError(400, "Mot de passe actuel incorrect");
    }
    if (typeof newPassword !== "string" || newPassword.length < 6) {
      throw new HttpError(400, "Le nouveau mot de passe doit contenir au moins 6 caractères");
    }
    merchant.salt = randomBytes(16);
    merchant.passwordHash = hashPassword(merchant.salt, newPassword);
    merchant.mustChangePassword = false;
    return this.userRecord(merchant);
  }

  /** The signed-in user as the pages keep it. */
  userRecord(merchant) {
    return {
      id: merchant._id,
      _id: merchant._id,
      role: "merchant",
      name: merchant.name,
      phone: merchant.phone,
      logoUrl: merchant.logoUrl,
      mustChangePassword: merchant.mustChangePassword,
      ...(merchant.operator ? { operator: structuredClone(merchant.operator) } : {}),
    };
  }

  profile(merchantId) {
    const m = this.merchant(merchantId);
    return {
      _id: m._id,
      name: m.name,
      phone: m.phone,
      logoUrl: m.logoUrl,
      preparationTimeOptionsMinutes: structuredClone(m.preparationTimeOptionsMinutes),
      pickupLocation: m.pickupLocation,
    };
  }

  // ---- favourite drivers

  favoriteDrivers(merchantId) {
    return this.merchant(merchantId).favoriteDriverIds.map((id) => {
      const { _id, name, phone } = this.drivers.get(id);
      return { _id, name, phone };
    });
  }

  addFavoriteDriver(merchantId, phone) {
    const merchant = this.merchant(merchantId);
    const digits = digitsOf(phone);
    if (!digits) throw new HttpError(400, "Numéro de téléphone requis");
    const driver = [...this.drivers.values()].find((d) => digitsOf(d.phone) === digits);
    if (!driver) throw new HttpError(404, "Aucun chauffeur avec ce numéro");
    if (merchant.favoriteDriverIds.includes(driver._id)) throw new HttpError(409, "Ce chauffeur est déjà favori");
    if (merchant.favoriteDriverIds.length >= MAX_FAVORITE_DRIVERS) {
      throw new HttpError(422, "Maximum 2 chauffeurs favoris");
    }
    merchant.favoriteDriverIds.push(driver._id);
    return this.favoriteDrivers(merchantId);
  }

  removeFavoriteDriver(merchantId, driverId) {
    const merchant = this.merchant(merchantId);
    if (!merchant.favoriteDriverIds.includes(driverId)) throw new HttpError(404, "Chauffeur favori introuvable");
    merchant.favoriteDriverIds = merchant.favoriteDriverIds.filter((id) => id !== driverId);
    return this.favoriteDrivers(merchantId);
  }

  // ---- areas and fees

  areaList() {
    return this.areas.map(({ _id, name, subAreas }) => ({
      _id,
      name,
      subAreas: subAreas.map(({ _id: id, name: n, active }) => ({ _id: id, name: n, active })),
    }));
  }

  /** The area and (optional) sub-area of a request; a sub-area must be an active one of the area. */
  #place(areaId, subAreaId, { requireSubArea }) {
    const area = this.areas.find((a) => a._id === areaId);
    if (!area) throw new HttpError(404, "Zone introuvable");
    const active = area.subAreas.filter((s) => s.active);
    if (subAreaId === undefined || subAreaId === null || subAreaId === "") {
      if (requireSubArea && active.length) throw new HttpError(400, "Sous-zone requise pour cette zone");
      return { area, subArea: null };
    }
    const subArea = active.find((s) => s._id === subAreaId);
    if (!subArea) throw new HttpError(400, "Sous-zone invalide pour cette zone");
    return { area, subArea };
  }

  #fee(area, subArea, orderType) {
    const fee = area.baseFee + (subArea?.extraFee ?? 0) + (orderType === "inbound" ? 0.5 : 0);
    return { fee: Math.round(fee * 100) / 100, distanceKm: Math.round((area.distanceKm + (subArea?.extraKm ?? 0)) * 10) / 10 };
  }

  estimate(merchantId, { areaId, orderType, subAreaId }) {
    this.merchant(merchantId);
    if (!ORDER_TYPES.includes(orderType)) throw new HttpError(400, "Type de commande invalide");
    const { area, subArea } = this.#place(areaId, subAreaId, { requireSubArea: false });
    const { fee, distanceKm } = this.#fee(area, subArea, orderType);
    const billingQuoteId = `quote-${randomBytes(8).toString("hex")}`;
    this.quotes.set(billingQuoteId, {
      merchantId,
      areaId: area._id,
      subAreaId: subArea?._id ?? null,
      orderType,
      fee,
      expiresAt: Date.now() + QUOTE_LIFETIME_MS,
    });
    // An area's `driversAvailable` null stands for a back end that does not say.
    const drivers = area.driversAvailable === null ? {} : { driversAvailable: area.driversAvailable !== false };
    return { fee, distanceKm, ...drivers, billingQuoteId };
  }

  // ---- orders

  /** The order as the back end sends it: the driver populated, internal fields left out. */
  present(order) {
    const { merchantId, driver, driverAsId, billingQuoteId, idempotencyKey, ...shown } = order;
    const d = driver && this.drivers.get(driver);
    if (!d) return structuredClone(shown);
    // Some replies carry the driver's id only; the pages must cope with both forms.
    const driverId = driverAsId
      ? d._id
      : { _id: d._id, name: d.name, phone: d.phone, ...(d.profilePictureUrl ? { profilePictureUrl: d.profilePictureUrl } : {}) };
    return structuredClone({ ...shown, driverId });
  }

  ordersOf(merchantId) {
    return [...this.orders.values()]
      .filter((o) => o.merchantId === merchantId)
      .sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));
  }

  listOrders(merchantId, { active, page, limit }) {
    const all = this.ordersOf(merchantId).filter((o) => TERMINAL_STATUSES.includes(o.status) !== active);
    const slice = all.slice((page - 1) * limit, page * limit);
    return { data: slice.map((o) => this.present(o)), page, limit, total: all.length };
  }

  #own(merchantId, orderId) {
    const order = this.orders.get(orderId);
    // Another merchant's order is as absent as a missing one.
    if (!order || order.merchantId !== merchantId) throw new HttpError(404, "Commande introuvable");
    return order;
  }

  getOrder(merchantId, orderId) {
    return this.present(this.#own(merchantId, orderId));
  }

  /** Checks a creation body; returns what the order is made from. Throws the reply's error. */
  validateNewOrder(merchantId, body) {
    const merchant = this.merchant(merchantId);
    if (!body || typeof body !== "object" || Array.isArray(body)) throw new HttpError(400, "Corps de requête invalide");
    const { orderType, estimatedPreparationMinutes, billingQuoteId, thirdParty } = body;
    if (!ORDER_TYPES.includes(orderType)) throw new HttpError(400, "Type de commande invalide");
    const inbound = orderType === "inbound";
    const areaId = inbound ? body.pickupAreaId : body.dropoffAreaId;
    const subAreaId = inbound ? body.pickupSubAreaId : body.dropoffSubAreaId;
    if (typeof areaId !== "string" || !areaId) {
      throw new HttpError(400, inbound ? "pickupAreaId requis" : "dropoffAreaId requis");
    }
    const place = this.#place(areaId, subAreaId, { requireSubArea: true });
    const phone = typeof thirdParty?.phone === "string" ? thirdParty.phone.trim() : "";
    if (!digitsOf(phone) || digitsOf(phone) !== phone.replace(/\s/g, "")) {
      throw new HttpError(400, "Numéro de téléphone invalide");
    }
    if (
      estimatedPreparationMinutes !== undefined &&
      !(Number.isInteger(estimatedPreparationMinutes) && estimatedPreparationMinutes > 0 && estimatedPreparationMinutes <= 240)
    ) {
      throw new HttpError(400, "Temps de préparation invalide");
    }
    let quote = null;
    if (billingQuoteId !== undefined) {
      quote = this.quotes.get(billingQuoteId);
      const matches =
        quote &&
        quote.merchantId === merchant._id &&
        quote.expiresAt > Date.now() &&
        quote.areaId === place.area._id &&
        quote.subAreaId === (place.subArea?._id ?? null) &&
        quote.orderType === orderType;
      if (!matches) throw new HttpError(422, "Le devis ne correspond pas à cette commande ou a expiré");
    }
    return { merchant, orderType, ...place, phone, estimatedPreparationMinutes, quote, billingQuoteId };
  }

  /** Stores a new order; `idempotencyKey` is kept with it (never sent) for the test controls. */
  createOrder(draft, idempotencyKey = null) {
    const { merchant, orderType, area, subArea, phone, estimatedPreparationMinutes, quote, billingQuoteId } = draft;
    const home = this.areas.find((a) => a._id === merchant.homeAreaId);
    const { fee, distanceKm } = quote ?? this.#fee(area, subArea, orderType);
    const inbound = orderType === "inbound";
    const now = new Date().toISOString();
    const serial = this.nextSerial++;
    const order = {
      _id: `order-${randomBytes(8).toString("hex")}`,
      reference: `${this.referencePrefix}-${serial}`,
      merchantId: merchant._id,
      status: "dispatching",
      orderType,
      source: "merchant_app",
      createdAt: now,
      deliveryFee: fee,
      distanceKm: quote ? this.#fee(area, subArea, orderType).distanceKm : distanceKm,
      estimatedPreparationMinutes: estimatedPreparationMinutes ?? null,
      driver: null,
      thirdParty: { phone },
      pickupLocation: inbound
        ? { name: subArea?.name ?? area.name, label: [subArea?.name.fr, area.name.fr].filter(Boolean).join(", ") }
        : merchant.pickupLocation,
      dropoffArea: inbound ? { _id: home._id, name: home.name } : { _id: area._id, name: area.name },
      ...(!inbound && subArea ? { dropoffSubArea: { _id: subArea._id, name: subArea.name } } : {}),
      timestamps: { dispatchingAt: now },
      publicTrackingToken: newTrackingToken(),
      ...(billingQuoteId ? { billingQuoteId } : {}),
      ...(idempotencyKey ? { idempotencyKey } : {}),
    };
    this.orders.set(order._id, order);
    this.emit("status", { merchantId: merchant._id, order, previousStatus: null });
    return this.present(order);
  }

  /** Puts an order record as given (test control); the merchant's, with defaults filled in. */
  insertOrder(merchantId, fields) {
    this.merchant(merchantId);
    const serial = this.nextSerial++;
    const home = this.areas.find((a) => a._id === this.merchants.get(merchantId).homeAreaId);
    const order = {
      _id: `order-${randomBytes(8).toString("hex")}`,
      reference: `${this.referencePrefix}-${serial}`,
      status: "dispatching",
      orderType: "outbound",
      source: "merchant_app",
      createdAt: new Date().toISOString(),
      deliveryFee: 7,
      distanceKm: 4,
      estimatedPreparationMinutes: null,
      thirdParty: { phone: "98000000" },
      pickupLocation: this.merchants.get(merchantId).pickupLocation,
      dropoffArea: { _id: home._id, name: home.name },
      ...fields,
      driver: null,
      merchantId,
    };
    delete order.driverId;
    // `driver` gives a populated driver, `driverId` (text) the id-only form.
    const driverId = fields.driver ?? fields.driverId;
    if (driverId !== undefined) {
      if (!this.drivers.has(driverId)) throw new HttpError(400, `No driver ${driverId}`);
      order.driver = driverId;
      order.driverAsId = fields.driver === undefined;
    }
    this.orders.set(order._id, order);
    this.emit("status", { merchantId, order, previousStatus: null });
    return this.present(order);
  }

  /** Moves an order to a status, stamping the time; announces it. */
  setStatus(order, status) {
    const previousStatus = order.status;
    if (previousStatus === status) return this.present(order);
    order.status = status;
    if (STATUS_TIMESTAMP[status]) {
      order.timestamps = { ...order.timestamps, [STATUS_TIMESTAMP[status]]: new Date().toISOString() };
    }
    this.emit("status", { merchantId: order.merchantId, order, previousStatus });
    return this.present(order);
  }

  assignDriver(order, driverId) {
    const driver = this.drivers.get(driverId);
    if (!driver) throw new HttpError(404, "Chauffeur introuvable");
    order.driver = driverId;
    this.emit("driver", { merchantId: order.merchantId, order, driver });
    return this.present(order);
  }

  cancel(merchantId, orderId) {
    const order = this.#own(merchantId, orderId);
    if (NOT_CANCELLABLE.includes(order.status)) throw new HttpError(409, "Cette commande ne peut plus être annulée");
    return this.setStatus(order, "cancelled");
  }

  markReady(merchantId, orderId) {
    const order = this.#own(merchantId, orderId);
    if (order.orderType === "inbound" || order.status !== "accepted" || !order.driver) {
      throw new HttpError(409, "Cette commande ne peut pas être marquée prête");
    }
    return this.setStatus(order, "ready_for_pickup");
  }

  respond(merchantId, orderId, accepted) {
    if (typeof accepted !== "boolean") throw new HttpError(400, "accepted doit être un booléen");
    const order = this.#own(merchantId, orderId);
    if (order.source !== "public_page" || order.status !== "pending_merchant_acceptance") {
      throw new HttpError(409, "Cette commande n'attend pas de réponse");
    }
    return this.setStatus(order, accepted ? "dispatching" : "cancelled");
  }

  // ---- kept across restarts (scripts/run.sh)

  /** What a restart keeps: the orders, the next reference number and the fee quotes. */
  keptData() {
    return {
      orders: [...this.orders.values()],
      nextSerial: this.nextSerial,
      quotes: [...this.quotes].map(([id, quote]) => ({ id, ...quote })),
    };
  }

  /** Takes kept data back in place of the demo data; a record that does not fit is left out. */
  restoreKept(kept) {
    if (!isRecord(kept)) return { orders: 0 };
    if (Array.isArray(kept.orders)) {
      this.orders = new Map(kept.orders.filter((o) => this.#fitsAsOrder(o)).map((o) => [o._id, o]));
    }
    // Past every kept reference, so that a new order never takes one again.
    let next = Math.max(this.nextSerial, Number.isSafeInteger(kept.nextSerial) ? kept.nextSerial : 0);
    for (const o of this.orders.values()) {
      const serial = Number(o.reference.slice(this.referencePrefix.length + 1));
      if (Number.isSafeInteger(serial) && serial >= next) next = serial + 1;
    }
    this.nextSerial = next;
    const now = Date.now();
    for (const { id, ...quote } of Array.isArray(kept.quotes) ? kept.quotes.filter(isRecord) : []) {
      const fits =
        isText(id) &&
        this.merchants.has(quote.merchantId) &&
        this.areas.some((a) => a._id === quote.areaId) &&
        (quote.subAreaId === null || isText(quote.subAreaId)) &&
        ORDER_TYPES.includes(quote.orderType) &&
        Number.isFinite(quote.fee) &&
        Number.isFinite(quote.expiresAt) &&
        quote.expiresAt > now;
      if (fits) this.quotes.set(id, quote);
    }
    return { orders: this.orders.size };
  }

  #fitsAsOrder(o) {
    return (
      isRecord(o) &&
      isText(o._id) &&
      isText(o.reference) &&
      this.merchants.has(o.merchantId) &&
      STATUSES.includes(o.status) &&
      typeof o.orderType === "string" &&
      typeof o.source === "string" &&
      typeof o.createdAt === "string" &&
      Number.isFinite(Date.parse(o.createdAt)) &&
      (o.driver === null || o.driver === undefined || this.drivers.has(o.driver)) &&
      (o.timestamps === undefined || isRecord(o.timestamps))
    );
  }

  resolveMerchant(ref) {
    const merchant =
      this.merchants.get(ref) ?? [...this.merchants.values()].find((m) => digitsOf(m.phone) === digitsOf(ref) && digitsOf(ref));
    if (!merchant) throw new HttpError(404, `No merchant ${ref}`);
    return merchant;
  }
}
