// One process per user and data folder: a second start hands over to the running one and ends.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { endOf, hideSignedOutMain, launchShell, programExecutable, startSession, waitFor } from "./rig.mjs";

const KEYS = 200;

const writeKeys = (prefix) =>
  `for (let i = 0; i < ${KEYS}; i++) localStorage.setItem(${JSON.stringify(prefix)} + i, String(i)); return true;`;
const countKeys = (prefix) =>
  `let n = 0; for (let i = 0; i < ${KEYS}; i++) if (localStorage.getItem(${JSON.stringify(prefix)} + i) === String(i)) n++; return n;`;

/** Starts the program again in `session` and waits for its end: { code, ms, output }. */
async function startAgain(session, args = [], env = {}) {
  const started = performance.now();
  const proc = session.spawn(programExecutable, args, { DROVIKA_TEST_CONTROL_PORT: "0", ...env });
  const code = await endOf(proc);
  return { code, ms: Math.round(performance.now() - started), output: proc.output };
}

describe("with a session bus", () => {
  let session;
  let shell;

  before(async () => {
    session = await startSession();
    shell = await launchShell(session);
    await shell.waitForPage("main");
  });
  after(async () => {
    await shell?.stop();
    await session?.stop();
  });

  it("a second start by hand shows and focuses main, ends with 0 and loses no local storage", async () => {
    assert.equal(await shell.evalIn("main", writeKeys("before-")), true);
    await hideSignedOutMain(shell);

    const second = await startAgain(session);
    console.log(`second start handed over and ended in ${second.ms} ms`);
    assert.equal(second.code, 0, second.output);
    assert.doesNotMatch(second.output, /drovika-test-control: listening/, "the second start built no application");
    await waitFor(() => shell.window("main"), (w) => w.visible && w.focused, { what: "main to show with the focus" });

    // The running process goes on writing to the one data folder; everything is there after a restart.
    assert.equal(await shell.evalIn("main", writeKeys("after-")), true);
    assert.equal(await shell.exit(), 0);
    shell = await launchShell(session);
    await shell.waitForPage("main");
    assert.equal(await shell.evalIn("main", countKeys("before-")), KEYS);
    assert.equal(await shell.evalIn("main", countKeys("after-")), KEYS);
  });

  it("a second start from the login entry shows nothing new", async () => {
    await hideSignedOutMain(shell);
    const before = (await shell.windows()).filter((w) => w.visible).map((w) => w.label);

    const second = await startAgain(session, ["--autostart"]);
    assert.equal(second.code, 0, second.output);
    const afterwards = (await shell.windows()).filter((w) => w.visible).map((w) => w.label);
    assert.deepEqual(afterwards, before);
  });

  it("of two starts at once, one runs and the other hands over to it", async () => {
    assert.equal(await shell.exit(), 0);
    const first = session.spawn(programExecutable, [], { DROVIKA_TEST_CONTROL_PORT: "0" });
    const other = session.spawn(programExecutable, [], { DROVIKA_TEST_CONTROL_PORT: "0" });
    const ended = await Promise.race([first.done.then(() => first), other.done.then(() => other)]);
    assert.equal(ended.code, 0, ended.output);
    const running = ended === first ? other : first;
    assert.equal(running.exited, false, "one of them keeps running");
    const [, port] = await waitFor(() => running.output.match(/drovika-test-control: listening on 127\.0\.0\.1:(\d+)/), Boolean, {
      what: "the running one's control channel",
    });
    await fetch(`http://127.0.0.1:${port}/exit`, { method: "POST", body: "{}", headers: { "content-type": "application/json" } });
    assert.equal(await running.done, 0);
    shell = await launchShell(session);
  });
});

describe("without a session bus", () => {
  let session;
  let shell;
  const noBus = { DBUS_SESSION_BUS_ADDRESS: "" };

  before(async () => {
    session = await startSession();
    shell = await launchShell(session, { env: noBus });
    await shell.waitForPage("main");
  });
  after(async () => {
    await shell?.stop();
    await session?.stop();
  });

  it("the lock in the data folder keeps a second start off the web data", async () => {
    assert.equal(await shell.evalIn("main", writeKeys("lock-")), true);
    const second = await startAgain(session, [], noBus);
    console.log(`second start without a session bus ended in ${second.ms} ms`);
    assert.equal(second.code, 0, second.output);
    assert.match(second.output, /already running on .*without a session bus/);
    assert.doesNotMatch(second.output, /drovika-test-control: listening/);

    assert.equal(await shell.exit(), 0);
    shell = await launchShell(session, { env: noBus });
    await shell.waitForPage("main");
    assert.equal(await shell.evalIn("main", countKeys("lock-")), KEYS);
  });
});
