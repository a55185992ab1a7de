// The GTK platform on its own: the fixture application (three windows over a fixture page,
// no program handlers) on a window system of its own.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { invokeFrom } from "./pages.mjs";
import { fixtureExecutable, startShellWithPages, waitFor } from "./rig.mjs";

let shell;

before(async () => {
  shell = await startShellWithPages({ executable: fixtureExecutable });
});

after(async () => {
  await shell?.stop();
});

const callIn = (label, cmd, args) => invokeFrom(shell, label, cmd, args);

const listenIn = (label, event) =>
  shell.evalIn(
    label,
    `window.__heard ??= [];
     window.__unlisten = await window.__drovikaShell.listen(${JSON.stringify(event)}, (payload) => window.__heard.push(payload));
     return true`,
  );

test("events reach only the listening window, with their JSON payload intact", async () => {
  await listenIn("create", "phone-keypad-press");
  const tricky = { text: `"</script><script>alert(1)</script>\u2028\u2029'`, n: [1.5, null, true], nested: { a: "é" } };
  assert.deepEqual(await callIn("main", "plugin:event|emit_to", { target: "create", event: "phone-keypad-press", payload: tricky }), { value: null });
  assert.deepEqual(await callIn("main", "plugin:event|emit", { event: "phone-keypad-press", payload: "7" }), { value: null });
  const heard = await waitFor(() => shell.evalIn("create", "return window.__heard"), (h) => h.length === 2, { what: "two events in create" });
  assert.deepEqual(heard, [tricky, "7"]);
  assert.equal(await shell.evalIn("active", "return window.__heard ?? null"), null);

  await shell.evalIn("create", "await window.__unlisten(); await window.__unlisten(); return true");
  await callIn("main", "plugin:event|emit_to", { target: "create", event: "phone-keypad-press", payload: "8" });
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal((await shell.evalIn("create", "return window.__heard")).length, 2, "no event after unlisten");
});

test("an event name outside the rule is refused", async () => {
  assert.match((await callIn("main", "plugin:event|listen", { event: "a b" })).error, /event name a b/);
  assert.match((await callIn("main", "plugin:event|emit", { event: "" })).error, /event/);
});

test("a reloaded page starts without the listeners of the page before", async () => {
  await listenIn("active", "floating-layout-reset");
  await shell.evalIn("active", "location.reload(); return true").catch(() => {});
  await waitFor(() => shell.evalIn("active", "return document.readyState === 'complete' && window.__heard === undefined"), Boolean, {
    what: "active to reload",
  });
  await callIn("main", "plugin:event|emit", { event: "floating-layout-reset", payload: null });
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await shell.evalIn("active", "return window.__heard ?? null"), null);
});

test("a hidden window comes back where it stood", async () => {
  assert.deepEqual(await callIn("create", "plugin:window|show"), { value: null });
  const shown = await waitFor(() => shell.xwininfo("Nouvelle livraison"), (g) => g.mapped, { what: "create to map" });
  assert.deepEqual([shown.x, shown.y, shown.width, shown.height], [140, 90, 560, 760]);
  await callIn("create", "plugin:window|hide");
  await waitFor(() => shell.xwininfo("Nouvelle livraison"), (g) => !g.mapped, { what: "create to unmap" });
  await callIn("create", "plugin:window|show");
  const again = await waitFor(() => shell.xwininfo("Nouvelle livraison"), (g) => g.mapped, { what: "create to map again" });
  assert.deepEqual([again.x, again.y], [140, 90]);
  assert.deepEqual(await callIn("create", "plugin:window|is_visible"), { value: true });
  await callIn("create", "plugin:window|hide");
});

test("a page sets its own window's title and icon, and bad icons are refused", async () => {
  assert.deepEqual(await callIn("active", "plugin:window|set_title", { title: "Boutique Ünï" }), { value: null });
  assert.equal((await shell.window("active")).title, "Boutique Ünï");
  const png = await shell.evalIn(
    "active",
    `const canvas = document.createElement("canvas"); canvas.width = canvas.height = 16;
     canvas.getContext("2d").fillRect(0, 0, 8, 8);
     return canvas.toDataURL("image/png").split(",")[1]`,
  );
  assert.deepEqual(await callIn("active", "plugin:window|set_icon", { bytes: png }), { value: null });
  assert.match((await callIn("active", "plugin:window|set_icon", { bytes: btoa("not an image") })).error, /invalid image/);
  assert.match((await callIn("active", "plugin:window|set_icon", { bytes: "%%%" })).error, /base64/);
  assert.match((await callIn("active", "plugin:window|set_title", {})).error, /missing required key title/);
});

test("window commands never reach a window the page names", async () => {
  assert.match((await callIn("active", "plugin:window|set_title", { label: "main", title: "taken" })).error, /own window/);
  assert.equal((await shell.window("main")).title, "Drovika Merchant");
});

test("a window without close handlers closes for good, from the title bar or its page", async () => {
  await shell.closeRequest("active");
  await waitFor(() => shell.window("active"), (w) => w === undefined, { what: "active to close" });
  assert.deepEqual(await callIn("create", "plugin:window|close"), { value: null });
  await waitFor(() => shell.window("create"), (w) => w === undefined, { what: "create to close" });
  assert.deepEqual(
    (await shell.windows()).map((w) => w.label),
    ["main"],
  );
});

test("a call without its view's token is refused, from the page or from a frame inside it", async () => {
  const post = (target, message) =>
    `return JSON.parse(await ${target}.webkit.messageHandlers.drovika.postMessage(${JSON.stringify(JSON.stringify(message))}))`;
  for (const message of [
    { cmd: "plugin:window|hide", args: "{}" },
    { cmd: "plugin:window|hide", args: "{}", token: "0".repeat(32) },
    { cmd: "plugin:window|hide", args: "{}", token: 7 },
  ]) {
    assert.deepEqual(await shell.evalIn("main", post("window", message)), { ok: false, error: "Command plugin:window|hide not allowed by ACL" });
  }
  // A frame of our own origin reaches the message handler too, but gets no page interface and
  // so no token.
  const frameReply = await shell.evalIn(
    "main",
    `const frame = document.createElement("iframe");
     frame.srcdoc = "<p>frame</p>";
     await new Promise((resolve) => { frame.onload = resolve; document.body.append(frame); });
     try {
       if (typeof frame.contentWindow.__drovikaShell !== "undefined") return "interface in the frame";
       ${post("frame.contentWindow", { cmd: "show_main", args: "{}" })};
     } finally {
       frame.remove();
     }`,
  );
  assert.deepEqual(frameReply, { ok: false, error: "Command show_main not allowed by ACL" });
  for (const message of [{ args: "{}" }, { cmd: "show_main", args: {} }]) {
    assert.deepEqual(await shell.evalIn("main", post("window", message)), { ok: false, error: "malformed call from the page" });
  }
  assert.deepEqual(await callIn("main", "plugin:window|is_visible"), { value: true });
});
