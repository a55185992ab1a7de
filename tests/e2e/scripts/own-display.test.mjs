// scripts/own-display.sh, the display of its own that scripts/run.sh starts: a display that a run
// in another network namespace holds is seen as taken and left as it is, and Ctrl-C or TERM ends
// the program and every helper quietly, with the status of an interrupted command.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { displayTaken, lockOf, socketOf } from "../shell/displays.mjs";
import { programExecutable, runTool, waitFor } from "../shell/rig.mjs";
import { helperProcesses, runCommand, script, startCommand, stillRunning, stopCommand } from "./commands.mjs";

const OWN_DISPLAY = script("own-display.sh");
const isFree = (n) => !displayTaken(n);

/** A display number with a free one above it, far above those the tests' displays take (from :100). */
function freeDisplay() {
  for (let n = 400 + (process.pid % 300) * 3; n < 5000; n++) if (isFree(n) && isFree(n + 1)) return n;
  throw new Error("no free display number");
}

const answers = (n) =>
  runTool("xdpyinfo", ["-display", `:${n}`], { env: { ...process.env, DISPLAY: "" } }).then(
    () => true,
    () => false,
  );

// Reported by the helpers when the X server or the bus goes before its clients.
const HELPER_ERRORS = /XIO|Fatal IO error|Failed to launch bus|killed by signal|Terminated|Killed/i;

describe("a display that another run holds (scripts/own-display.sh)", () => {
  const started = [];
  after(async () => {
    for (const run of started) await stopCommand(run);
  });

  // Each holder runs in a network namespace of its own, the second run in another one.
  const holders = [
    {
      name: "a run of scripts/own-display.sh",
      start: (n) => startCommand(OWN_DISPLAY, [`:${n}`, "sleep", "600"], { ownNetwork: true }),
      reason: (n) => new RegExp(`its lock /tmp/\\.X${n}-lock is held by process \\d+ \\([^)]*own-display\\.sh :${n}`),
      keepsLock: true,
      answers: true,
    },
    {
      name: "an X server that wrote no lock (-displayfd)",
      start: (n) => startCommand("Xvfb", [`:${n}`, "-nolisten", "tcp", "-noreset", "-displayfd", "1"], { ownNetwork: true }),
      reason: (n) => new RegExp(`its socket /tmp/\\.X11-unix/X${n} is there`),
      keepsLock: false,
      answers: true,
    },
    {
      name: "a lock left by a process that has ended",
      start: (n) => {
        writeFileSync(lockOf(n), `${String(2 ** 22 + 17).padStart(10)}\n`);
        return null;
      },
      reason: (n) => new RegExp(`its lock /tmp/\\.X${n}-lock was left by process ${2 ** 22 + 17}, which has ended`),
      keepsLock: true,
      answers: false,
    },
  ];

  for (const holder of holders) {
    it(`${holder.name}: the second run says the display is taken, names the next free one and leaves it as it was`, async () => {
      const n = freeDisplay();
      const first = holder.start(n);
      if (first) started.push(first);
      try {
        if (holder.answers) await waitFor(() => answers(n), Boolean, { what: `:${n} to answer` });
        const lockBefore = holder.keepsLock ? readFileSync(lockOf(n), "utf8") : null;
        const socketBefore = holder.answers ? statSync(socketOf(n)).ino : null;

        const second = await runCommand(OWN_DISPLAY, [`:${n}`, "sleep", "600"], { ownNetwork: true });
        assert.equal(second.code, 1, second.output);
        assert.match(second.output, new RegExp(`display :${n} is taken: `));
        assert.match(second.output, holder.reason(n));
        assert.match(second.output, new RegExp(`The next free one is :${n + 1} \\(DROVIKA_RUN_DISPLAY=:${n + 1} scripts/run\\.sh\\)`));
        assert.doesNotMatch(second.output, /Starting a display/);

        if (holder.keepsLock) assert.equal(readFileSync(lockOf(n), "utf8"), lockBefore);
        else assert.equal(existsSync(lockOf(n)), false, "the second run left a lock behind");
        if (holder.answers) {
          assert.equal(statSync(socketOf(n)).ino, socketBefore, "the first run's socket was replaced");
          assert.equal(await answers(n), true, `the first run's :${n} no longer answers from outside`);
        }
        assert.ok(isFree(n + 1), "the second run took the next display");
      } finally {
        await stopCommand(first);
        if (!first) rmSync(lockOf(n), { force: true });
      }
      if (first) assert.ok(isFree(n), "the first run did not clear its own display");
    });
  }
});

describe("the end of a run on a display of its own (scripts/own-display.sh)", () => {
  const folders = [];
  after(() => {
    for (const folder of folders) rmSync(folder, { recursive: true, force: true });
  });

  /** HOME, XDG folders and TMPDIR of the run's own, as scripts/run.sh gives them. */
  function runEnvironment() {
    const root = mkdtempSync(path.join(tmpdir(), "drovika-own-display-"));
    folders.push(root);
    const env = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1", GDK_BACKEND: "x11", LANG: "C.UTF-8", DISPLAY: "" };
    for (const [name, folder] of Object.entries({ HOME: "home", XDG_CONFIG_HOME: "config", XDG_DATA_HOME: "data", XDG_CACHE_HOME: "cache", XDG_RUNTIME_DIR: "runtime", TMPDIR: "tmp" })) {
      env[name] = path.join(root, folder);
      mkdirSync(env[name], { mode: 0o700 });
    }
    return env;
  }

  it("ends with its command, with the command's status, after the command had the display, the bus, the tray host and the notifications", async () => {
    const n = freeDisplay();
    const env = runEnvironment();
    const check = [
      "xdpyinfo >/dev/null",
      "xwininfo -name panel | grep -q IsViewable",
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'",
      "exit 3",
    ].join(" && ");
    const run = await runCommand(OWN_DISPLAY, [`:${n}`, "sh", "-c", check], { env });
    assert.equal(run.code, 3, run.output);
    assert.ok(isFree(n), "the display's lock or socket stayed");
    assert.deepEqual(readdirSync(env.TMPDIR), []);
  });

  for (const [signal, shellStatus] of [
    ["SIGINT", 130],
    ["SIGTERM", 143],
  ]) {
    it(`${signal} (a shell shows ${shellStatus}) ends the program, then every helper, without an error line`, async () => {
      const n = freeDisplay();
      const env = runEnvironment();
      const run = startCommand(OWN_DISPLAY, [`:${n}`, programExecutable], { env });
      try {
        // The updater says this once the main window's page has loaded.
        await run.waitForOutput(/no update: /, "the program's main page to load");
        const helpers = helperProcesses(run.pid);
        assert.ok(helpers.length >= 6, `helpers: ${JSON.stringify(helpers)}`);
        const mark = run.output().length;

        run.signalGroup(signal);
        const end = await run.done;
        assert.deepEqual(end, { code: null, signal }, run.output());
        const afterSignal = run.outputSince(mark);
        assert.doesNotMatch(afterSignal, HELPER_ERRORS, `after ${signal}:\n${afterSignal}`);
        assert.deepEqual(stillRunning(helpers), [], "processes of the run outlived it");
        assert.ok(isFree(n), "the display's lock or socket stayed");
        assert.deepEqual(readdirSync(env.TMPDIR), []);
      } finally {
        await stopCommand(run);
      }
    });
  }
});
