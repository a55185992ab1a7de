// Loopback addresses of the stand-in, from the same variables the test scripts set.
import { fileURLToPath } from "node:url";

const LOOPBACK = ["127.0.0.1", "localhost"];

function loopbackPort(variable, fallback) {
  const text = process.env[variable];
  if (!text) return fallback;
  const url = new URL(text);
  if (!LOOPBACK.includes(url.hostname) || url.protocol !== "http:") {
    throw new Error(`${variable}=${text}: the stand-in serves plain HTTP on loopback only`);
  }
  return Number(url.port || 80);
}

function intVariable(variable, fallback) {
  const text = process.env[variable];
  if (text === undefined || text === "") return fallback;
  const n = Number(text);
  if (!Number.isInteger(n) || n < 0) throw new Error(`${variable}=${text}: expected a whole number`);
  return n;
}

export function configFromEnv() {
  return {
    productionPort: loopbackPort("DROVIKA_PRODUCTION_API_URL", 47810),
    stagingPort: loopbackPort("DROVIKA_STAGING_API_URL", 47811),
    pagePort: intVariable("DROVIKA_BROWSER_PORT", 47812),
    distDir: process.env.DROVIKA_DIST_DIR || fileURLToPath(new URL("../../../dist", import.meta.url)),
    simulate: process.env.DROVIKA_SIMULATE !== "0",
    simulationIntervalMs: intVariable("DROVIKA_SIMULATION_INTERVAL_MS", 10_000),
    // Only scripts/run.sh keeps the data across restarts; npm run backend and the tests start fresh.
    dataDir: process.env.DROVIKA_STANDIN_DATA_DIR || null,
  };
}
