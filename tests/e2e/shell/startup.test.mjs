// The real shell at start-up, on a window system of its own.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";

import { invokeFrom } from "./pages.mjs";
import { startShellWithPages, waitFor } from "./rig.mjs";

let shell;

before(async () => {
  shell = await startShellWithPages({ tray: true });
});

after(async () => {
  await shell?.stop();
});

const callIn = (label, cmd, args) => invokeFrom(shell, label, cmd, args);

test("main is mapped at 1060 x 760, centred, with its title", async () => {
  const main = await waitFor(() => shell.xwininfo("Drovika Merchant"), (g) => g.mapped, { what: "main to map" });
  assert.equal(main.width, 1060);
  assert.equal(main.height, 760);
  // Centred on the 1920 x 1080 screen; the title bar may shift the client area down.
  assert.ok(Math.abs(main.x + main.width / 2 - 960) <= 2, `x ${main.x}`);
  assert.ok(Math.abs(main.y + main.height / 2 - 540) <= 32, `y ${main.y}`);
  assert.equal((await shell.window("main")).title, "Drovika Merchant");
});

test("create and active exist and are hidden", async () => {
  for (const [label, title] of [
    ["create", "Nouvelle livraison"],
    ["active", "Commandes actives"],
  ]) {
    const window = await shell.window(label);
    assert.ok(window, `${label} exists`);
    assert.equal(window.visible, false, `${label} is hidden`);
    assert.equal(window.title, title);
    assert.equal((await shell.xwininfo(title)).mapped, false, `${label} is not mapped`);
  }
});

test("pages of drovika://app are secure contexts with local storage shared across windows", async () => {
  const page = await shell.evalIn("main", "return { origin: location.origin, secure: isSecureContext, storage: typeof localStorage.setItem }");
  assert.deepEqual(page, { origin: "drovika://app", secure: true, storage: "function" });

  await shell.evalIn("create", "window.__e2eStorage = []; addEventListener('storage', (e) => window.__e2eStorage.push([e.key, e.newValue])); return true");
  const value = `probe-${Date.now()}`;
  await shell.evalIn("main", `localStorage.setItem("e2e-probe", ${JSON.stringify(value)}); return true`);
  const seen = await waitFor(() => shell.evalIn("create", "return window.__e2eStorage"), (events) => events.length > 0, {
    what: "the storage event in create",
  });
  assert.deepEqual(seen, [["e2e-probe", value]]);
  assert.equal(await shell.evalIn("active", "return localStorage.getItem('e2e-probe')"), value);
  await shell.evalIn("main", "localStorage.removeItem('e2e-probe'); return true");
});

test("invoke reaches the command handler, and an unknown name is not found", async () => {
  assert.deepEqual(await callIn("main", "show_main"), { value: null });
  assert.deepEqual(await callIn("main", "x"), { error: "Command x not found" });
  assert.deepEqual(await callIn("main", "plugin:window|maximize"), { error: "Command plugin:window|maximize not allowed by ACL" });
});

test("the shell knows each call's window from its channel", async () => {
  for (const window of await shell.windows()) {
    if (!window.url.startsWith("drovika://app/")) continue;
    assert.equal(await shell.evalIn(window.label, "return window.__drovikaShell.label"), window.label);
    assert.deepEqual(await callIn(window.label, "plugin:window|title"), { value: window.title }, window.label);
  }
});

test("window labels follow the platform's rule: letters and digits of any script, - / : _", async () => {
  assert.deepEqual(await callIn("main", "show_details", { orderId: "a b" }), { value: null });
  const orderId = "٣٤-طلب";
  assert.deepEqual(await callIn("main", "show_details", { orderId }), { value: null });
  const labels = (await shell.windows()).map((w) => w.label);
  assert.ok(labels.includes(`details-${orderId}`), labels.join(", "));
  assert.ok(!labels.some((label) => label.includes(" ")), labels.join(", "));
  await shell.waitForPage(`details-${orderId}`);
  await shell.closeRequest(`details-${orderId}`);
  await waitFor(() => shell.window(`details-${orderId}`), (w) => w === undefined, { what: "the details window to close" });
});

test("closing main, from the title bar or from its page, goes through the close handler", async () => {
  const before = await shell.window("main");
  await shell.evalIn("main", "window.__kept = 'state'; return true");
  await shell.closeRequest("main");
  await waitFor(() => shell.window("main"), (w) => w && !w.visible, { what: "main to hide" });
  await shell.menuEvent("show_app");
  await waitFor(() => shell.window("main"), (w) => w?.visible, { what: "show_app to show main" });

  assert.deepEqual(await callIn("main", "plugin:window|close"), { value: null });
  await waitFor(() => shell.window("main"), (w) => w && !w.visible, { what: "main to hide" });
  assert.deepEqual(await callIn("create", "show_main"), { value: null });
  const after = await waitFor(() => shell.window("main"), (w) => w?.visible, { what: "show_main to show main" });
  assert.deepEqual(after.outer, before.outer, "main came back where it stood");
  assert.equal(await shell.evalIn("main", "return window.__kept"), "state", "the page was not reloaded");
});

test("tray events reach the program's tray handler", async () => {
  assert.deepEqual(await shell.trays(), ["drovika-merchant"]);
  await waitFor(() => shell.window("launcher"), (w) => w?.visible, { what: "the launcher strip" });
  await shell.trayEvent({ kind: "click", button: "left", state: "down" });
  assert.equal((await shell.window("launcher")).visible, true, "a press alone changes nothing");
  await shell.trayEvent({ kind: "click", button: "left", state: "up" });
  await waitFor(() => shell.window("launcher"), (w) => w && !w.visible, { what: "the toggle to hide the launcher" });
  await shell.trayEvent({ kind: "click", button: "left", state: "up" });
  await waitFor(() => shell.window("launcher"), (w) => w?.visible, { what: "the toggle to show the launcher" });
});

test("a window is never navigated away from our origin; calls without its token are refused", async (t) => {
  const asked = [];
  const server = createServer((request, response) => {
    asked.push(request.url);
    response.writeHead(200, { "content-type": "text/html" });
    response.end("<!DOCTYPE html><title>elsewhere</title><p>elsewhere</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  t.after(() => server.close());
  const url = `http://127.0.0.1:${server.address().port}/`;
  const before = await shell.window("active");

  await shell.evalIn("active", `setTimeout(() => { location.href = ${JSON.stringify(url)}; }, 0); return true`);
  await shell.evalIn("active", `setTimeout(() => location.replace(${JSON.stringify(`${url}replaced`)}), 0); return true`);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.deepEqual(asked, [], "the other origin was never asked");
  assert.equal((await shell.window("active")).url, before.url);
  assert.equal(await shell.evalIn("active", "return typeof window.__drovikaShell"), "object");

  for (const cmd of ["show_main", "plugin:window|close"]) {
    const reply = await shell.evalIn(
      "active",
      `return JSON.parse(await window.webkit.messageHandlers.drovika.postMessage(JSON.stringify({ cmd: ${JSON.stringify(cmd)}, args: "{}" })))`,
    );
    assert.deepEqual(reply, { ok: false, error: `Command ${cmd} not allowed by ACL` });
  }
  assert.ok(await shell.window("active"), "active was not closed");
});
