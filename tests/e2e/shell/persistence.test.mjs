// Local storage survives quitting and starting again, even for a write made just before quit;
// a log-out, a shut-down or Ctrl+C (SIGTERM, SIGHUP, SIGINT) quits the same way.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { afterEach, test } from "node:test";

import { endOf, startShell } from "./rig.mjs";

let shell;

afterEach(async () => {
  await shell?.stop();
  shell = undefined;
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

test("SIGTERM, SIGHUP and SIGINT quit as the tray's quit does: status 0, and a write made just before is kept", async () => {
  shell = await startShell();
  for (const signal of ["SIGTERM", "SIGHUP", "SIGINT"]) {
    await shell.waitForPage("main");
    const value = `kept-${signal}-${Date.now()}`;
    await shell.evalIn("main", `localStorage.setItem("e2e-persist", ${JSON.stringify(value)}); return true`);
    process.kill(shell.pid, signal);
    // An ordinary quit takes well under a second.
    const status = await endOf(shell.process);
    assert.equal(status, 0, `${signal} ends the process normally`);

    shell = await shell.restart();
    await shell.waitForPage("main");
    assert.equal(await shell.evalIn("main", "return localStorage.getItem('e2e-persist')"), value, `${signal}: the write is kept`);
  }
});
