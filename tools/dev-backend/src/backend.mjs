// One environment of the stand-in back end: REST under /api, Socket.IO, media and test controls
// on one HTTP server, with data of its own.
import { randomUUID } from "node:crypto";
import { createServer } from "node:http";
import express from "express";
import { Activity } from "./activity.mjs";
import { controlRouter } from "./control.mjs";
import { corsFor, defaultOrigins } from "./cors.mjs";
import { Faults } from "./faults.mjs";
import { errorReplies, sendError } from "./http.mjs";
import { IdempotencyKeys } from "./idempotency.mjs";
import { keepData } from "./kept-data.mjs";
import { mediaHandler } from "./media.mjs";
import { attachRealtime } from "./realtime.mjs";
import { Recorder } from "./recorder.mjs";
import { requireToken, routesOn } from "./routing.mjs";
import { areaRoutes } from "./routes/areas.mjs";
import { authRoutes } from "./routes/auth.mjs";
import { clientErrorRoutes } from "./routes/client-errors.mjs";
import { merchantRoutes } from "./routes/merchants.mjs";
import { orderRoutes } from "./routes/orders.mjs";
import { Sessions } from "./sessions.mjs";
import { Simulation } from "./simulation.mjs";
import { Soak } from "./soak.mjs";
import { Store } from "./store.mjs";

const PUBLIC_ROUTES = new Set(["POST /auth/login", "POST /client-errors"]);
const BODY_LIMIT = "256kb";

function apiRouter(parts) {
  const api = express.Router();
  const route = routesOn(api, parts.faults, parts.activity);
  const auth = requireToken(parts.sessions);
  api.use((req, res, next) => (PUBLIC_ROUTES.has(`${req.method} ${req.path}`) ? next() : auth(req, res, next)));
  const deps = { ...parts, route };
  authRoutes(deps);
  merchantRoutes(deps);
  areaRoutes(deps);
  orderRoutes(deps);
  clientErrorRoutes(deps);
  api.use((req, res) => sendError(res, 404, `No route ${req.method} ${req.baseUrl}${req.path}`));
  return api;
}

function buildApp(backend, allowedOrigins, log) {
  const app = express();
  app.disable("x-powered-by");
  app.set("etag", false);
  app.use((req, res, next) => {
    res.setHeader("x-request-id", randomUUID());
    next();
  });
  app.use((req, res, next) => {
    if (!req.path.startsWith("/__test")) req.recorded = backend.recorder.request(req, res);
    next();
  });
  if (backend.kept) {
    app.use((req, res, next) => {
      res.once("close", backend.kept.changed);
      next();
    });
  }
  app.use(corsFor(allowedOrigins));
  app.use(express.json({ limit: BODY_LIMIT }));
  app.use((req, res, next) => {
    if (req.recorded) req.recorded.body = req.body ?? null;
    next();
  });
  app.use("/api", apiRouter(backend));
  app.get("/media/:file", mediaHandler);
  app.use("/__test", controlRouter(backend));
  app.use((req, res) => sendError(res, 404, "Not found"));
  app.use(errorReplies(log));
  return app;
}

/**
 * Starts one environment. Options: port (0 = any free one), host (loopback only), name
 * ("production" or "staging"), simulate (false, true or { intervalMs, publicOrderEvery }),
 * allowedOrigins (default: the shell, the page server on pagePort, the Vite dev server),
 * dataFile (where the sessions and orders are kept across restarts; without it every start is
 * fresh).
 */
export async function startBackend({
  port = 0,
  host = "127.0.0.1",
  name = "production",
  simulate = false,
  pagePort = 47812,
  allowedOrigins = defaultOrigins(pagePort),
  log = (line) => console.error(`[${name}] ${line}`),
  dataFile = null,
} = {}) {
  if (!["127.0.0.1", "localhost", "::1"].includes(host)) throw new Error(`refusing to listen on ${host}: loopback only`);
  const server = createServer();
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, resolve);
  });
  const url = `http://${host}:${server.address().port}`;

  const backend = {
    name,
    url,
    port: server.address().port,
    allowedOrigins,
    store: new Store({ baseUrl: url, environment: name }),
    sessions: new Sessions(),
    faults: new Faults(),
    recorder: new Recorder(),
    idempotency: new IdempotencyKeys(),
    activity: new Activity(),
  };
  const simulationOptions = typeof simulate === "object" && simulate ? simulate : {};
  backend.simulation = new Simulation(backend.store, simulationOptions);
  backend.soak = new Soak(backend.store);
  // Resolves once no /api request is running: nothing sent before can change the data after it.
  backend.settled = () => backend.activity.settled();
  backend.reset = () => {
    backend.soak.clear();
    backend.sessions.clear();
    backend.realtime.endAcceptedConnections(null);
    backend.realtime.disconnectAll();
    backend.store.reset();
    backend.faults.clear();
    backend.idempotency.clear();
    backend.recorder.clear();
    backend.kept?.changed();
  };

  try {
    backend.kept = dataFile ? await keepData(backend, dataFile, log) : null;
  } catch (error) {
    server.close();
    throw error;
  }
  server.on("request", buildApp(backend, allowedOrigins, log));
  backend.realtime = attachRealtime(server, backend);
  if (simulate) backend.simulation.start();

  backend.close = async () => {
    backend.simulation.stop();
    backend.soak.stop();
    backend.realtime.disconnectAll();
    const closed = new Promise((resolve) => server.close(resolve));
    backend.realtime.io.engine.close();
    server.closeAllConnections();
    await closed;
    await backend.kept?.close();
  };
  return backend;
}
