// Builds a page folder with the project's own Vite configuration (plugins and
// build settings) into a temporary folder.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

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
