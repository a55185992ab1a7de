// The page's socket over a stand-in of the library: when it is replaced, and when it is not.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Handler = (...args: unknown[]) => void;

class FakeSocket {
  active = true;
  connected = false;
  closed = false;
  handlers = new Map<string, Set<Handler>>();
  constructor(readonly auth: unknown) {}
  on(event: string, handler: Handler) {
    if (!this.handlers.has(event)) this.handlers.set(event, new Set());
    this.handlers.get(event)!.add(handler);
    return this;
  }
  off(event: string, handler: Handler) {
    this.handlers.get(event)?.delete(handler);
    return this;
  }
  close() {
    this.active = false;
    this.closed = true;
    return this;
  }
  emit(event: string, ...args: unknown[]) {
    for (const handler of this.handlers.get(event) ?? []) handler(...args);
  }
  /** The server refused the handshake: the library gives up on this socket. */
  refuse(message: string) {
    this.active = false;
    this.emit("connect_error", new Error(message));
  }
  /** The server ended a connection it had accepted: the library does not reconnect. */
  endFromServer() {
    this.active = false;
    this.connected = false;
    this.emit("disconnect", "io server disconnect");
  }
  accept() {
    this.connected = true;
    this.emit("connect");
  }
}

const opened = vi.hoisted(() => [] as unknown[]);
/** While set, the server refuses every handshake with this message. */
const refusal = vi.hoisted(() => ({ message: null as string | null }));
vi.mock("socket.io-client", () => ({
  io: (_url: string, options: { auth: unknown }) => {
    const socket = new FakeSocket(options.auth);
    opened.push(socket);
    setTimeout(() => {
      if (refusal.message !== null) socket.refuse(refusal.message);
    }, 50);
    return socket;
  },
}));

import { disconnectRealtime, getRealtimeSocket, subscribeRealtime } from "./realtime";
import { useSessionStore } from "./session";

const sockets = () => opened as FakeSocket[];
const last = () => sockets()[sockets().length - 1]!;

beforeEach(() => {
  vi.useFakeTimers();
  opened.length = 0;
  refusal.message = null;
  useSessionStore.setState({ token: "tok-A", user: { id: "u1", name: "Shop" }, hydrated: true });
});

afterEach(() => {
  disconnectRealtime();
  vi.useRealTimers();
});

describe("renewal", () => {
  it.each(["Unsupported client contract", "Invalid or expired token"])(
    "a refused handshake (%s) is not asked again every few seconds",
    async (message) => {
      refusal.message = message;
      getRealtimeSocket();
      await vi.advanceTimersByTimeAsync(10 * 60_000);
      expect(sockets()).toHaveLength(1);
    },
  );

  it("a connection the server ended is renewed, with the subscriptions, until a refusal", async () => {
    const heard: unknown[] = [];
    subscribeRealtime("order:status:changed", (payload) => heard.push(payload));
    last().accept();
    last().endFromServer();
    await vi.advanceTimersByTimeAsync(1000);
    expect(sockets()).toHaveLength(2);
    last().emit("order:status:changed", { orderId: "o1" });
    expect(heard).toEqual([{ orderId: "o1" }]);
    refusal.message = "Invalid or expired token";
    last().refuse(refusal.message);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(sockets()).toHaveLength(2);
  });

  it("after a refusal, a screen that asks for the socket gets a new attempt", () => {
    getRealtimeSocket();
    last().refuse("Invalid or expired token");
    expect(getRealtimeSocket()).toBe(last());
    expect(sockets()).toHaveLength(2);
  });

  it("repeated server disconnects back off up to 5 s between attempts", async () => {
    getRealtimeSocket();
    const delays: number[] = [];
    for (let round = 0; round < 5; round += 1) {
      const before = Date.now();
      last().endFromServer();
      const count = sockets().length;
      while (sockets().length === count) await vi.advanceTimersByTimeAsync(100);
      delays.push(Date.now() - before);
    }
    expect(delays).toEqual([1000, 2000, 4000, 5000, 5000]);
  });
});
