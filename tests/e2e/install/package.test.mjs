// The Debian package, built by scripts/package.sh from a release build folder and read back
// with dpkg-deb: its files (its tree marked as the package manager's, which a per-user install
// from the same folder is not), the dependencies taken from the executable's shared libraries,
// and no trace of the tests' control channel. Prints the installed size.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { install, installedPaths, run } from "./installed.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
// A folder of its own: it embeds the test build's pages, which must never reach build/release.
const releaseDir = path.resolve(repoRoot, process.env.DROVIKA_PACKAGE_TEST_DIR ?? "build/package-test");

test("the Debian package holds the installed tree, depends on its libraries and has no test hooks", { timeout: 1_800_000 }, async (t) => {
  // The pages already built for the tests are embedded as they are (dist/ is shared).
  await run(path.join(repoRoot, "scripts/package.sh"), ["-DDROVIKA_BUILD_WEB=OFF"], {
    env: { ...process.env, DROVIKA_RELEASE_DIR: releaseDir },
    maxBuffer: 64 * 1024 * 1024,
  });
  const deb = readdirSync(releaseDir).find((name) => /^drovika-merchant-desktop_0\.2\.1_amd64\.deb$/.test(name));
  assert.ok(deb, "no package in the release folder");
  const file = path.join(releaseDir, deb);

  const field = async (name) => (await run("dpkg-deb", ["-f", file, name])).stdout.trim();
  assert.equal(await field("Package"), "drovika-merchant-desktop");
  const depends = await field("Depends");
  for (const library of ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4", "libsodium23", "libnotify4", "libc6"]) {
    assert.match(depends, new RegExp(`(^|, )${library}( |,|$)`), `${library} in ${depends}`);
  }

  const listing = (await run("dpkg-deb", ["-c", file])).stdout;
  const paths = listing.split("\n").filter(Boolean).map((line) => line.split(/\s+/).slice(5).join(" "));
  const usr = installedPaths("./usr");
  for (const expected of [
    usr.executable, path.join(usr.tree, "tree.json"), path.join(usr.tree, "package-managed"), usr.launcher + " -> ../lib/drovika-merchant/drovika-merchant",
    usr.desktopEntry, usr.metainfo, usr.icon("32x32"), usr.icon("128x128"), usr.icon("256x256"), usr.icon("scalable"),
  ]) {
    assert.ok(paths.includes(expected.startsWith("./") ? expected : `./${expected}`), `${expected} in the package:\n${listing}`);
  }

  const unpacked = mkdtempSync(path.join(tmpdir(), "drovika-deb-"));
  t.after(() => rmSync(unpacked, { recursive: true, force: true }));
  await run("dpkg-deb", ["-x", file, unpacked]);
  const installed = installedPaths(path.join(unpacked, "usr"));
  assert.equal(readlinkSync(installed.launcher), "../lib/drovika-merchant/drovika-merchant");
  assert.match(readFileSync(installed.desktopEntry, "utf8"), /^Exec="\/usr\/bin\/drovika-merchant"$/m);
  await run("desktop-file-validate", [installed.desktopEntry]);
  const program = readFileSync(installed.executable);
  for (const trace of ["drovika-test-control", "DROVIKA_TEST_"]) {
    assert.equal(program.includes(trace), false, `the packaged program holds "${trace}"`);
  }
  assert.equal((await run("file", ["-b", installed.executable])).stdout.includes("not stripped"), false);

  // The same build folder installed for one user carries no such mark: that tree updates itself.
  const perUser = mkdtempSync(path.join(tmpdir(), "drovika-user-prefix-"));
  t.after(() => rmSync(perUser, { recursive: true, force: true }));
  const userTree = await install(perUser, { build: releaseDir });
  assert.ok(existsSync(path.join(userTree.tree, "tree.json")));
  assert.equal(existsSync(path.join(userTree.tree, "package-managed")), false, "a per-user install is marked as the package's");

  const installedSize = Number(await field("Installed-Size"));
  const packageSize = readFileSync(file).length;
  console.log(`installed size: ${installedSize} KiB (package ${(packageSize / 1024).toFixed(0)} KiB, program ${(program.length / 1024).toFixed(0)} KiB)`);
});
