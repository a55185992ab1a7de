// The display numbers of the tests' X servers, chosen as scripts/own-display.sh chooses one (and
// the C++ tests' desktop, platform/gtk/services/tests/display_claim.cpp). A display is taken while
// its lock or its file socket is there, or a server of this network namespace listens on its
// abstract socket: an X server in a network namespace of its own sees none of the machine's
// abstract sockets, and would replace the file socket of a display held outside (and remove it
// when it ends), which then could no longer be reached through it.
import { linkSync, lstatSync, readFileSync, rmSync, unlinkSync, writeFileSync } from "node:fs";

export const lockOf = (n) => `/tmp/.X${n}-lock`;
export const socketOf = (n) => `/tmp/.X11-unix/X${n}`;
/** Where the search starts: above a desktop's :0 and the :77 of scripts/run.sh. */
const DISPLAY_FROM = Number(process.env.DROVIKA_TEST_DISPLAY_FROM ?? 100);

const present = (file) => lstatSync(file, { throwIfNoEntry: false }) !== undefined;

function listensHere(n) {
  try {
    return readFileSync("/proc/net/unix", "utf8").includes(` @${socketOf(n)}\n`);
  } catch {
    return false;
  }
}

const hasServer = (n) => present(socketOf(n)) || listensHere(n);
export const displayTaken = (n) => present(lockOf(n)) || hasServer(n);

// An X server's lock: its pid in eleven characters. Written beside and linked into place, so that
// the lock is there whole or not at all, and only if no one else's is.
function takeLock(n) {
  const beside = `/tmp/.tX${n}-lock.${process.pid}`;
  rmSync(beside, { force: true });
  writeFileSync(beside, `${String(process.pid).padStart(10)}\n`, { flag: "wx" });
  try {
    linkSync(beside, lockOf(n));
    return true;
  } catch {
    return false;
  } finally {
    unlinkSync(beside);
  }
}

function releaseLock(n) {
  try {
    if (Number(readFileSync(lockOf(n), "utf8")) === process.pid) unlinkSync(lockOf(n));
  } catch {
    // gone already
  }
}

/**
 * Claims the first free display from `from` for an X server this process starts: answers
 * { number, release() }. release(), once that server has ended, removes the lock if it is still
 * this process's; the server removes its own socket.
 */
export function claimDisplay(from = DISPLAY_FROM) {
  for (let n = from; n < from + 1000; n++) {
    if (displayTaken(n) || !takeLock(n)) continue;
    // A server without a lock may have come between the look and the lock: the number is its.
    if (hasServer(n)) {
      releaseLock(n);
      continue;
    }
    let released = false;
    return {
      number: n,
      release() {
        if (!released) releaseLock(n);
        released = true;
      },
    };
  }
  throw new Error(`no free X display from :${from} to :${from + 999}`);
}
