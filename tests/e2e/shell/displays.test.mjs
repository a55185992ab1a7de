// The tests' own displays beside a display that an X server outside their network namespace holds
// (a merchant's desktop, another run's): the shell tests' rig and the C++ tests' desktop take
// another number, and the display held outside keeps its lock and its socket, through which it
// still answers, while they run and once they have ended.
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { runCommand, startCommand, stopCommand } from "../scripts/commands.mjs";
import { displayTaken, lockOf, socketOf } from "./displays.mjs";
import { buildDir, runTool, startSession, waitFor } from "./rig.mjs";

const desktopTests = path.join(buildDir, "platform/gtk/services/tests/drovika_services_desktop_tests");
// The holder's own screen, so that an answer through its socket is known to come from it.
const HOLDER_SCREEN = "640x480";

/** A display number with free ones above it, apart from the rig's and scripts/own-display.test.mjs's. */
function freeDisplay() {
  for (let n = 2000 + (process.pid % 500) * 4; n < 6000; n++) {
    if ([0, 1, 2, 3].every((step) => !displayTaken(n + step))) return n;
  }
  throw new Error("no free display number");
}

/** The screen of the X server that answers on :n from here, through its file socket. */
async function screenOn(n) {
  const { stdout } = await runTool("xdpyinfo", ["-display", `:${n}`], { env: { ...process.env, DISPLAY: "" } });
  return stdout.match(/dimensions:\s+(\d+x\d+) pixels/)?.[1];
}

const holders = [
  { name: "a desktop's X server (with its lock)", flags: [], hasLock: true },
  { name: "another run's X server without a lock (-displayfd)", flags: ["-displayfd", "1"], hasLock: false },
];

const rigs = [
  {
    name: "the shell tests' rig",
    async run(from, holderIntact) {
      const session = await startSession({ displayFrom: from });
      try {
        const number = session.claim.number;
        assert.equal(Number(readFileSync(lockOf(number), "utf8")), process.pid, "the rig's lock holds the test's pid");
        await holderIntact();
        return number;
      } finally {
        await session.stop();
      }
    },
  },
  {
    name: "the C++ tests' desktop",
    async run(from) {
      assert.ok(existsSync(desktopTests), `no ${desktopTests} (build the test build)`);
      const run = await runCommand(desktopTests, ["--gtest_filter=-*"], { env: { DROVIKA_TEST_DISPLAY_FROM: String(from) } });
      assert.equal(run.code, 0, run.output);
      const [, number] = run.output.match(/test desktop on :(\d+)/) ?? assert.fail(run.output);
      return Number(number);
    },
  },
];

describe("a test display beside one held outside its network namespace", () => {
  for (const holder of holders) {
    for (const rig of rigs) {
      it(`${rig.name} beside ${holder.name}: takes another number and leaves the held one as it was`, async () => {
        const n = freeDisplay();
        const server = startCommand("Xvfb", [`:${n}`, "-screen", "0", `${HOLDER_SCREEN}x24`, "-nolisten", "tcp", "-noreset", ...holder.flags], {
          ownNetwork: true,
        });
        try {
          await waitFor(() => screenOn(n), (screen) => screen === HOLDER_SCREEN, { what: `:${n} to answer` });
          const socket = statSync(socketOf(n)).ino;
          const lock = holder.hasLock ? readFileSync(lockOf(n), "utf8") : null;
          const holderIntact = async () => {
            assert.equal(statSync(socketOf(n), { throwIfNoEntry: false })?.ino, socket, `the socket of :${n} was replaced or removed`);
            if (holder.hasLock) assert.equal(readFileSync(lockOf(n), "utf8"), lock, `the lock of :${n} changed`);
            else assert.equal(existsSync(lockOf(n)), false, `a lock of :${n} was made`);
            assert.equal(await screenOn(n), HOLDER_SCREEN, `:${n} no longer answers through its socket`);
          };

          const taken = await rig.run(n, holderIntact);
          await holderIntact();
          assert.ok(taken > n, `${rig.name} took :${taken}, not a free display above :${n}`);
          assert.equal(displayTaken(taken), false, `${rig.name} left the lock or the socket of :${taken}`);
        } finally {
          await stopCommand(server);
        }
      });
    }
  }
});
