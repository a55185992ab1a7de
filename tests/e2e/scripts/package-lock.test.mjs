// scripts/apt-get-waiting.sh, through which scripts/install-deps.sh installs: a package manager
// held by another install is waited for, and given up on with a clear message. The locks are
// apt's own, held by a real apt-get, on a copy of the package manager's folders that APT_CONFIG
// names (a status file with one made-up package, empty lists, no sources): the machine's own
// package state is never locked or touched.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { endOf, STILL_RUNNING } from "../shell/rig.mjs";
import { script, startCommand, stopCommand } from "./commands.mjs";

const APT_GET_WAITING = script("apt-get-waiting.sh");

/** A package manager's folders of its own; answers the APT_CONFIG files of its holders and of the script. */
function packageManagerCopy(root, mirrorPort) {
  for (const dir of ["state", "dpkg/info", "dpkg/updates", "dpkg/triggers", "lists/partial", "cache/archives/partial", "etc/parts", "etc/sources", "log"]) {
    mkdirSync(path.join(root, dir), { recursive: true });
  }
  writeFileSync(
    path.join(root, "dpkg/status"),
    "Package: drovika-lock-holder\nStatus: install ok installed\nPriority: optional\nSection: misc\n" +
      "Maintainer: nobody <nobody@example.invalid>\nArchitecture: all\nVersion: 1.0\nDescription: holds a lock in a test\n\n",
  );
  writeFileSync(path.join(root, "etc/no-sources.list"), "");
  writeFileSync(path.join(root, "etc/mirror.list"), `deb [trusted=yes] http://127.0.0.1:${mirrorPort}/ ./\n`);
  const config = (sources) =>
    [
      `Dir::State "${root}/state";`,
      `Dir::State::status "${root}/dpkg/status";`,
      `Dir::State::Lists "${root}/lists";`,
      `Dir::Cache "${root}/cache";`,
      `Dir::Log "${root}/log";`,
      `Dir::Etc::parts "${root}/etc/parts";`,
      `Dir::Etc::sourceparts "${root}/etc/sources";`,
      `Dir::Etc::sourcelist "${root}/etc/${sources}";`,
      `Dir::Etc::preferencesparts "${root}/etc/parts";`,
      // Nothing here may ever reach the real package database: no dpkg to run.
      `Dir::Bin::dpkg "/bin/false";`,
      `APT::Sandbox::User "root";`,
      `Acquire::http::Proxy "DIRECT";`,
    ].join("\n") + "\n";
  const files = { script: path.join(root, "script.conf"), holder: path.join(root, "holder.conf") };
  writeFileSync(files.script, config("no-sources.list"));
  writeFileSync(files.holder, config("mirror.list"));
  return files;
}

const noProxy = { http_proxy: "", https_proxy: "", HTTP_PROXY: "", HTTPS_PROXY: "" };

describe("the install waits its turn (scripts/apt-get-waiting.sh)", () => {
  let root;
  let configs;
  let mirror;
  let mirrorAsked;
  const held = new Set();

  before(async () => {
    root = mkdtempSync(path.join(tmpdir(), "drovika-apt-"));
    // A package mirror that never answers: an apt-get update of it holds the lists' lock.
    mirror = createServer((socket) => {
      held.add(socket);
      mirrorAsked?.();
    });
    await new Promise((resolve) => mirror.listen(0, "127.0.0.1", resolve));
    configs = packageManagerCopy(root, mirror.address().port);
  });
  after(async () => {
    for (const socket of held) socket.destroy();
    await new Promise((resolve) => mirror.close(resolve));
    rmSync(root, { recursive: true, force: true });
  });

  // Each holds one of the locks the way another install does, until released.
  const holders = {
    // An apt-get waiting at its question holds the dpkg locks.
    dpkg: {
      lock: "dpkg/lock-frontend",
      hold: async () => {
        const holder = startCommand("apt-get", ["remove", "drovika-lock-holder"], { env: { APT_CONFIG: configs.holder, LC_ALL: "C.UTF-8" } });
        await holder.waitForOutput(/Do you want to continue\?/, "the holding apt-get to ask its question");
        return { run: holder, release: () => holder.child.stdin.end() };
      },
      command: ["install", "-y", "-qq"],
    },
    // An apt-get update that waits on its mirror holds the lists' lock, which apt-get does not wait for.
    lists: {
      lock: "lists/lock",
      hold: async () => {
        const asked = new Promise((resolve) => (mirrorAsked = resolve));
        const holder = startCommand("apt-get", ["update"], { env: { APT_CONFIG: configs.holder, LC_ALL: "C.UTF-8", ...noProxy } });
        await asked;
        return { run: holder, release: () => holder.signalGroup("SIGTERM") };
      },
      command: ["update", "-qq"],
    },
  };

  for (const [name, holder] of Object.entries(holders)) {
    it(`waits while another apt-get holds the ${name} lock, says so, and goes on once it is free`, async () => {
      const { run: other, release } = await holder.hold();
      let waiting;
      try {
        waiting = startCommand(APT_GET_WAITING, holder.command, { env: { APT_CONFIG: configs.script, ...noProxy } });
        await waiting.waitForOutput(/waiting for it/, "the script to say it waits");
        assert.match(waiting.output(), new RegExp(`another install holds the package manager \\(Could not get lock ${root}/${holder.lock}\\. It is held by process ${other.pid} \\(apt-get\\)\\); waiting for it, up to 300 s`));
        // Still waiting a while later: neither failed nor gone past the lock.
        assert.equal(await endOf(waiting, 3000), STILL_RUNNING, waiting.output());
        release();
        await other.done;
        assert.deepEqual(await endOf(waiting), { code: 0, signal: null }, waiting.output());
        assert.doesNotMatch(waiting.output(), /^E: /m);
      } finally {
        await stopCommand(waiting);
        await stopCommand(other);
      }
    });
  }

  it("gives up after DROVIKA_APT_WAIT_SECONDS, naming the holder, and leaves the other install alone", async () => {
    const { run: other, release } = await holders.dpkg.hold();
    try {
      const waiting = startCommand(APT_GET_WAITING, ["install", "-y", "-qq"], { env: { APT_CONFIG: configs.script, DROVIKA_APT_WAIT_SECONDS: "2" } });
      const end = await endOf(waiting);
      assert.notEqual(end, STILL_RUNNING);
      assert.equal(end.code, 100, waiting.output());
      assert.match(waiting.output(), /waiting for it, up to 2 s/);
      assert.match(waiting.output(), new RegExp(`the package manager is still busy after 2 s \\(.*${root}/dpkg/lock-frontend.*\\)\\. Run the command again once that install has ended`));
      assert.equal(other.exited, false, "the other install was disturbed");
      release();
      assert.equal((await other.done).code, 1, "the other install went on past its question");
    } finally {
      await stopCommand(other);
    }
  });

  it("fails at once, with apt-get's own words, when what fails is not a lock", async () => {
    const run = startCommand(APT_GET_WAITING, ["install", "-y", "-qq", "drovika-no-such-package"], { env: { APT_CONFIG: configs.script } });
    const end = await endOf(run);
    assert.equal(end.code, 100, run.output());
    assert.match(run.output(), /E: Unable to locate package drovika-no-such-package/);
    assert.doesNotMatch(run.output(), /waiting for it/);
  });
});
