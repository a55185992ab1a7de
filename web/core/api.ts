// The one REST client of the pages and the endpoints the screens call.
//
// Steps of `apiClient`. The client's own steps are put in place by `installClientSteps`, which the
// page's start-up calls with the session store. Features add theirs through a named slot, without
// this module knowing them:
//
//   installRequestStep("pendingOrder", step)           // orders/: runs before the client's own
//   installResponseStep("pendingOrder", { reply, failure })
//   installResponseStep("errorReporting", { reply, failure })
//
// Whatever the order of installation, requests run: pendingOrder, then the client's own step
// (headers, base URL, order-request actor, token); replies and failures run: the session guard,
// then pendingOrder, then errorReporting. An empty slot passes everything on. Each slot holds one
// step; installing returns the function that removes it.
import axios, {
  AxiosHeaders,
  isAxiosError,
  type AxiosError,
  type AxiosInstance,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from "axios";
import {
  byCreation,
  CLIENT_CONTRACT,
  CLIENT_PLATFORM,
  isCompletedDelivery,
  isPublicOrder,
  type Order,
  type OrderType,
} from "./contract";
import { getApiBaseUrl } from "./environment";
import { isFields } from "./fields";
import {
  readArea,
  readFavoriteDriver,
  readFeeEstimate,
  readOrder,
  readRecords,
  type Area,
  type ListReading,
  type FavoriteDriver,
  type FeeEstimate,
} from "./records";
import type { TranslationTable } from "./translations";

declare module "axios" {
  interface AxiosRequestConfig {
    /** Id of the user for whom an order-creation request was prepared. */
    orderRequestActor?: string;
  }
}

export const PLATFORM_HEADER = "X-Drovika-Platform";
export const CONTRACT_HEADER = "X-Drovika-Contract";
export const REQUEST_TIMEOUT_MS = 12000;
export const SESSION_CHANGED = "Session changed";
export const UNEXPECTED_REPLY = "Unexpected reply from the server";

/**
 * A reply the pages cannot use (a record that is not one, an id that cannot name a path). Its
 * message is for the error reports; the merchant is shown a text of the interface's language.
 */
export class ReplyError extends Error {
  override name = "ReplyError";
}

/** A 2xx to an order creation whose body is not the created order. */
export class UnconfirmedOrder extends ReplyError {
  override name = "UnconfirmedOrder";

  constructor(readonly response: AxiosResponse) {
    super(UNEXPECTED_REPLY);
  }
}

export type { Area, FavoriteDriver, FeeEstimate, SubArea } from "./records";

export interface MerchantProfile {
  preparationTimeOptionsMinutes: number[];
  logoUrl: string | null;
}

export interface NewDeliveryDraft {
  orderType: OrderType;
  selectedArea: string;
  selectedSubArea?: string;
  estimatedPreparationMinutes?: number;
  billingQuoteId?: string;
  thirdParty: { phone: string };
}

export const apiClient: AxiosInstance = axios.create({
  timeout: REQUEST_TIMEOUT_MS,
  // Request steps run last-installed first: the slot's request step must run before the client's.
  transitional: { legacyInterceptorReqResOrdering: true },
});

export type RequestStep = (
  config: InternalAxiosRequestConfig,
) => InternalAxiosRequestConfig | Promise<InternalAxiosRequestConfig>;

/** `failure` must pass the failure on (reject), changed or not. */
export interface ResponseStep {
  reply?: (response: AxiosResponse) => AxiosResponse | Promise<AxiosResponse>;
  failure?: (error: unknown) => Promise<never>;
}

export type RequestStepSlot = "pendingOrder";
export type ResponseStepSlot = "pendingOrder" | "errorReporting";

const requestSlots = new Map<RequestStepSlot, RequestStep>();
const responseSlots = new Map<ResponseStepSlot, ResponseStep>();

function occupy<K, V>(slots: Map<K, V>, slot: K, step: V): () => void {
  if (slots.has(slot)) throw new Error(`The API client's ${String(slot)} step is already installed`);
  slots.set(slot, step);
  return () => {
    if (slots.get(slot) === step) slots.delete(slot);
  };
}

export function installRequestStep(slot: RequestStepSlot, step: RequestStep): () => void {
  return occupy(requestSlots, slot, step);
}

export function installResponseStep(slot: ResponseStepSlot, step: ResponseStep): () => void {
  return occupy(responseSlots, slot, step);
}

function runRequestSlot(slot: RequestStepSlot) {
  return (config: InternalAxiosRequestConfig) => requestSlots.get(slot)?.(config) ?? config;
}

function runResponseSlot(slot: ResponseStepSlot) {
  return {
    reply: (response: AxiosResponse) => responseSlots.get(slot)?.reply?.(response) ?? response,
    failure: (error: unknown) => responseSlots.get(slot)?.failure?.(error) ?? Promise.reject(error),
  };
}

/** What the client's own steps read of the session, at each request and reply. */
export interface SessionAccess {
  getState(): {
    token: string | null;
    user: { id: string } | null;
    /** Signs out locally after a 401 to a request sent with `expiredToken`. */
    setLoggedOut(expiredToken: string): void;
  };
}

function sessionChanged(): Error {
  return new Error(SESSION_CHANGED);
}

function bearer(token: string | null): string | null {
  return token ? `Bearer ${token}` : null;
}

function sentAuthorization(config: InternalAxiosRequestConfig | undefined): string | null {
  const value = config?.headers ? AxiosHeaders.from(config.headers).get("Authorization") : null;
  return typeof value === "string" && value !== "" ? value : null;
}

function pathOf(config: InternalAxiosRequestConfig | undefined): string {
  return config?.url ?? "";
}

/** Identification headers, the environment's base URL and the session's token. */
export function prepareRequest(session: SessionAccess, config: InternalAxiosRequestConfig): InternalAxiosRequestConfig {
  const { token, user } = session.getState();
  config.headers.set(PLATFORM_HEADER, CLIENT_PLATFORM);
  config.headers.set(CONTRACT_HEADER, String(CLIENT_CONTRACT));
  config.baseURL = `${getApiBaseUrl()}/api`;
  if (config.orderRequestActor !== undefined && config.orderRequestActor !== user?.id) {
    throw sessionChanged();
  }
  const authorization = bearer(token);
  if (authorization) config.headers.set("Authorization", authorization);
  else config.headers.delete("Authorization");
  return config;
}

/** A reply for a session that has since changed never reaches the page. */
export function guardReply(session: SessionAccess, response: AxiosResponse): AxiosResponse {
  const sent = sentAuthorization(response.config);
  const current = bearer(session.getState().token);
  if (sent !== null && sent !== current && !pathOf(response.config).includes("/auth/login")) {
    throw sessionChanged();
  }
  return response;
}

/** Stale failures become "Session changed"; an expired session signs out here. */
export function guardFailure(session: SessionAccess, error: unknown): Promise<never> {
  if (!isAxiosError(error)) return Promise.reject(error);
  const sent = sentAuthorization(error.config);
  const current = bearer(session.getState().token);
  if (sent !== null && sent !== current) return Promise.reject(sessionChanged());
  const path = pathOf(error.config);
  const signInOrOut = path.includes("/auth/login") || path.includes("/auth/logout");
  // Only the session whose token was sent can have expired: a 401 to a request sent
  // without a token must not end (or wipe from storage) a session begun since.
  const { token } = session.getState();
  if (error.response?.status === 401 && !signInOrOut && sent !== null && token !== null) {
    session.getState().setLoggedOut(token);
  }
  return Promise.reject(error);
}

let clientStepsInstalled = false;

/** Puts the client's own steps and the feature slots in place; once per page. */
export function installClientSteps(session: SessionAccess): void {
  if (clientStepsInstalled) throw new Error("The API client's steps are already installed");
  clientStepsInstalled = true;
  const { request, response } = apiClient.interceptors;
  request.use((config) => prepareRequest(session, config));
  request.use(runRequestSlot("pendingOrder"));
  response.use(
    (reply) => guardReply(session, reply),
    (error: unknown) => guardFailure(session, error),
  );
  for (const slot of ["pendingOrder", "errorReporting"] as const) {
    const { reply, failure } = runResponseSlot(slot);
    response.use(reply, failure);
  }
}

/** An id as one path segment. "." and ".." stay dot segments even encoded, so they are refused. */
function segment(id: string): string {
  if (id === "." || id === ".." || id === "") throw new ReplyError(`Invalid id "${id}"`);
  return encodeURIComponent(id);
}

/** Read replies that the screens take apart must be what they claim to be. */
function record<T>(body: unknown): T {
  if (!isFields(body)) throw new ReplyError(UNEXPECTED_REPLY);
  return body as T;
}

function orderReply(body: unknown): Order {
  const order = readOrder(body);
  if (!order) throw new ReplyError(UNEXPECTED_REPLY);
  return order;
}

/** Where the records a list reply had to leave out are told; the page's start-up sets it. */
export type SkippedRecords = (what: string, skipped: number) => void;
let reportSkipped: SkippedRecords = () => {};

export function onSkippedRecords(report: SkippedRecords): void {
  reportSkipped = report;
}

/** The readable records of a list as `reading` says, each `_id` once; the others are left out and reported. */
function readEach<T extends { _id: string }>(what: string, items: unknown[], read: (item: unknown) => T | null, reading?: ListReading<T>): T[] {
  const { records, unreadable } = readRecords(items, read, reading);
  if (unreadable > 0) reportSkipped(what, unreadable);
  return records;
}

function list<T extends { _id: string }>(what: string, body: unknown, read: (item: unknown) => T | null, reading?: ListReading<T>): T[] {
  if (!Array.isArray(body)) throw new ReplyError(UNEXPECTED_REPLY);
  return readEach(what, body, read, reading);
}

/**
 * The orders under `data`: the `limit` asked for, and beyond them the orders that wait for the
 * merchant (a back end that ignores the limit must not hide a customer's order), as many again at
 * most: the oldest, which the alert shows next, so that a newer one comes in as those are
 * answered. Each is a card in every list, and thousands of cards held the pages for seconds at
 * every load. Of an order listed twice, a copy that waits is the one kept. A body that is not a
 * JSON object (a proxy's HTML page, nothing), or a `data` that is not a list, is no list at all: a
 * failed load, never an empty list (an empty active list would stop the alarm). An object without
 * `data` is the empty list.
 */
function orderList(body: unknown, limit: number): Order[] {
  if (!isFields(body)) throw new ReplyError(UNEXPECTED_REPLY);
  if (body.data === undefined) return [];
  const orders = list("order", body.data, readOrder, { limit, urgent: isPublicOrder });
  const waitingBeyond = orders.slice(limit);
  if (waitingBeyond.length <= limit) return orders;
  const oldest = new Set([...waitingBeyond].sort(byCreation).slice(0, limit));
  return [...orders.slice(0, limit), ...waitingBeyond.filter((order) => oldest.has(order))];
}

/** The favourite drivers under `data` when it is a list; any other reply is the empty list. */
function favoriteDriverList(body: unknown): FavoriteDriver[] {
  const data = isFields(body) ? body.data : undefined;
  return Array.isArray(data) ? readEach("favourite driver", data, readFavoriteDriver) : [];
}

export async function fetchAreas(): Promise<Area[]> {
  return list("area", (await apiClient.get("/areas")).data, readArea);
}

export async function fetchMerchantProfile(): Promise<MerchantProfile> {
  return record<MerchantProfile>((await apiClient.get("/merchants/me")).data);
}

export async function fetchFavoriteDrivers(): Promise<FavoriteDriver[]> {
  return favoriteDriverList((await apiClient.get("/merchants/me/favorite-drivers")).data);
}

export async function postFavoriteDriver(phone: string): Promise<FavoriteDriver[]> {
  return favoriteDriverList((await apiClient.post("/merchants/me/favorite-drivers", { phone })).data);
}

export async function deleteFavoriteDriver(driverId: string): Promise<FavoriteDriver[]> {
  return favoriteDriverList((await apiClient.delete(`/merchants/me/favorite-drivers/${segment(driverId)}`)).data);
}

export async function fetchFeeEstimate(
  areaId: string,
  orderType: OrderType,
  subAreaId?: string,
): Promise<FeeEstimate> {
  const params: Record<string, string> = { areaId, orderType };
  if (subAreaId) params.subAreaId = subAreaId;
  const estimate = readFeeEstimate((await apiClient.get("/orders/estimate-fee", { params })).data);
  if (!estimate) throw new ReplyError(UNEXPECTED_REPLY);
  return estimate;
}

/** The order-creation body, members in the order the back end documents. */
export function orderBody(draft: NewDeliveryDraft): Record<string, unknown> {
  const body: Record<string, unknown> = { orderType: draft.orderType };
  if (draft.estimatedPreparationMinutes) {
    body.estimatedPreparationMinutes = draft.estimatedPreparationMinutes;
  }
  if (draft.billingQuoteId) body.billingQuoteId = draft.billingQuoteId;
  body.thirdParty = draft.thirdParty;
  const side = draft.orderType === "inbound" ? "pickup" : "dropoff";
  body[`${side}AreaId`] = draft.selectedArea;
  if (draft.selectedSubArea) body[`${side}SubAreaId`] = draft.selectedSubArea;
  return body;
}

/**
 * The created order. A 2xx whose body is no order record fails with `UnconfirmedOrder`: the back
 * end may or may not hold the order, so the pending-order slot keeps it for the next attempt.
 */
export async function postOrder(draft: NewDeliveryDraft): Promise<Order> {
  const reply = await apiClient.post("/orders", orderBody(draft));
  const order = readOrder(reply.data);
  if (!order) throw new UnconfirmedOrder(reply);
  creationReplies.set(order, reply);
  return order;
}

const creationReplies = new WeakMap<object, AxiosResponse>();

/** The reply a created order came in (its request tells which body went out). */
export function creationReplyOf(order: object): AxiosResponse | undefined {
  return creationReplies.get(order);
}

export const ACTIVE_ORDERS_LIMIT = 50;
export const COMPLETED_DELIVERIES_LIMIT = 20;

export async function fetchActiveOrders(): Promise<Order[]> {
  const limit = ACTIVE_ORDERS_LIMIT;
  const reply = await apiClient.get("/orders/merchant", { params: { active: true, limit } });
  return orderList(reply.data, limit);
}

/** The delivered orders among the first page of inactive ones. */
export async function fetchCompletedDeliveries(): Promise<Order[]> {
  const limit = COMPLETED_DELIVERIES_LIMIT;
  const reply = await apiClient.get("/orders/merchant", { params: { active: false, page: 1, limit } });
  return orderList(reply.data, limit).filter(isCompletedDelivery);
}

export async function fetchOrder(orderId: string): Promise<Order> {
  return orderReply((await apiClient.get(`/orders/${segment(orderId)}`)).data);
}

export async function postOrderCancel(orderId: string): Promise<unknown> {
  return (await apiClient.post(`/orders/${segment(orderId)}/cancel`)).data;
}

/**
 * The updated order; null when the reply is not an order record. A 2xx means the order is ready:
 * like a created order, a done action is never turned into a failure by what its reply holds.
 */
export async function postOrderReady(orderId: string): Promise<Order | null> {
  const { data } = await apiClient.post(`/orders/${segment(orderId)}/ready-for-pickup`);
  return readOrder(data);
}

export async function postMerchantResponse(orderId: string, accepted: boolean): Promise<unknown> {
  const path = `/orders/${segment(orderId)}/merchant-response`;
  return (await apiClient.post(path, { accepted })).data;
}

export { canMarkReady, isCancellable } from "./contract";

function replyMessage(error: AxiosError): string {
  const message = (error.response?.data as { error?: { message?: unknown } } | undefined)?.error
    ?.message;
  return typeof message === "string" ? message : "";
}

/**
 * The text shown for a failed call. A reply the pages could not use has no text of its own:
 * `texts`' `unexpectedReply` when the caller gives its table, else the fallback.
 */
export function describeError(error: unknown, fallback: string, texts?: TranslationTable): string {
  if (isAxiosError(error)) return replyMessage(error) || error.message || fallback;
  if (error instanceof ReplyError) return texts?.unexpectedReply ?? fallback;
  if (error instanceof Error) return error.message || fallback;
  return fallback;
}
