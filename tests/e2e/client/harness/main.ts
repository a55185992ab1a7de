// A page that loads the back-end client modules and hands them to the tests.
// The reporter is imported first: the modules reach each other in a cycle, and
// every entry into it must work.
import { errorReporter } from "../../../../web/core/errorReporter";
import { isAxiosError } from "axios";
import * as api from "../../../../web/core/api";
import * as realtime from "../../../../web/core/realtime";
import { useSessionStore } from "../../../../web/core/session";

type Outcome = { ok: true; value: unknown } | { ok: false; message: string; http: boolean; status?: number };

const FALLBACK = "fallback text";

async function outcome(call: () => Promise<unknown>): Promise<Outcome> {
  try {
    return { ok: true, value: await call() };
  } catch (error) {
    const status = (error as { response?: { status?: number } })?.response?.status;
    const failure: Outcome = { ok: false, message: api.describeError(error, FALLBACK), http: isAxiosError(error) };
    if (status !== undefined) failure.status = status;
    return failure;
  }
}

// As the page bootstrap does: restore once, and keep the socket on the current token.
useSessionStore.getState().restore();
let token = useSessionStore.getState().token;
if (token) realtime.getRealtimeSocket();
useSessionStore.subscribe((state) => {
  if (state.token === token) return;
  token = state.token;
  realtime.disconnectRealtime();
  if (token) realtime.getRealtimeSocket();
});

const received: Array<{ event: string; payload: unknown }> = [];

const harness = {
  FALLBACK,
  call: (name: keyof typeof api, ...args: unknown[]) =>
    outcome(() => (api[name] as (...a: unknown[]) => Promise<unknown>)(...args)),
  request: (method: "get" | "post" | "delete", path: string, body?: unknown) =>
    outcome(async () => (await api.apiClient.request({ method, url: path, data: body })).data),
  session: () => {
    const { token: current, user, hydrated, loading } = useSessionStore.getState();
    return { token: current, user, hydrated, loading };
  },
  login: (phone: string, password: string) =>
    outcome(() => useSessionStore.getState().login(phone, password)),
  logout: () => useSessionStore.getState().logout(),
  subscribe: (event: "order:status:changed" | "order:driver:changed") =>
    realtime.subscribeRealtime(event, (payload) => received.push({ event, payload })),
  received: () => received.slice(),
  socket: () => {
    const socket = realtime.getRealtimeSocket();
    if (!socket) return null;
    return { id: socket.id ?? null, connected: socket.connected, active: socket.active, auth: socket.auth };
  },
  queued: () => errorReporter.read(),
  queueKey: () => errorReporter.storageKey,
  flush: () => errorReporter.flush().then(() => "posted", (error: unknown) => String(error)),
  idle: () => errorReporter.serial(() => undefined),
};

declare global {
  interface Window {
    harness: typeof harness;
  }
}

window.harness = harness;
