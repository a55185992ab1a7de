// The page's one realtime connection and the screens' subscriptions to it. Screens use
// subscribeRealtime only: it follows the socket across token changes and renewals. The raw
// socket (getRealtimeSocket, disconnectRealtime) belongs to the page's start-up.
import { io, type Socket } from "socket.io-client";
import { CLIENT_CONTRACT, CLIENT_PLATFORM } from "./contract";
import { getApiBaseUrl } from "./environment";
import { useSessionStore } from "./session";

const RENEWAL_MAX_DELAY_MS = 5000;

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
let renewalAttempts = 0;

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

// The library gives up on a socket that the server ended; the page's socket is then
// replaced, backing off, so the subscriptions keep receiving events.
function scheduleRenewal(socket: Socket): void {
  if (socket !== realtimeSocket || renewalTimer !== null) return;
  const delay = Math.min(1000 * 2 ** renewalAttempts, RENEWAL_MAX_DELAY_MS);
  renewalAttempts += 1;
  renewalTimer = setTimeout(() => {
    renewalTimer = null;
    if (socket === realtimeSocket) getRealtimeSocket();
  }, delay);
}

function watch(socket: Socket): void {
  socket.on("connect", () => {
    renewalAttempts = 0;
  });
  socket.on("disconnect", () => {
    if (!socket.active) scheduleRenewal(socket);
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
  if (realtimeSocket?.active) return realtimeSocket;
  const stale = realtimeSocket;
  cancelRenewal();
  realtimeSocket = openSocket(token);
  stale?.close();
  return realtimeSocket;
}

/** Closes and forgets the page's socket. */
export function disconnectRealtime(): void {
  const socket = realtimeSocket;
  realtimeSocket = null;
  cancelRenewal();
  renewalAttempts = 0;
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
