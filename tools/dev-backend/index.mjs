// Programmatic entry of the stand-in back end, for tests and the command line.
import { join } from "node:path";
import { startBackend } from "./src/backend.mjs";
import { startPageServer } from "./src/pages.mjs";

export { startBackend } from "./src/backend.mjs";
export { startPageServer } from "./src/pages.mjs";
export { configFromEnv } from "./src/config.mjs";
export { DEMO_ACCOUNTS } from "./src/seed.mjs";
export { CLIENT_CONTRACT } from "./src/realtime.mjs";

/**
 * Starts production, staging and (with a distDir that holds a build, unless pages is false) the
 * page server; with a dataDir, each environment keeps its sessions and orders there across
 * restarts (<dataDir>/production.json, staging.json). Returns { production, staging, pages, close }.
 */
export async function startDevStack({
  productionPort = 47810,
  stagingPort = 47811,
  pagePort = 47812,
  distDir,
  pages = Boolean(distDir),
  simulate = false,
  dataDir = null,
  log,
} = {}) {
  const started = [];
  const dataFile = (name) => (dataDir ? join(dataDir, `${name}.json`) : null);
  try {
    const production = await startBackend({ port: productionPort, name: "production", simulate, pagePort, log, dataFile: dataFile("production") });
    started.push(production);
    const staging = await startBackend({ port: stagingPort, name: "staging", simulate, pagePort, log, dataFile: dataFile("staging") });
    started.push(staging);
    const pageServer = pages ? await startPageServer({ port: pagePort, distDir }) : null;
    if (pageServer) started.push(pageServer);
    return {
      production,
      staging,
      pages: pageServer,
      close: () => Promise.all(started.map((s) => s.close())),
    };
  } catch (error) {
    await Promise.all(started.map((s) => s.close()));
    throw error;
  }
}
