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
  /** The connection was lost under the library, which reconnects by itself. */
  lose() {
    this.connected = false;
    this.emit("disconnect", "transport close");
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

  /** Ends the page's socket `round` times, each after `lifetime` ms; the waits before each renewal. */
  async function renewals(rounds: number, lifetime: number, end: (socket: FakeSocket) => void) {
    getRealtimeSocket();
    const delays: Array<number | null> = [];
    for (let round = 0; round < rounds; round += 1) {
      last().accept();
      await vi.advanceTimersByTimeAsync(lifetime);
      const before = Date.now();
      end(last());
      const count = sockets().length;
      while (sockets().length === count && Date.now() - before < 10 * 60_000) {
        await vi.advanceTimersByTimeAsync(100);
      }
      delays.push(sockets().length === count ? null : Date.now() - before);
    }
    return delays;
  }

  it("connections the server ends at once are renewed ever later, up to a minute, then no more", async () => {
    const delays = await renewals(9, 0, (socket) => socket.endFromServer());
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000, 32000, 60000, null, null]);
    expect(sockets()).toHaveLength(8);
  });

  it("a connection that lived 30 s starts the count afresh", async () => {
    expect(await renewals(4, 5000, (socket) => socket.endFromServer())).toEqual([1000, 2000, 4000, 8000]);
    expect(await renewals(3, 30_000, (socket) => socket.endFromServer())).toEqual([1000, 1000, 1000]);
  });

  it.each([0, 1000, 30_000])(
    "connections lost under the library after %i ms, ten in a row, are left to its reconnection",
    async (lifetime) => {
      const heard: unknown[] = [];
      subscribeRealtime("order:status:changed", (payload) => heard.push(payload));
      const socket = last();
      for (let round = 0; round < 10; round += 1) {
        socket.accept();
        await vi.advanceTimersByTimeAsync(lifetime);
        socket.lose();
        await vi.advanceTimersByTimeAsync(5000);
      }
      expect(sockets()).toEqual([socket]);
      expect(socket.closed).toBe(false);
      socket.accept();
      socket.emit("order:status:changed", { orderId: "o3" });
      expect(heard).toEqual([{ orderId: "o3" }]);
      // The losses did not count towards giving up: the server's end is renewed after the first wait.
      expect(await renewals(1, 0, (ended) => ended.endFromServer())).toEqual([1000]);
    },
  );

  it("a screen that mounts while a renewal is due subscribes to it without a handshake of its own", async () => {
    const heard: unknown[] = [];
    getRealtimeSocket();
    last().accept();
    last().endFromServer();
    const ended = last();
    subscribeRealtime("order:status:changed", (payload) => heard.push(payload));
    expect(sockets()).toEqual([ended]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(sockets()).toHaveLength(2);
    last().emit("order:status:changed", { orderId: "o2" });
    expect(heard).toEqual([{ orderId: "o2" }]);
  });

  it("a lost connection that lived is left to the library's own reconnection", async () => {
    getRealtimeSocket();
    const socket = last();
    socket.accept();
    await vi.advanceTimersByTimeAsync(30_000);
    socket.lose();
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(sockets()).toEqual([socket]);
    expect(socket.closed).toBe(false);
  });

  it("after the page gave up, a screen that asks for the socket gets one attempt, and a new session a fresh count", async () => {
    await renewals(8, 0, (socket) => socket.endFromServer());
    expect(sockets()).toHaveLength(8);
    expect(getRealtimeSocket()).toBe(last());
    expect(sockets()).toHaveLength(9);
    last().accept();
    last().endFromServer();
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(sockets()).toHaveLength(9);

    disconnectRealtime();
    expect(await renewals(2, 0, (socket) => socket.endFromServer())).toEqual([1000, 2000]);
  });
});
