// Installs a build's program under a prefix with `cmake --install` and reads the tree back.
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, lstatSync, readlinkSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { buildDir } from "../shell/rig.mjs";

export const run = promisify(execFile);
export const appId = "com.drovika.merchant.desktop";

/** The installed tree's paths under `prefix`. */
export function installedPaths(prefix) {
  const tree = path.join(prefix, "lib/drovika-merchant");
  return {
    prefix,
    tree,
    executable: path.join(tree, "drovika-merchant"),
    launcher: path.join(prefix, "bin/drovika-merchant"),
    desktopEntry: path.join(prefix, "share/applications", `${appId}.desktop`),
    metainfo: path.join(prefix, "share/metainfo", `${appId}.metainfo.xml`),
    icon: (size) => path.join(prefix, "share/icons/hicolor", size, "apps", `${appId}.${size === "scalable" ? "svg" : "png"}`),
  };
}

/** `cmake --install` of `build` (default: the test build) into `prefix`. */
export async function install(prefix, { build = buildDir } = {}) {
  await run("cmake", ["--install", build, "--prefix", prefix]);
  return installedPaths(prefix);
}

/** Every entry below `root` with its kind, mode and content hash (links: their target). */
export function treeFingerprint(root) {
  const entries = {};
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      const relative = path.relative(root, full);
      const stat = lstatSync(full);
      if (stat.isSymbolicLink()) entries[relative] = `link ${readlinkSync(full)}`;
      else if (stat.isDirectory()) {
        entries[relative] = `dir ${(stat.mode & 0o7777).toString(8)}`;
        walk(full);
      } else {
        const hash = createHash("sha256").update(readFileSync(full)).digest("hex");
        entries[relative] = `file ${(stat.mode & 0o7777).toString(8)} ${stat.size} ${hash}`;
      }
    }
  };
  walk(root);
  return entries;
}

/** Width and height of a PNG file, from its header. */
export function pngSize(file) {
  const bytes = readFileSync(file);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}
