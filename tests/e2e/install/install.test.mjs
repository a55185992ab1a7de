// `cmake --install` into a per-user prefix: the tree validates, and the installed program starts
// under a window system of its own and registers itself for start at login.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readlinkSync, realpathSync } from "node:fs";
import path from "node:path";
import { launchShell, startSession, waitFor } from "../shell/rig.mjs";
import { appId, install, pngSize, run } from "./installed.mjs";

test("a per-user install validates and its program starts from the installed tree", async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const prefix = path.join(session.dirs.home, ".local");
  const installed = await install(prefix);

  assert.equal(readlinkSync(installed.launcher), "../lib/drovika-merchant/drovika-merchant");
  assert.deepEqual(JSON.parse(readFileSync(path.join(installed.tree, "tree.json"), "utf8")), { version: "0.2.1" });
  await run("desktop-file-validate", [installed.desktopEntry]);
  await run("appstreamcli", ["validate", "--no-net", "--pedantic", installed.metainfo]);
  const entry = readFileSync(installed.desktopEntry, "utf8");
  assert.match(entry, new RegExp(`^Exec="${installed.launcher}"$`, "m"));
  assert.match(entry, new RegExp(`^Icon=${appId}$`, "m"));
  for (const [size, pixels] of [["32x32", 32], ["128x128", 128], ["256x256", 256]]) {
    assert.deepEqual(pngSize(installed.icon(size)), { width: pixels, height: pixels }, size);
  }
  assert.match(readFileSync(installed.icon("scalable"), "utf8"), /<svg[\s>]/);

  const shell = await launchShell(session, { executable: installed.launcher });
  await shell.waitForPage("main");
  assert.equal(realpathSync(`/proc/${shell.pid}/exe`), installed.executable);
  // The page turns start at login on; the entry starts the installed program.
  const autostart = path.join(session.dirs.config, "autostart", `${appId}.desktop`);
  await waitFor(() => existsSync(autostart), Boolean, { what: "the autostart entry" });
  assert.match(readFileSync(autostart, "utf8"), new RegExp(`^Exec=${installed.executable} --autostart$`, "m"));
  assert.equal(await shell.exit(), 0);
});
