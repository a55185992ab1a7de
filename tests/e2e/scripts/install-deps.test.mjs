// scripts/install-deps.sh, which scripts/run.sh and scripts/test.sh run first, on a network of its
// own (as through scripts/own-network.sh): what is missing is named with the command that
// installs it, and nothing is tried. A checkout of its own (the script, the npm manifest and lock)
// and a package database of its own (DPKG_ADMINDIR) make packages missing without touching the
// machine's.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { repoRoot, runCommand } from "./commands.mjs";

const folders = [];
function checkout({ npmInstalled }) {
  const root = mkdtempSync(path.join(tmpdir(), "drovika-install-deps-"));
  folders.push(root);
  mkdirSync(path.join(root, "scripts"));
  for (const file of ["scripts/install-deps.sh", "scripts/apt-get-waiting.sh", "package.json", "package-lock.json"]) {
    copyFileSync(path.join(repoRoot, file), path.join(root, file));
  }
  if (npmInstalled) {
    mkdirSync(path.join(root, "node_modules"));
    writeFileSync(path.join(root, "node_modules/.package-lock.json"), "{}");
  }
  return root;
}
function packageDatabase({ empty }) {
  if (!empty) return "/var/lib/dpkg";
  const dir = mkdtempSync(path.join(tmpdir(), "drovika-dpkg-"));
  folders.push(dir);
  writeFileSync(path.join(dir, "status"), "");
  return dir;
}

describe("the install step on a network of its own (scripts/install-deps.sh)", () => {
  after(() => {
    for (const folder of folders) rmSync(folder, { recursive: true, force: true });
  });

  const cases = [
    { name: "Debian and npm packages missing", debianMissing: true, npmMissing: true },
    { name: "only the npm packages missing", debianMissing: false, npmMissing: true },
    { name: "only Debian packages missing", debianMissing: true, npmMissing: false },
  ];
  for (const c of cases) {
    it(`${c.name}: names them and the command that installs them, then stops without trying`, async () => {
      const root = checkout({ npmInstalled: !c.npmMissing });
      const run = await runCommand(path.join(root, "scripts/install-deps.sh"), [], {
        ownNetwork: true,
        env: { DPKG_ADMINDIR: packageDatabase({ empty: c.debianMissing }), DROVIKA_OWN_NETWORK: "namespace" },
      });
      assert.equal(run.code, 1, run.output);
      assert.match(run.output, /is missing and cannot be installed here \(no network: this runs on a network of its own, scripts\/own-network\.sh\)/);
      assert.match(run.output, /Install them first, as root on the machine's own network: scripts\/install-deps\.sh/);
      if (c.debianMissing) {
        assert.match(run.output, /Debian packages: build-essential cmake .*xvfb .*chromium/);
        assert.match(run.output, /apt-get install --no-install-recommends build-essential cmake /);
      } else {
        assert.doesNotMatch(run.output, /Debian packages/);
      }
      if (c.npmMissing) assert.match(run.output, /the npm packages \(node_modules\/, from package-lock\.json\)/);
      else assert.doesNotMatch(run.output, /npm packages/);
      // Nothing was tried: no package manager's or npm's own errors, no change to the checkout.
      assert.doesNotMatch(run.output, /^(E|W):|Installing|npm (ERR|error)/m);
      assert.equal(existsSync(path.join(root, "node_modules")), !c.npmMissing);
    });
  }

  it("goes on quietly when nothing is missing", async () => {
    const root = checkout({ npmInstalled: true });
    const run = await runCommand(path.join(root, "scripts/install-deps.sh"), [], { ownNetwork: true, env: { DPKG_ADMINDIR: packageDatabase({ empty: false }) } });
    assert.equal(run.code, 0, run.output);
    assert.equal(run.output, "");
  });
});
