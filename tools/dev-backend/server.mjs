#!/usr/bin/env node
// `npm run backend`: both environments and, when dist/ holds a build, the browser page server.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { configFromEnv, startDevStack } from "./index.mjs";

const config = configFromEnv();
const pages = existsSync(join(config.distDir, "index.html"));
const stack = await startDevStack({
  ...config,
  pages,
  simulate: config.simulate && { intervalMs: config.simulationIntervalMs },
});

console.log(`production back end  ${stack.production.url}`);
console.log(`staging back end     ${stack.staging.url}`);
console.log(pages ? `browser pages        ${stack.pages.url}` : `browser pages        not served (no build in ${config.distDir})`);
if (config.dataDir) console.log(`kept data            ${config.dataDir} (sessions and orders survive a restart)`);
console.log(`simulation           ${config.simulate ? `every ${config.simulationIntervalMs} ms` : "off"}`);

let stopping = false;
const stop = async () => {
  if (stopping) return;
  stopping = true;
  await stack.close();
  process.exit(0);
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
