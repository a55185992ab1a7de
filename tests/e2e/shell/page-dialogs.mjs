// The shell's page dialogs as the X server shows them, answered with keys as a merchant would, and
// a watch on the shell's main thread while one is built.
import { readFileSync } from "node:fs";

import { waitFor, watchMainThread } from "./rig.mjs";
import { isMapped, shellWindowsTitled, x } from "./x11.mjs";

/** The shell's dialog over the window `label`: a mapped dialog window bearing its title. */
export async function dialogOver(shell, label) {
  const { env } = shell.session;
  const { title } = await shell.window(label);
  const [id] = await waitFor(
    async () => {
      const shown = [];
      for (const id of await shellWindowsTitled(env, title)) {
        const type = await x(env, "xprop", "-id", id, "_NET_WM_WINDOW_TYPE");
        if (type.includes("_NET_WM_WINDOW_TYPE_DIALOG") && (await isMapped(env, id))) shown.push(id);
      }
      return shown;
    },
    (ids) => ids.length === 1,
    { what: `the dialog over ${label}` },
  );
  const transient = await x(env, "xprop", "-id", id, "WM_TRANSIENT_FOR");
  return { id, title, transient };
}

/** Answers the dialog with keys, as the merchant would (Return: the focused button; Tab: the next). */
export async function press(shell, id, ...keys) {
  const { env } = shell.session;
  await x(env, "xdotool", "windowfocus", "--sync", id);
  for (const key of keys) await x(env, "xdotool", ...(key.startsWith("type:") ? ["type", key.slice(5)] : ["key", key]));
  await waitFor(() => isMapped(env, id), (mapped) => !mapped, { what: "the dialog to close" });
}

/** CPU time the shell's main thread has used so far, in ms (to the kernel's tick). */
function mainThreadCpuMs(pid) {
  const stat = readFileSync(`/proc/${pid}/task/${pid}/stat`, "utf8");
  const [utime, stime] = stat.slice(stat.lastIndexOf(")") + 2).split(" ").slice(11, 13).map(Number);
  return ((utime + stime) * 1000) / 100;
}

/**
 * The page of `label` asks `question` with confirm(); answers the main thread's control-request
 * times from just before the question until its dialog has been shown for `settle` ms, the main
 * thread's CPU time meanwhile, and the dialog (still open: answer it with `press`). The page's
 * dialog holds the one web process, so the page's answer is `answered`, awaited after `press`.
 */
export async function askAndWatch(shell, label, question, { settle = 300 } = {}) {
  let shown;
  const dialog = new Promise((resolve, reject) => {
    shown = { resolve, reject };
  });
  const watch = watchMainThread(shell, { until: dialog });
  const cpuBefore = mainThreadCpuMs(shell.pid);
  const answered = shell.evalIn(label, `setTimeout(() => { window.__answer = confirm(${JSON.stringify(question)}); }, 0); return true;`);
  try {
    const found = await dialogOver(shell, label);
    await new Promise((resolve) => setTimeout(resolve, settle));
    shown.resolve();
    const times = await watch;
    return { ...found, times, cpuMs: mainThreadCpuMs(shell.pid) - cpuBefore, answered };
  } catch (error) {
    shown.reject(error);
    await watch;
    throw error;
  }
}
