// Local storage survives quitting and starting again, even for a write made just before quit.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, test } from "node:test";

import { startShell } from "./rig.mjs";

let shell;

after(async () => {
  await shell?.stop();
});

test("a local-storage write made just before quitting is there after a restart", async () => {
  shell = await startShell();
  await shell.waitForPage("main");
  const value = `kept-${Date.now()}`;
  // The write and the quit leave together: nothing waits for the storage to settle.
  await shell.evalIn("main", `localStorage.setItem("e2e-persist", ${JSON.stringify(value)}); return true`);
  await shell.menuEvent("quit");
  assert.equal(await shell.exit(), 0, "the tray's quit ends the process normally");

  // The web data lives under the XDG data folder of the application id.
  const dataDir = path.join(shell.session.dirs.data, "com.drovika.merchant.desktop");
  assert.ok(existsSync(dataDir) && readdirSync(dataDir).length > 0, `${dataDir} holds the web data`);

  shell = await shell.restart();
  await shell.waitForPage("main");
  assert.equal(await shell.evalIn("main", "return localStorage.getItem('e2e-persist')"), value);
  await shell.waitForPage("create");
  assert.equal(await shell.evalIn("create", "return localStorage.getItem('e2e-persist')"), value);
});
