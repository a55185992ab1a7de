// The pages' own TypeScript modules for the end-to-end tests and the measuring scripts: loaded
// into node (the SVG fixtures, the bounds), or bundled into a script that a page runs (the check).
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build, createServer } from "vite";

const repoRoot = resolve(fileURLToPath(new URL("../..", import.meta.url)));

/** The modules at `paths` (from the repository's root), loaded into node by Vite. */
export async function loadWebModules(...paths) {
  const server = await createServer({
    configFile: false,
    root: repoRoot,
    logLevel: "warn",
    appType: "custom",
    server: { middlewareMode: true, hmr: false, ws: false },
    optimizeDeps: { noDiscovery: true },
  });
  try {
    const modules = [];
    for (const path of paths) modules.push(await server.ssrLoadModule(`/${path}`));
    return modules;
  } finally {
    await server.close();
  }
}

/** A script that sets `window[name]` to the exports of the module at `path`, for a page to run. */
export async function pageScriptOf(path, name) {
  const [result] = await build({
    configFile: false,
    root: repoRoot,
    logLevel: "warn",
    build: { write: false, minify: false, lib: { entry: resolve(repoRoot, path), formats: ["iife"], name } },
  });
  return `${result.output[0].code}\nwindow[${JSON.stringify(name)}] = ${name};`;
}
