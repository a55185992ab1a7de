// The development-server build: pages come from the dev server, and only its origin is local.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";

import { fixtureExecutable, startShell } from "./rig.mjs";

let shell;
let server;
let origin;

before(async () => {
  server = createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html" });
    response.end(`<!DOCTYPE html><title>dev</title><p>served by the dev server for ${request.url}</p>`);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  shell = await startShell({ executable: fixtureExecutable, env: { DROVIKA_FIXTURE_DEV_URL: `${origin}/` } });
  // The hidden windows load their pages only after main's: each is waited for on its own.
  for (const label of ["main", "create", "active"]) await shell.waitForPage(label);
});

after(async () => {
  await shell?.stop();
  server?.close();
});

test("windows load their pages from the dev server and reach the shell from there", async () => {
  assert.equal((await shell.window("main")).url, `${origin}/index.html?window=main`);
  assert.equal(await shell.evalIn("main", "return await window.__drovikaShell.invoke('show_main')"), null);
  assert.equal(await shell.evalIn("create", "return await window.__drovikaShell.invoke('plugin:window|title')"), "Nouvelle livraison");
});

test("in that build the embedded origin is not ours: a window does not go there", async () => {
  const before = await shell.window("active");
  await shell.evalIn("active", "setTimeout(() => { location.href = 'drovika://app/index.html?window=active'; }, 0); return true");
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal((await shell.window("active")).url, before.url);
  assert.equal(await shell.evalIn("active", "return typeof window.__drovikaShell"), "object");
  const reply = await shell.evalIn(
    "active",
    "return JSON.parse(await window.webkit.messageHandlers.drovika.postMessage(JSON.stringify({ cmd: 'show_main', args: '{}' })))",
  );
  assert.deepEqual(reply, { ok: false, error: "Command show_main not allowed by ACL" });
});
