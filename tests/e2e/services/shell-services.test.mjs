// The operating-system services of the real shell on a desktop of its own: the tray icon in an
// XEmbed tray, a page's notification on the session bus, the start-at-login entry, and an
// outbound link opened by the desktop's URL handler.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { randomUUID } from "node:crypto";
import { chmodSync, existsSync, linkSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { descendants, programExecutable, startSession, waitFor } from "../shell/rig.mjs";

const run = promisify(execFile);
const screenshotDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../../build/screenshots/services");

// A folder name that breaks any command line built without quoting. (No "%": GIO looks for the
// program before it undoes the entry's "%%", so GIO cannot start such a path at all.)
const hostileFolder = `Mes apps $(id) 'x' "q" \`b\` \\ ; & #`;

let session;
let shell;
let program;
let monitor;
let urlRecord;

// A stand-in web browser in the session's own XDG folders: GIO's default handler for http and
// https, recording the arguments it was started with.
function registerUrlHandler(dirs) {
  urlRecord = path.join(dirs.root, "opened-url");
  const handler = path.join(dirs.root, "record-url");
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\0' "$@" > '${urlRecord}.part'\nmv '${urlRecord}.part' '${urlRecord}'\n`);
  chmodSync(handler, 0o755);
  const applications = path.join(dirs.data, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    path.join(applications, "drovika-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${handler} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
  );
  writeFileSync(
    path.join(dirs.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=drovika-test-browser.desktop\n" +
      "x-scheme-handler/https=drovika-test-browser.desktop\n",
  );
}

before(async () => {
  session = await startSession({ tray: true, notifications: true });
  registerUrlHandler(session.dirs);
  monitor = session.spawn("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications',member='Notify'"]);
  // The program, under a hostile path (a hard link: /proc/self/exe names the link's path).
  const folder = path.join(session.dirs.root, hostileFolder);
  mkdirSync(folder);
  program = path.join(folder, "drovika-merchant");
  linkSync(programExecutable, program);
  shell = await session.launch({ executable: program });
  await shell.waitForPage("main");
});

after(async () => {
  await shell?.stop();
  await session?.stop();
});

// Live processes running the program (by its path), other than the rig's shell.
function otherPrograms() {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name) && Number(name) !== shell.pid)
    .map((pid) => {
      try {
        const state = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.[0];
        const argv = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").slice(0, -1);
        return state === "Z" ? null : { pid: Number(pid), argv };
      } catch {
        return null;
      }
    })
    .filter((proc) => proc && proc.argv[0] === program);
}

// Ends a program that the rig did not start, its web-engine helpers included: `stopping` may ask
// it to end by itself first.
async function endStarted(pid, stopping = async () => {}) {
  const helpers = descendants(pid);
  const gone = (id) => !existsSync(`/proc/${id}`) || readFileSync(`/proc/${id}/stat`, "utf8").split(") ")[1]?.[0] === "Z";
  const signal = (id, name) => {
    try {
      process.kill(id, name);
    } catch {
      // already gone
    }
  };
  await stopping().catch(() => {});
  if (!(await waitFor(() => gone(pid), Boolean, { timeout: 5000 }).catch(() => false))) {
    signal(pid, "SIGTERM");
    await waitFor(() => gone(pid), Boolean, { timeout: 5000 }).catch(() => signal(pid, "SIGKILL"));
  }
  await waitFor(() => helpers.every(gone), Boolean, { timeout: 5000 }).catch(() => {});
  for (const helper of helpers) if (!gone(helper)) signal(helper, "SIGKILL");
}

test("the tray icon is embedded in the XEmbed tray", async () => {
  // The icon's window carries the program's own name and class.
  const icon = /"drovika-merchant": \("drovika-merchant" "Drovika-merchant"\)\s+(\d+)x(\d+)/;
  const tree = await waitFor(
    async () => (await run("xwininfo", ["-tree", "-name", "panel"], { env: session.env })).stdout,
    (text) => icon.test(text),
    { what: "the tray icon inside trayer's panel" },
  );
  const [, width, height] = tree.match(icon);
  assert.ok(Number(width) >= 16 && Number(height) >= 16, `icon of ${width}x${height}`);
  assert.deepEqual(await shell.trays(), ["drovika-merchant"]);
});

test("a page's notification reaches the notification server with its title and body", async () => {
  const title = "Nouvelle commande REF-42";
  const body = "<b>Client</b> & co";
  // The monitor may still be joining the bus: send until it has seen one.
  const seen = await waitFor(
    async () => {
      await shell.evalIn("main", `new Notification(${JSON.stringify(title)}, { body: ${JSON.stringify(body)} }); return true;`);
      return monitor.output;
    },
    (output) => output.includes(`string "${title}"`),
    { interval: 500, what: "the Notify call on the session bus" },
  );
  // notification-daemon renders markup, so the body arrives escaped and shows as typed.
  assert.ok(seen.includes('string "&lt;b&gt;Client&lt;/b&gt; &amp; co"'), seen.slice(-2000));
  // The application's name, then (after the id it replaces) its icon's name.
  assert.match(seen, /string "Drovika Merchant"\s+uint32 0\s+string "com\.drovika\.merchant\.desktop"/);
  assert.match(seen, /string "desktop-entry"\s+variant\s+string "com\.drovika\.merchant\.desktop"/);
  // The windows' icon (32 x 32 RGBA) as pixels: the program runs from its build folder, where no
  // icon theme holds its icon.
  assert.match(seen, /string "image-data"\s+variant\s+struct \{\s+int32 32\s+int32 32\s+int32 128\s+boolean true\s+int32 8\s+int32 4\s+array of bytes/);
  await new Promise((resolve) => setTimeout(resolve, 1000)); // the bubble's paint
  mkdirSync(screenshotDir, { recursive: true });
  await session.screenshot(path.join(screenshotDir, "notification-with-icon.png"));
});

test("start at login writes an entry that starts this executable with --autostart", async () => {
  const invoke = (command) => shell.evalIn("main", `return await window.__drovikaShell.invoke("plugin:autostart|${command}")`);
  await invoke("enable");
  assert.equal(await invoke("is_enabled"), true);
  const folder = path.join(session.dirs.config, "autostart");
  const [entryName] = readdirSync(folder);
  assert.match(entryName, /\.desktop$/);
  const entry = path.join(folder, entryName);
  assert.match(readFileSync(entry, "utf8"), /^Exec=.*--autostart$/m);

  // GIO starts the entry: the hostile path must arrive as one argument, followed by the flag.
  const launcher = session.spawn("gio", ["launch", entry]);
  assert.equal(await launcher.done, 0, launcher.output);
  const [started] = await waitFor(otherPrograms, (found) => found.length > 0, {
    what: "the program started from its autostart entry",
  });
  await endStarted(started.pid, async () => process.kill(started.pid, "SIGTERM"));
  assert.deepEqual(started.argv, [program, "--autostart"]);

  await invoke("disable");
  assert.equal(await invoke("is_enabled"), false);
  assert.equal(existsSync(entry), false);
});

test("a _blank link opens in the desktop's URL handler and the page stays", async () => {
  const url = "https://127.0.0.1:9/track?id=1&next=$(touch pwned)";
  const before = await shell.windows();
  const pageUrl = await shell.evalIn(
    "main",
    `const link = document.createElement("a");
     link.href = ${JSON.stringify(url)};
     link.target = "_blank";
     link.textContent = "suivre";
     document.body.append(link);
     link.click();
     link.remove();
     return location.href;`,
  );
  await waitFor(() => existsSync(urlRecord), Boolean, { what: "the URL handler to run" });
  assert.equal(readFileSync(urlRecord, "utf8"), url.replace("$(touch pwned)", "$(touch%20pwned)") + "\0");
  const after = await shell.windows();
  assert.equal(after.length, before.length, "no window was opened");
  assert.equal((await shell.window("main")).url, pageUrl);
});

test("restart through the process service ends the program normally and starts it again", async () => {
  const stamp = randomUUID();
  // Written just before the restart: the old process must end normally so the write is kept.
  await shell.evalIn(
    "main",
    `localStorage.setItem("drovika_restart_probe", ${JSON.stringify(stamp)});
     setTimeout(() => window.__drovikaShell.invoke("plugin:process|restart"), 50);
     return true;`,
  );
  assert.equal(await shell.process.done, 0, "the old process ends with status 0");

  // The new process inherits the output, and with it the control channel's announcement.
  const announced = /drovika-test-control: listening on 127\.0\.0\.1:(\d+)/g;
  const [, port] = await waitFor(() => [...shell.output().matchAll(announced)][1], Boolean, {
    what: "the restarted program's control channel",
  });
  const [restarted] = otherPrograms();
  assert.ok(restarted, "the program runs again");
  try {
    const evalInRestarted = async (script) => {
      const reply = await fetch(`http://127.0.0.1:${port}/eval`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ label: "main", script }),
      });
      return (await reply.json()).value;
    };
    const kept = await waitFor(
      () => evalInRestarted("return document.readyState === 'complete' && localStorage.getItem('drovika_restart_probe')"),
      (value) => value === stamp,
      { what: "the value written before the restart" },
    );
    assert.equal(kept, stamp);
  } finally {
    await endStarted(restarted.pid, () => fetch(`http://127.0.0.1:${port}/exit`, { method: "POST", body: "{}" }));
  }
});
