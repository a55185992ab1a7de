// Builds a page folder with the project's own Vite configuration (plugins and
// build settings) into a temporary folder.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { startDevStack } from "../../../tools/dev-backend/index.mjs";

export const REPO_ROOT = resolve(fileURLToPath(new URL("../../..", import.meta.url)));

/** Resolves with the output folder and a `remove` for it. */
export async function buildPage(pageFolder) {
  const outDir = await mkdtemp(join(tmpdir(), "drovika-page-"));
  await build({
    configFile: join(REPO_ROOT, "vite.config.ts"),
    root: resolve(REPO_ROOT, pageFolder),
    logLevel: "warn",
    build: { outDir, emptyOutDir: true },
  });
  return { outDir, remove: () => rm(outDir, { recursive: true, force: true }) };
}

/** The stand-in back end serving the built pages of dist/, without its simulation. */
export async function startStandInOnBuiltPages() {
  const distDir = join(REPO_ROOT, "dist");
  assert.ok(existsSync(join(distDir, "index.html")), "dist/ must be built (npm run build) before these tests");
  return startDevStack({ distDir, simulate: false, log: () => {} });
}
