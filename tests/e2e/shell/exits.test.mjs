// How the real shell ends under Xvfb when it cannot go on as asked: without a default window icon
// it ends at once with 101 and its own text; a restart that cannot start the program again is
// refused with its own text, and the shell keeps running (and taking later starts).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { invokeFrom } from "./pages.mjs";
import { endOf, hideSignedOutMain, launchShell, programExecutable, startSession, waitFor } from "./rig.mjs";

let session;

before(async () => {
  session = await startSession();
});

after(async () => {
  await session?.stop();
});

// Processes started with this session's HOME: the shell's web-engine helpers outlive the
// shell's own end only if they were left running.
function processesOfSession() {
  const home = `HOME=${session.dirs.home}\0`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/environ`, "latin1").includes(home)) continue;
      const name = readFileSync(`/proc/${entry}/comm`, "utf8").trim();
      if (/^WebKit/.test(name)) found.push(`${entry} ${name}`);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

describe("the shell's ends", () => {
  it("without a default window icon it ends at once with 101, its own text and no crash", async () => {
    const proc = session.spawn(programExecutable, [], { DROVIKA_TEST_NO_WINDOW_ICON: "1" });
    const code = await endOf(proc);
    assert.equal(code, 101, proc.output);
    assert.match(proc.output, /the application has no default window icon/);
    assert.doesNotMatch(proc.output, /Failed to setup app|Segmentation|Aborted|core dumped|terminate called|CRITICAL/);
    await waitFor(processesOfSession, (left) => left.length === 0, { what: "the web engine's helpers to end" });
  });

  it("a restart that cannot start the program again is refused and the shell goes on", async () => {
    // A program file of its own, removed while it runs: there is nothing left to start.
    const folder = path.join(session.dirs.root, "installed");
    mkdirSync(folder, { recursive: true });
    const executable = path.join(folder, "drovika-merchant");
    copyFileSync(programExecutable, executable);
    const shell = await launchShell(session, { executable });
    try {
      await shell.waitForPage("main");
      rmSync(executable);
      const answer = await invokeFrom(shell, "main", "plugin:process|restart");
      assert.match(answer.error ?? "", /^cannot start the application again: /, JSON.stringify(answer));
      assert.doesNotMatch(shell.output(), /Failed to setup app/);
      // Still running: its page answers, and a start by hand hands over to it and ends.
      assert.equal(shell.process.exited, false);
      assert.equal(await shell.evalIn("main", "return location.href;"), "drovika://app/index.html?window=main");
      await hideSignedOutMain(shell);
      const second = session.spawn(programExecutable, [], { DROVIKA_TEST_CONTROL_PORT: "0" });
      const code = await endOf(second);
      assert.equal(code, 0, second.output);
      assert.doesNotMatch(second.output, /drovika-test-control: listening/, "the second start built no application");
      await waitFor(() => shell.window("main"), (w) => w.visible, { what: "main shown by the second start" });
    } finally {
      await shell.stop();
    }
  });
});
