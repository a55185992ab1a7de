// The page's one realtime connection and the screens' subscriptions to it. Screens use
// subscribeRealtime only: it follows the socket across token changes and renewals. The raw
// socket (getRealtimeSocket, disconnectRealtime) belongs to the page's start-up.
import { io, type Socket } from "socket.io-client";
import { CLIENT_CONTRACT, CLIENT_PLATFORM } from "./contract";
import { getApiBaseUrl } from "./environment";
import { useSessionStore } from "./session";

// A lost connection is the library's to reconnect (without a limit, 1 s growing to 5 s). A server
// that accepts the handshake and then ends the connection (a revoked merchant checked in its
// connection handler) leaves the socket closed; the page renews it, but must not ask again every
// second from every window: its renewals back off while such connections stay short-lived, and
// stop after a few of them. A connection that lives starts the count afresh.
export const RENEWAL_FIRST_DELAY_MS = 1000;
export const RENEWAL_MAX_DELAY_MS = 60_000;
/** How long a connection must stay up before its end counts as an ordinary one. */
export const STABLE_CONNECTION_MS = 30_000;
/** Short-lived connections in a row the server ended, after which the page stops renewing (polls go on). */
export const MAX_SHORT_LIVED_CONNECTIONS = 8;
/** The library's reason when the server ended the connection; it then does not reconnect. */
const SERVER_ENDED = "io server disconnect";

export interface OrderStatusChangedPayload {
  orderId: string;
  [member: string]: unknown;
}

export interface OrderDriverChangedPayload {
  orderId: string;
  reference: string;
  newDriverName?: string;
  [member: string]: unknown;
}

export interface RealtimePayloads {
  "order:status:changed": OrderStatusChangedPayload;
  "order:driver:changed": OrderDriverChangedPayload;
}

export type SubscribedEvent = keyof RealtimePayloads;

interface Subscription {
  event: SubscribedEvent;
  handler: (payload: never) => void;
}

let realtimeSocket: Socket | null = null;
const subscriptions = new Set<Subscription>();
let renewalTimer: ReturnType<typeof setTimeout> | null = null;
/** When the page's socket last connected; null while it is not connected. */
let connectedAt: number | null = null;
/** Connections in a row the server ended before they had lived `STABLE_CONNECTION_MS`. */
let shortLived = 0;

function attach(socket: Socket, subscription: Subscription): void {
  socket.on(subscription.event, subscription.handler as (...args: unknown[]) => void);
}

function detach(socket: Socket, subscription: Subscription): void {
  socket.off(subscription.event, subscription.handler as (...args: unknown[]) => void);
}

function cancelRenewal(): void {
  if (renewalTimer !== null) clearTimeout(renewalTimer);
  renewalTimer = null;
}

/** The wait before the renewal that follows `count` short-lived connections in a row. */
export function renewalDelay(count: number): number {
  return Math.min(RENEWAL_FIRST_DELAY_MS * 2 ** Math.max(0, count - 1), RENEWAL_MAX_DELAY_MS);
}

// Replaces the page's socket after its connection ended, backing off, so the subscriptions
// keep receiving events; gives up after too many short-lived connections in a row.
function scheduleRenewal(socket: Socket): void {
  if (socket !== realtimeSocket || renewalTimer !== null) return;
  if (shortLived >= MAX_SHORT_LIVED_CONNECTIONS) return;
  renewalTimer = setTimeout(() => {
    renewalTimer = null;
    if (socket === realtimeSocket) getRealtimeSocket();
  }, renewalDelay(shortLived));
}

function watch(socket: Socket): void {
  socket.on("connect", () => {
    if (socket === realtimeSocket) connectedAt = Date.now();
  });
  socket.on("disconnect", (reason: string) => {
    if (socket !== realtimeSocket) return;
    const lived = connectedAt !== null && Date.now() - connectedAt >= STABLE_CONNECTION_MS;
    connectedAt = null;
    if (lived) shortLived = 0;
    // Any other end (a lost network, a transport the server closed) the library reconnects itself.
    if (reason !== SERVER_ENDED) return;
    if (!lived) shortLived += 1;
    scheduleRenewal(socket);
  });
  // A refused handshake (expired token, unsupported client) is the server's answer to this token
  // and client, and asking again every few seconds would not change it: the page stops there and
  // relies on polling. A new session, a reload, or a screen that asks for the socket tries again;
  // an expired token is signed out by the next REST call.
}

function openSocket(token: string): Socket {
  const socket = io(getApiBaseUrl(), {
    transports: ["websocket"],
    upgrade: false,
    auth: { token, client: { platform: CLIENT_PLATFORM, contract: CLIENT_CONTRACT } },
  });
  watch(socket);
  for (const subscription of subscriptions) attach(socket, subscription);
  return socket;
}

/**
 * The page's socket for the current session; none while signed out. The page's start-up keeps
 * it on the current token; screens subscribe through `subscribeRealtime`, which follows it.
 */
export function getRealtimeSocket(): Socket | null {
  const token = useSessionStore.getState().token;
  if (!token) return null;
  // A socket whose renewal is due is still the page's: it is replaced when the wait is over.
  if (realtimeSocket && (realtimeSocket.active || renewalTimer !== null)) return realtimeSocket;
  const stale = realtimeSocket;
  cancelRenewal();
  connectedAt = null;
  realtimeSocket = openSocket(token);
  stale?.close();
  return realtimeSocket;
}

/** Closes and forgets the page's socket. */
export function disconnectRealtime(): void {
  const socket = realtimeSocket;
  realtimeSocket = null;
  cancelRenewal();
  connectedAt = null;
  shortLived = 0;
  socket?.close();
}

/**
 * Calls `handler` for every `event` on the page's socket, whichever socket that is
 * now or later (a new token, a server that ended the connection). Returns the
 * unsubscribe function.
 */
export function subscribeRealtime<E extends SubscribedEvent>(
  event: E,
  handler: (payload: RealtimePayloads[E]) => void,
): () => void {
  const subscription: Subscription = { event, handler };
  const socket = getRealtimeSocket();
  subscriptions.add(subscription);
  if (socket) attach(socket, subscription);
  return () => {
    if (!subscriptions.delete(subscription)) return;
    if (realtimeSocket) detach(realtimeSocket, subscription);
  };
}
