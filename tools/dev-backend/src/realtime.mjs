// The realtime side: Socket.IO over WebSocket only. The handshake must carry a valid token and
// the client's platform and contract; each socket joins its merchant's room, and order events go
// to that room only.
import { Server } from "socket.io";

export const CLIENT_CONTRACT = 20260919;
const PLATFORMS = ["windows"];
const room = (merchantId) => `merchant:${merchantId}`;

/** Why a handshake payload is refused, or null when it is acceptable. */
export function handshakeProblem(auth, sessions) {
  if (!auth || typeof auth.token !== "string" || !auth.token) return "Authentication token required";
  const client = auth.client;
  if (!client || !PLATFORMS.includes(client.platform)) return "Unsupported client platform";
  if (client.contract !== CLIENT_CONTRACT) return "Unsupported client contract";
  if (!sessions.merchantFor(auth.token)) return "Invalid or expired token";
  return null;
}

export function attachRealtime(httpServer, { allowedOrigins, sessions, store, recorder }) {
  const allowed = new Set(allowedOrigins);
  const io = new Server(httpServer, {
    transports: ["websocket"],
    cors: { origin: allowedOrigins },
    // Browsers do not apply CORS to WebSocket upgrades, so the origin is checked here.
    allowRequest: (req, callback) => {
      const origin = req.headers.origin;
      const admitted = origin === undefined || allowed.has(origin);
      callback(admitted ? null : "Origin not allowed", admitted);
    },
  });

  // Refusals below the Socket.IO layer: an HTTP polling transport, a refused origin.
  io.engine.on("connection_error", (err) => {
    recorder.handshake({
      accepted: false,
      transport: err.req?._query?.transport ?? null,
      origin: err.req?.headers?.origin ?? null,
      auth: null,
      reason: err.message,
    });
  });

  io.use((socket, next) => {
    const auth = socket.handshake.auth;
    const problem = handshakeProblem(auth, sessions);
    const merchantId = problem ? null : sessions.merchantFor(auth.token);
    recorder.handshake({
      accepted: !problem,
      transport: socket.conn.transport.name,
      origin: socket.handshake.headers.origin ?? null,
      auth: structuredClone(auth ?? null),
      merchantId,
      reason: problem,
    });
    if (problem) return next(new Error(problem));
    socket.data.token = auth.token;
    socket.data.merchantId = merchantId;
    socket.join(room(merchantId));
    next();
  });

  // A test control: a server that accepts every handshake and then ends the connection at once,
  // from the Socket.IO side ("disconnect", as a revoked merchant checked in the connection
  // handler) or below it ("close", as a crashing server).
  let endAccepted = null;
  io.on("connection", (socket) => {
    if (endAccepted === "disconnect") socket.disconnect(true);
    else if (endAccepted === "close") socket.conn.close();
  });

  const emitTo = (merchantId, event, payload) => io.to(room(merchantId)).emit(event, payload);

  store.on("status", ({ merchantId, order, previousStatus }) =>
    emitTo(merchantId, "order:status:changed", {
      orderId: order._id,
      reference: order.reference,
      status: order.status,
      previousStatus,
    }),
  );
  store.on("driver", ({ merchantId, order, driver }) =>
    emitTo(merchantId, "order:driver:changed", {
      orderId: order._id,
      reference: order.reference,
      driverId: driver._id,
      newDriverName: driver.name,
    }),
  );

  // A token that stops being valid ends its connections (the client does not reconnect on its own).
  sessions.on("ended", (token) => {
    for (const socket of io.of("/").sockets.values()) if (socket.data.token === token) socket.disconnect(true);
  });

  return {
    io,
    emitTo,
    /** Number of connected sockets of a merchant. */
    socketCount: (merchantId) => io.of("/").adapter.rooms.get(room(merchantId))?.size ?? 0,
    /** Closes the transports without a Socket.IO disconnect, like a lost network: clients reconnect. */
    dropTransports: () => {
      const sockets = [...io.of("/").sockets.values()];
      for (const socket of sockets) socket.conn.close();
      return sockets.length;
    },
    disconnectAll: () => io.disconnectSockets(true),
    /** "disconnect", "close", or null: how every accepted connection is ended from now on. */
    endAcceptedConnections: (mode) => {
      if (![null, "disconnect", "close"].includes(mode)) throw new Error('mode must be "disconnect", "close" or null');
      endAccepted = mode;
    },
  };
}
