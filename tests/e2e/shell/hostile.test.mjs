// The real shell against a hostile page: deep and huge messages straight to the page message
// handler (from a sandboxed frame, from the page itself with its own token), a window sent to a
// page of another origin, titles of millions of characters. After each, the shell runs on and
// every window's page answers.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";

import { invokeFrom } from "./pages.mjs";
import { startShell, waitFor } from "./rig.mjs";

const LABELS = ["main", "create", "active", "launcher"];
const DEPTH = 300000;

let shell;
let foreign;
const foreignRequests = [];

// The message of the report: a 600 KB call whose arguments are 300,000 lists deep.
const deepCall = `'{"cmd":"x","args":' + "[".repeat(${DEPTH}) + "]".repeat(${DEPTH}) + "}"`;

before(async () => {
  // A page of another origin on loopback, the kind a window could be sent to; it would post a
  // deep call the moment it loads.
  foreign = createServer((req, res) => {
    foreignRequests.push(req.url);
    res.writeHead(200, { "content-type": "text/html" }).end(
      `<!doctype html><title>foreign</title><script>
         window.webkit?.messageHandlers?.drovika?.postMessage(${deepCall});
       </script>`,
    );
  });
  await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));
  shell = await startShell();
  for (const label of LABELS) await shell.waitForPage(label);
});

after(async () => {
  await shell?.stop();
  await new Promise((resolve) => foreign?.close(resolve));
});

const foreignUrl = (path = "/foreign.html") => `http://127.0.0.1:${foreign.address().port}${path}`;

async function everyWindowAnswers() {
  const windows = await shell.windows();
  assert.deepEqual(windows.map((w) => w.label).sort(), [...LABELS].sort());
  for (const { label, url } of windows) {
    assert.match(url, /^drovika:\/\/app\/index\.html\?window=/, `${label} shows its own page`);
    assert.deepEqual(await invokeFrom(shell, label, "plugin:window|is_visible"), { value: (await shell.window(label)).visible }, label);
  }
}

test("a deep call from a sandboxed frame is refused before anything is built, and the shell runs on", async () => {
  const replies = await shell.evalIn(
    "main",
    `const frame = document.createElement("iframe");
     frame.sandbox = "allow-scripts";
     frame.srcdoc = \`<script>
       const post = (text) => window.webkit.messageHandlers.drovika.postMessage(text).then((r) => JSON.parse(r), (e) => ({ thrown: String(e) }));
       Promise.all([
         post(${deepCall.replace(/`/g, "\\`")}),
         post(JSON.stringify({ cmd: "x", args: "[".repeat(${DEPTH}) + "]".repeat(${DEPTH}) })),
         post(JSON.stringify({ cmd: "show_main", args: "{}" })),
       ]).then((replies) => parent.postMessage(replies, "*"));
     <\\/script>\`;
     const replies = new Promise((resolve) => addEventListener("message", (event) => resolve(event.data), { once: true }));
     document.body.append(frame);
     try {
       return await replies;
     } finally {
       frame.remove();
     }`,
  );
  assert.deepEqual(replies, [
    { ok: false, error: "malformed call from the page" },
    { ok: false, error: "Command x not allowed by ACL" },
    { ok: false, error: "Command show_main not allowed by ACL" },
  ]);
  await everyWindowAnswers();
});

test("deep, huge and foreign arguments with the page's own token are refused with their reasons", async () => {
  // The page interface serialises the arguments with the page's JSON.stringify: a page can hand
  // it any text, as a page taken over could.
  const sendText = (label, cmd, text) =>
    shell.evalIn(
      label,
      `const real = JSON.stringify;
       JSON.stringify = function (value, ...rest) {
         return value && value.__raw ? ${text} : real.call(this, value, ...rest);
       };
       try {
         return { value: await window.__drovikaShell.invoke(${JSON.stringify(cmd)}, { __raw: true }) };
       } catch (error) {
         return { error: error.message };
       } finally {
         JSON.stringify = real;
       }`,
    );
  const deepPayload = `'{"event":"x","payload":' + "[".repeat(100000) + "]".repeat(100000) + "}"`;
  assert.deepEqual(await sendText("main", "plugin:event|emit", deepPayload), {
    error: "invalid args for command plugin:event|emit: the arguments are nested deeper than 32 levels",
  });
  assert.deepEqual(await sendText("create", "show_main", `"{".repeat(2) + "}"`), { error: "invalid args for command show_main: the arguments are not JSON" });
  assert.deepEqual(await sendText("active", "plugin:window|set_title", `'{"title":"' + "x".repeat(4 * 1024 * 1024) + '"}'`), {
    error: "the call from the page is larger than 4194304 bytes",
  });
  // The deepest arguments the shell takes still reach the command.
  const deepest = `'{"event":"x","payload":' + "[".repeat(31) + "]".repeat(31) + "}"`;
  assert.deepEqual(await sendText("launcher", "plugin:event|emit", deepest), { value: null });
  await everyWindowAnswers();
});

test("a 100,000-deep event payload built in the page never reaches the shell's event delivery", async () => {
  const answer = await shell.evalIn(
    "main",
    `let payload = [];
     for (let i = 0; i < 100000; i++) payload = [payload];
     try {
       return { value: await window.__drovikaShell.invoke("plugin:event|emit", { event: "x", payload }) };
     } catch (error) {
       return { error: error.message };
     }`,
  );
  // Refused in the page (the engine's own limit of JSON.stringify) or by the shell's.
  assert.match(answer.error ?? "", /^invalid args for command plugin:event\|emit: /, JSON.stringify(answer));
  await everyWindowAnswers();
});

test("a window sent to a page of another origin stays on its own page", async () => {
  const before = await shell.window("active");
  await shell.evalIn("active", `setTimeout(() => { location.href = ${JSON.stringify(foreignUrl())}; }, 0); return true;`);
  await shell.evalIn(
    "main",
    `const link = document.createElement("a");
     link.href = ${JSON.stringify(foreignUrl("/by-link.html"))};
     document.body.append(link);
     link.click();
     link.remove();
     const frame = document.createElement("iframe");
     frame.src = ${JSON.stringify(foreignUrl("/in-a-frame.html"))};
     document.body.append(frame);
     setTimeout(() => frame.remove(), 1500);
     return true;`,
  );
  await shell.evalIn("create", `const form = document.createElement("form"); form.method = "get"; form.action = ${JSON.stringify(foreignUrl("/by-form.html"))};
     document.body.append(form); setTimeout(() => form.submit(), 0); return true;`);
  // Whatever was going to load has had time to.
  await new Promise((resolve) => setTimeout(resolve, 2500));
  assert.deepEqual(foreignRequests, [], "nothing asked the foreign server");
  assert.equal((await shell.window("active")).url, before.url);
  assert.equal(await shell.evalIn("active", "return typeof window.__drovikaShell"), "object");
  await everyWindowAnswers();
});

test("a title of 17 million characters is refused, one of 3 million is shown capped, and the shell runs on", async () => {
  const setTitle = (length) =>
    shell.evalIn(
      "main",
      `try {
         return { value: await window.__drovikaShell.invoke("plugin:window|set_title", { title: "T".repeat(${length}) }) };
       } catch (error) {
         return { error: error.message };
       }`,
    );
  assert.deepEqual(await setTitle(17_000_000), { error: "the call from the page is larger than 4194304 bytes" });
  assert.deepEqual(await setTitle(3_000_000), { value: null });
  assert.equal((await shell.window("main")).title, "T".repeat(1024));
  assert.deepEqual(
    await invokeFrom(shell, "main", "plugin:tray|set_tooltip", { id: "drovika-merchant", tooltip: "t".repeat(3_000_000) }),
    { value: null },
  );
  // Below the cap the title is what the page set.
  const operator = "Drovika Merchant · مشغّل التوصيل";
  assert.deepEqual(await invokeFrom(shell, "main", "plugin:window|set_title", { title: operator }), { value: null });
  assert.equal((await shell.window("main")).title, operator);
  await everyWindowAnswers();
});
