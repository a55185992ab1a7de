// Shared pieces of the stand-in back end's tests: a running environment, signed-in calls and
// real Socket.IO clients.
import { createServer } from "node:net";
import { io } from "socket.io-client";
import { DEMO_ACCOUNTS, startBackend } from "../../../tools/dev-backend/index.mjs";
import { ANSWER_LIMIT_MS } from "../limits.mjs";

export { DEMO_ACCOUNTS };
export const CLIENT_AUTH = { platform: "windows", contract: 20260919 };

/** A loopback port that nothing listens on now. */
export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export async function startTestBackend(options = {}) {
  return startBackend({ port: 0, log: () => {}, ...options });
}

/** fetch on the back end with JSON in and out; returns { status, headers, body }. */
export async function call(backend, method, path, { token, body, headers = {} } = {}) {
  const res = await fetch(backend.url + path, {
    method,
    headers: {
      ...(body !== undefined ? { "content-type": "application/json" } : {}),
      ...(token ? { authorization: `Bearer ${token}` } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed = null;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    parsed = text;
  }
  return { status: res.status, headers: res.headers, body: parsed };
}

export async function signIn(backend, account = DEMO_ACCOUNTS.main) {
  const reply = await call(backend, "POST", "/api/auth/login", { body: { ...account, role: "merchant" } });
  if (reply.status !== 200) throw new Error(`sign-in failed: ${reply.status} ${JSON.stringify(reply.body)}`);
  return reply.body;
}

/** A connected socket, or the connect_error's message as a rejection. */
export function connectSocket(backend, { auth, transports = ["websocket"], extraHeaders, reconnection = false } = {}) {
  const socket = io(backend.url, { auth, transports, extraHeaders, reconnection, forceNew: true, timeout: ANSWER_LIMIT_MS });
  return new Promise((resolve, reject) => {
    socket.once("connect", () => resolve(socket));
    socket.once("connect_error", (err) => {
      socket.close();
      reject(err);
    });
  });
}

/** Resolves with the first argument of the next `event` on `socket`, or rejects after `ms`. */
export function nextEvent(socket, event, ms = ANSWER_LIMIT_MS) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${event} within ${ms} ms`)), ms);
    socket.once(event, (payload) => {
      clearTimeout(timer);
      resolve(payload);
    });
  });
}

/** Collects every event the socket receives, to show that some never arrive. */
export function recordEvents(socket) {
  const seen = [];
  socket.onAny((event, payload) => seen.push({ event, payload }));
  return seen;
}

/** Waits until a round trip has passed through the server, so earlier emits have been delivered. */
export async function settle(backend) {
  await call(backend, "GET", "/__test/state");
  await new Promise((resolve) => setTimeout(resolve, 50));
}
