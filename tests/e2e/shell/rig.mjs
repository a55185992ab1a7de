// The shell's integration-test rig: a window system of its own (Xvfb, openbox, a session bus,
// optionally a tray host and a notification daemon), temporary HOME and XDG folders, and the
// built executable driven through its test control channel. Every process it starts is ended
// by PID in stop(). See tests/e2e/README.md.
import { spawn, execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { ANSWER_LIMIT_MS } from "../limits.mjs";
import { claimDisplay } from "./displays.mjs";

const execFileAsync = promisify(execFile);
/**
 * Runs a tool of the window system (xprop, xwininfo, xdotool, ...) and answers its output. Now and
 * then the X server never answers a client that connected while another one held the server
 * (openbox does while it manages a window): such a run is ended after `timeout` and fails, so
 * a poll connects afresh instead of waiting for ever.
 */
export function runTool(command, args, { timeout = 8000, ...options } = {}) {
  return execFileAsync(command, args, { timeout, killSignal: "SIGKILL", ...options });
}
const run = runTool;
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

export const buildDir = path.resolve(repoRoot, process.env.DROVIKA_BUILD_DIR ?? "build/test");
/** The program's executable; DROVIKA_SHELL_EXECUTABLE names another one. */
export const programExecutable = process.env.DROVIKA_SHELL_EXECUTABLE ?? path.join(buildDir, "desktop/drovika-merchant");
/** The platform's own fixture application (three windows over a fixture page). */
export const fixtureExecutable = path.join(buildDir, "platform/tests/drovika-shell-fixture");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export { ANSWER_LIMIT_MS };
export const STILL_RUNNING = "still running";

/** The exit status of `proc` once it ends, or STILL_RUNNING when it runs past `limit`. */
export async function endOf(proc, limit = ANSWER_LIMIT_MS) {
  let timer;
  const overdue = new Promise((resolve) => (timer = setTimeout(() => resolve(STILL_RUNNING), limit)));
  try {
    return await Promise.race([proc.done, overdue]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Polls `probe` until `accept` holds for its value (errors count as "not yet"); returns the value.
 * The time-out is on the monotonic clock, which no setting of the wall clock moves.
 */
export async function waitFor(probe, accept = Boolean, { timeout = ANSWER_LIMIT_MS, interval = 100, what = "condition" } = {}) {
  const deadline = performance.now() + timeout;
  let last;
  let lastError;
  for (;;) {
    // A probe that never settles ends the wait at its deadline all the same.
    let overdue;
    const late = new Promise((_, reject) => {
      overdue = setTimeout(() => reject(new Error("the probe did not answer")), Math.max(deadline - performance.now(), 0) + 1000);
    });
    try {
      last = await Promise.race([probe(), late]);
      if (accept(last)) return last;
    } catch (error) {
      lastError = error;
    } finally {
      clearTimeout(overdue);
    }
    if (performance.now() > deadline) {
      const seen = lastError ? lastError.message : JSON.stringify(last);
      throw new Error(`timed out waiting for ${what} (last: ${seen})`);
    }
    await sleep(interval);
  }
}

function requireTool(tool) {
  const found = (process.env.PATH ?? "/usr/bin:/bin").split(":").some((dir) => existsSync(path.join(dir, tool)));
  if (!found) throw new Error(`${tool} is missing: run scripts/install-deps.sh`);
}

// A child process whose output is kept for diagnostics.
function startProcess(command, args, env, name) {
  const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const proc = { name, child, pid: child.pid, output: "", exited: false, code: null };
  const keep = (chunk) => {
    proc.output += chunk.toString();
    if (proc.output.length > 200_000) proc.output = proc.output.slice(-100_000);
  };
  child.stdout.on("data", keep);
  child.stderr.on("data", keep);
  proc.done = new Promise((resolve) => {
    child.on("exit", (code, signal) => {
      proc.exited = true;
      proc.code = code ?? signal;
      resolve(proc.code);
    });
    child.on("error", (error) => {
      proc.exited = true;
      proc.code = error.message;
      resolve(proc.code);
    });
  });
  return proc;
}

function waitForOutput(proc, pattern, timeout = ANSWER_LIMIT_MS) {
  return waitFor(
    () => {
      if (proc.exited) throw new Error(`${proc.name} ended (${proc.code}): ${proc.output.slice(-2000)}`);
      return proc.output.match(pattern);
    },
    Boolean,
    { timeout, interval: 20, what: `${proc.name} to print ${pattern}` },
  );
}

/** Every live descendant of `pid` (the web engine's helpers of a shell), read from /proc. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

/** The web engine's page processes of `shell` (one serves every window's pages), read from /proc. */
export function webProcesses(shell) {
  return descendants(shell.pid).filter((pid) => {
    try {
      return path.basename(readlinkSync(`/proc/${pid}/exe`)) === "WebKitWebProcess";
    } catch {
      return false;
    }
  });
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    const state = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.[0];
    return state !== "Z";
  } catch {
    return false;
  }
}

function kill(pid, signal) {
  try {
    process.kill(pid, signal);
  } catch {
    // already gone
  }
}

// Ends a process, then whatever it left behind (a browser's helpers, say).
async function endProcess(proc, { grace = 3000 } = {}) {
  if (!proc || proc.exited) return;
  const helpers = descendants(proc.pid);
  kill(proc.pid, "SIGTERM");
  const ended = await Promise.race([proc.done.then(() => true), sleep(grace).then(() => false)]);
  if (!ended) {
    kill(proc.pid, "SIGKILL");
    await proc.done;
  }
  await waitFor(() => helpers.every((pid) => !alive(pid)), Boolean, { timeout: grace, what: "helpers to end" }).catch(() => {});
  for (const pid of helpers) if (alive(pid)) kill(pid, "SIGKILL");
}

function parseXwininfo(text) {
  const number = (label) => {
    const match = text.match(new RegExp(`${label}:\\s+(-?\\d+)`));
    return match ? Number(match[1]) : undefined;
  };
  return {
    id: text.match(/Window id: (0x[0-9a-f]+)/)?.[1],
    x: number("Absolute upper-left X"),
    y: number("Absolute upper-left Y"),
    width: number("Width"),
    height: number("Height"),
    mapped: /Map State: IsViewable/.test(text),
  };
}

// Openbox announces itself before it manages windows, and drops a window mapped in between
// (trayer's panel, say). Waits until a probe window is managed, mapping it again if it was dropped.
async function waitForWindowManagement(env) {
  const name = "drovika-wm-probe";
  const probe = startProcess("xev", ["-geometry", "1x1+0+0", "-name", name], env, "xev");
  try {
    await waitFor(
      async () => {
        const window = parseXwininfo((await run("xwininfo", ["-name", name], { env })).stdout);
        if (/window state/.test((await run("xprop", ["-id", window.id, "WM_STATE"], { env })).stdout)) return true;
        if (!window.mapped) await run("xdotool", ["windowmap", window.id], { env });
        return false;
      },
      Boolean,
      { interval: 100, what: "openbox to manage a window" },
    );
  } finally {
    await endProcess(probe);
  }
}

/**
 * A window system of its own: Xvfb on a free display (1920x1080x24; the first free one from
 * `displayFrom`, see displays.mjs), openbox, a session bus, and on request `trayer` (tray host)
 * and a notification daemon; plus temporary HOME and XDG folders that survive application
 * restarts within the session.
 */
export async function startSession({ tray = false, notifications = false, screen = "1920x1080x24", displayFrom } = {}) {
  for (const tool of ["Xvfb", "openbox", "dbus-daemon", "xwininfo", "xev", "xdotool"]) requireTool(tool);
  if (tray) requireTool("trayer");
  const root = mkdtempSync(path.join(tmpdir(), "drovika-shell-"));
  const dirs = {
    root,
    home: path.join(root, "home"),
    config: path.join(root, "config"),
    data: path.join(root, "data"),
    cache: path.join(root, "cache"),
    runtime: path.join(root, "runtime"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
  chmodSync(dirs.runtime, 0o700);

  const processes = [];
  const session = {
    dirs,
    processes,
    display: null,
    env: null,
    /** The environment every process of this session runs with. */
    baseEnv: {
      PATH: process.env.PATH ?? "/usr/local/bin:/usr/bin:/bin",
      LANG: "C.UTF-8",
      HOME: dirs.home,
      XDG_CONFIG_HOME: dirs.config,
      XDG_DATA_HOME: dirs.data,
      XDG_CACHE_HOME: dirs.cache,
      XDG_RUNTIME_DIR: dirs.runtime,
      GDK_BACKEND: "x11",
      NO_AT_BRIDGE: "1",
      // Xvfb offers only Mesa's software GL, in which WebKit's GPU painting thread now and
      // then crashes; paint on the CPU as a machine without a GPU would.
      WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1",
    },
  };
  /** Geometry of the first window with this exact title, from xwininfo (client area, root coordinates). */
  session.xwininfo = async (title) => parseXwininfo((await run("xwininfo", ["-name", title], { env: session.env })).stdout);
  /** A PNG of the whole screen (imagemagick's import); the folder is made if a fresh checkout lacks it. */
  session.screenshot = (file) => {
    mkdirSync(path.dirname(file), { recursive: true });
    return run("import", ["-window", "root", file], { env: session.env, timeout: 60000 });
  };
  session.launch = (options) => launchShell(session, options);
  /** Starts another program in this session (its environment, ended by stop()); returns { pid, output, done, exited, code }. */
  session.spawn = (command, args = [], env = {}) => {
    const proc = startProcess(command, args, { ...session.env, ...env }, path.basename(command));
    processes.push(proc);
    return proc;
  };
  session.stop = () => stopSession(session);
  try {
    session.claim = claimDisplay(displayFrom);
    session.display = `:${session.claim.number}`;
    // -noreset: by default the server resets when its last client leaves and drops whoever
    // connects meanwhile (openbox, when a quick xprop ended before it connected). It says on
    // -displayfd's descriptor when it listens.
    const xvfb = startProcess(
      "Xvfb",
      [session.display, "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-displayfd", "1"],
      session.baseEnv,
      "Xvfb",
    );
    processes.push(xvfb);
    await waitForOutput(xvfb, new RegExp(`^${session.claim.number}\\s*$`, "m"));
    session.env = { ...session.baseEnv, DISPLAY: session.display };

    const dbus = startProcess("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], session.env, "dbus-daemon");
    processes.push(dbus);
    const [address] = await waitForOutput(dbus, /^unix:\S+/m);
    session.env.DBUS_SESSION_BUS_ADDRESS = address;

    processes.push(startProcess("openbox", ["--sm-disable"], session.env, "openbox"));
    await waitFor(() => run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env: session.env }), ({ stdout }) => /window id/.test(stdout), {
      what: "openbox to manage the screen",
    });
    await waitForWindowManagement(session.env);
    if (notifications) {
      processes.push(startProcess("/usr/lib/notification-daemon/notification-daemon", [], session.env, "notification-daemon"));
    }
    if (tray) {
      processes.push(
        startProcess("trayer", ["--SetDockType", "true", "--SetPartialStrut", "true", "--edge", "bottom", "--height", "32"], session.env, "trayer"),
      );
      await waitFor(() => session.xwininfo("panel"), (g) => g.mapped, { what: "trayer to map its panel" });
    }
  } catch (error) {
    await stopSession(session);
    throw error;
  }

  return session;
}

async function stopSession(session) {
  for (const proc of [...session.processes].reverse()) await endProcess(proc);
  session.claim?.release();
  if (!process.env.DROVIKA_KEEP_RIG) {
    rmSync(session.dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/**
 * Hides a signed-out shell's main window for good. The launcher's page shows main once it has
 * booted, which may come after main's own page: main is closed until it stays hidden.
 */
export async function hideSignedOutMain(shell) {
  await shell.waitForPage("launcher");
  await waitFor(
    async () => {
      await shell.closeRequest("main");
      await sleep(1000);
      return shell.window("main");
    },
    (w) => !w.visible,
    { what: "main to stay hidden" },
  );
}

/** Launches the shell on `session`; resolves once its control channel answers. */
export async function launchShell(session, { executable = programExecutable, args = [], env = {}, timeout = ANSWER_LIMIT_MS } = {}) {
  if (!existsSync(executable)) throw new Error(`no shell executable at ${executable} (build with DROVIKA_TEST_HOOKS=ON)`);
  const proc = startProcess(executable, args, { ...session.env, DROVIKA_TEST_CONTROL_PORT: "0", ...env }, path.basename(executable));
  session.processes.push(proc);
  const [, port] = await waitForOutput(proc, /drovika-test-control: listening on 127\.0\.0\.1:(\d+)/, timeout);
  return connectShell(session, proc, port);
}

/**
 * A process of the session that the rig did not start itself (a shell started again by the
 * shell): its output is `outputOf()`, and stop() ends it by PID.
 */
export function adoptProcess(session, pid, name, outputOf = () => "") {
  const proc = { name, pid, exited: false, code: null };
  Object.defineProperty(proc, "output", { get: outputOf });
  proc.done = new Promise((resolve) => {
    const poll = setInterval(() => {
      if (alive(pid)) return;
      clearInterval(poll);
      proc.exited = true;
      resolve(null);
    }, 50);
  });
  session.processes.push(proc);
  return proc;
}

/** The control-channel client of a shell process listening on `port`. */
export function connectShell(session, proc, port) {
  const base = `http://127.0.0.1:${port}`;
  let helpers = [];

  async function request(method, route, body) {
    const reply = await fetch(base + route, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await reply.json();
    if (answer && typeof answer === "object" && !Array.isArray(answer) && "error" in answer) {
      throw new Error(answer.error);
    }
    return answer;
  }

  const shell = {
    session,
    process: proc,
    pid: proc.pid,
    url: base,
    /** Runs `script` as the body of an async function in the page of window `label`; resolves with its JSON value. */
    async evalIn(label, script) {
      return (await request("POST", "/eval", { label, script })).value;
    },
    /** Every window: label, visible, title, url, scale, focused, inner {width, height}, outer {x, y, width, height} (physical). */
    windows: () => request("GET", "/windows"),
    async window(label) {
      return (await shell.windows()).find((w) => w.label === label);
    },
    trays: () => request("GET", "/trays"),
    /** Each tray icon's id and the tray it went to: "StatusNotifierItem" or "XEmbed". */
    trayKinds: () => request("GET", "/tray-kinds"),
    /** A tray event for the tray icon `id` (default: the first): kind click|double-click|enter|move|leave, button left|right|middle, state up|down. */
    trayEvent: ({ id, kind = "click", button = "left", state = "up" } = {}) => request("POST", "/tray-event", { id, kind, button, state }),
    /** A click on the application menu item `id` (the tray menu's items). */
    menuEvent: (id) => request("POST", "/menu-event", { id }),
    /** Asks to close window `label` as its title bar's close button does. */
    closeRequest: (label) => request("POST", "/close-request", { label }),
    /** Holds the shell's main loop for `ms` milliseconds (answered before the hold begins). */
    hold: (ms) => request("POST", "/hold", { ms }),
    /** Waits until the page of `label` has loaded with the page interface in place. */
    waitForPage: (label, options) =>
      waitFor(() => shell.evalIn(label, "return document.readyState === 'complete' && !!window.__drovikaShell"), Boolean, {
        what: `the page of ${label}`,
        ...options,
      }),
    xwininfo: (title) => session.xwininfo(title),
    output: () => proc.output,
    /** Asks the application to exit and waits for its end; resolves with its exit status. */
    async exit(timeoutMs = ANSWER_LIMIT_MS) {
      if (proc.exited) return proc.code;
      helpers = descendants(proc.pid);
      await request("POST", "/exit", {}).catch(() => {});
      if ((await endOf(proc, timeoutMs)) === STILL_RUNNING) throw new Error(`the shell did not exit within ${timeoutMs} ms`);
      await waitFor(() => helpers.every((pid) => !alive(pid)), Boolean, { timeout: 5000, what: "the web engine's helpers to end" }).catch(() => {});
      return proc.code;
    },
    /** Ends the shell (gracefully first) and every helper process it started. */
    async stop() {
      if (!proc.exited) {
        await shell.exit().catch(() => {});
        if (!proc.exited) {
          helpers = descendants(proc.pid);
          await endProcess(proc);
        }
      }
      for (const pid of helpers) if (alive(pid)) kill(pid, "SIGKILL");
    },
  };
  return shell;
}

/**
 * How long one control request to the shell takes, in ms; Infinity when none came within `limit`.
 * With `label`, the request is a round trip to that window's page (the one web process runs them all).
 */
export async function answerTime(shell, limit, label) {
  const start = performance.now();
  const signal = AbortSignal.timeout(limit);
  const roundTrip = { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ label, script: "return 1" }), signal };
  try {
    const reply = await fetch(`${shell.url}/${label ? "eval" : "windows"}`, label ? roundTrip : { signal });
    await reply.json();
    return performance.now() - start;
  } catch {
    return Infinity;
  }
}

/**
 * Asks `ask(limit)` (which answers a time in ms, Infinity for no answer within `limit`) every
 * `every` ms (0: one after the other) for `during` ms or until the promise `until` settles, one
 * question at a time, and answers each one's time.
 */
export async function watchAnswers(ask, { every = 0, during = Infinity, until, limit = 30000 }) {
  let settled = false;
  until?.then(
    () => (settled = true),
    () => (settled = true),
  );
  const times = [];
  const end = performance.now() + during;
  while (performance.now() < end && !settled) {
    const sent = performance.now();
    times.push(await ask(limit));
    const next = sent + every - performance.now();
    if (next > 0) await sleep(next);
  }
  return times;
}

/**
 * Watches control requests to the shell (`watchAnswers`): the control channel runs on the shell's
 * main thread, so the slowest answer is the worst stall of that thread.
 */
export function watchMainThread(shell, options) {
  return watchAnswers((limit) => answerTime(shell, limit, options.label), options);
}

/** The same watch on round trips to the page of window `label`. */
export function watchPage(shell, label, options) {
  return watchMainThread(shell, { ...options, label });
}

/** One session with one shell in it; stop() ends both. */
export async function startShell({ tray, notifications, ...launchOptions } = {}) {
  const session = await startSession({ tray, notifications });
  // stop() ends the session too; restart() exits and starts a new shell in the same folders.
  const own = (shell) => {
    const stopShell = shell.stop;
    shell.stop = async () => {
      await stopShell();
      await session.stop();
    };
    shell.restart = async (options = launchOptions) => {
      await shell.exit();
      return own(await launchShell(session, options));
    };
    return shell;
  };
  try {
    return own(await launchShell(session, launchOptions));
  } catch (error) {
    await session.stop();
    throw error;
  }
}

/** A shell as startShell gives it, once the pages of its three start-up windows have loaded. */
export async function startShellWithPages(options) {
  const shell = await startShell(options);
  for (const label of ["main", "create", "active"]) await shell.waitForPage(label);
  return shell;
}
