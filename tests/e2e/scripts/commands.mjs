// The repository's scripts run as a terminal runs a command: in a process group of their own (a
// Ctrl-C reaches the whole group), their output kept, and on request on a network of their own.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { endOf, waitFor } from "../shell/rig.mjs";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const script = (name) => path.join(repoRoot, "scripts", name);

const PATH = `${process.env.PATH ?? "/usr/bin:/bin"}:/usr/sbin:/sbin`;
// A network namespace with only its loopback, as scripts/own-network.sh makes one.
const OWN_NETWORK = ["sh", "-c", 'ip link set lo up && exec "$@"', "own-network"];
const unshareFlags = () => (process.getuid() === 0 ? ["--net"] : ["--map-root-user", "--net"]);

/**
 * Starts `command`; returns { pid, child, done ({code, signal} once ended), output(), outputSince(mark),
 * waitForOutput(pattern), signalGroup(signal) }.
 */
export function startCommand(command, args = [], { env = {}, cwd = repoRoot, ownNetwork = false } = {}) {
  const [file, argv] = ownNetwork ? ["unshare", [...unshareFlags(), ...OWN_NETWORK, command, ...args]] : [command, args];
  const child = spawn(file, argv, { cwd, env: { ...process.env, PATH, ...env }, detached: true, stdio: ["pipe", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const run = {
    pid: child.pid,
    child,
    exited: false,
    done: new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal }))),
    output: () => output,
    outputSince: (mark) => output.slice(mark),
    waitForOutput: (pattern, what = `${path.basename(command)} to print ${pattern}`) =>
      waitFor(
        () => {
          if (run.exited) throw new Error(`${command} ended: ${output.slice(-3000)}`);
          return output.match(pattern);
        },
        Boolean,
        { interval: 50, what },
      ),
    /** As a terminal's Ctrl-C (SIGINT) or a kill of the whole job. */
    signalGroup: (signal) => process.kill(-child.pid, signal),
  };
  run.done.then(() => (run.exited = true));
  return run;
}

/** Runs `command` to its end (a hang fails the test at the common limit); answers { code, signal, output }. */
export async function runCommand(command, args, options) {
  const run = startCommand(command, args, options);
  const end = await endOf(run);
  if (typeof end === "string") {
    run.signalGroup("SIGKILL");
    throw new Error(`${command} ${args.join(" ")} did not end: ${run.output().slice(-3000)}`);
  }
  return { ...end, output: run.output() };
}

/** Ends what a test started and left running (its whole process group), and waits for it. */
export async function stopCommand(run) {
  if (!run || run.exited) return;
  try {
    run.signalGroup("SIGTERM");
  } catch {
    // already gone
  }
  if (typeof (await endOf(run)) === "string") run.signalGroup("SIGKILL");
  await run.done;
}

function statOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const [state, ppid, , session] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    // A zombie has ended; only its parent has not collected it yet.
    return state === "Z" ? null : { ppid: Number(ppid), session: Number(session) };
  } catch {
    return null;
  }
}

/** Every live process of the sessions that `parent`'s children lead (the helpers a script started). */
export function helperProcesses(parent) {
  const all = readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map((entry) => ({ pid: Number(entry), ...statOf(entry) }))
    .filter((p) => p.session);
  const sessions = new Set(all.filter((p) => p.ppid === parent && p.session === p.pid).map((p) => p.session));
  return all.filter((p) => sessions.has(p.session));
}

/** Those of `processes` ({pid, session}) that still run in the same session. */
export function stillRunning(processes) {
  return processes.filter((p) => statOf(p.pid)?.session === p.session);
}
