// The services' page scripts (link interception, Notification shim) in a real browser engine,
// with a recording stand-in for the shell's page interface.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import path from "node:path";
import { chromium } from "playwright-core";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { CHROMIUM_FLAGS, CHROMIUM_PATH, homeEnvironment } from "../browser/chromium.mjs";

const buildDir = process.env.DROVIKA_BUILD_DIR;
if (!buildDir) throw new Error("DROVIKA_BUILD_DIR must name the CMake build folder");
const scripts = JSON.parse(
  execFileSync(path.join(buildDir, "platform/gtk/services/tests/drovika_services_page_scripts"), {
    encoding: "utf8",
  }),
);

// Stands in for the shell's bridge: records every invoke; "reject" answers make it fail.
const fakeShell = `
  window.__invoked = [];
  window.__drovikaShell = {
    label: "main",
    invoke(cmd, args) {
      window.__invoked.push({ cmd, args });
      return window.__rejectInvokes ? Promise.reject(new Error("refused")) : Promise.resolve(null);
    },
    listen() { return Promise.resolve(() => Promise.resolve()); },
  };
  window.__earlyPermission = undefined;
`;

const page = `<!doctype html><body>
  <a id="blank" target="_blank" href="https://127.0.0.1:9/track/1">blank</a>
  <a id="blank-span" target="_blank" href="https://127.0.0.1:9/span"><span id="inner">inner</span></a>
  <a id="same" href="https://127.0.0.1:9/same">same</a>
  <a id="file" target="_blank" href="file:///etc/passwd">file</a>
  <a id="mail" target="_blank" href="mailto:support@drovika.tn">mail</a>
  <a id="tel" target="_blank" href="tel:+21671000000">tel</a>
  <a id="http" target="_blank" href="http://127.0.0.1:9/plain">http</a>
  <a id="nohref" target="_blank">nohref</a>
  <a id="handled" target="_blank" href="https://127.0.0.1:9/handled">handled</a>
  <div id="host"></div>
  <script>
    document.getElementById("handled").addEventListener("click", (e) => e.preventDefault());
    const shadow = document.getElementById("host").attachShadow({ mode: "open" });
    shadow.innerHTML = '<a target="_blank" href="https://127.0.0.1:9/shadow"><b id="deep">deep</b></a>';
    // Runs after the interception (registered later on window): records what it decided and
    // keeps links that were left to the page from navigating anywhere.
    window.__seen = [];
    for (const type of ["click", "auxclick"]) {
      window.addEventListener(type, (e) => {
        window.__seen.push({ type, prevented: e.defaultPrevented });
        e.preventDefault();
      });
    }
  </script>
</body>`;

// playwright starts the browser with a new, empty profile of its own.
let browser;
let home;
let server;
let pageUrl;

before(async () => {
  server = createServer((_, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end(page);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  pageUrl = `http://127.0.0.1:${server.address().port}/`;
  // Chromium keeps files under HOME and the XDG folders: give it its own.
  home = await mkdtemp(path.join(tmpdir(), "drovika-page-scripts-"));
  browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_FLAGS, env: homeEnvironment(home) });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (home) await rm(home, { recursive: true, force: true });
});

async function openPage() {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.addInitScript(fakeShell + scripts.opener + scripts.notification +
    "window.__earlyPermission = Notification.permission;");
  await tab.goto(pageUrl);
  return tab;
}

async function clickAndRead(tab, selector, options = {}) {
  await tab.evaluate(() => {
    window.__invoked.length = 0;
    window.__seen.length = 0;
  });
  await tab.click(selector, options);
  return tab.evaluate(() => ({ invoked: [...window.__invoked], seen: [...window.__seen] }));
}

const opened = (url) => [{ cmd: "plugin:opener|open_url", args: { url } }];

// A page whose shell refuses every invoke: its page errors, console lines and unhandled rejections.
async function openRefusingPage() {
  const tab = await openPage();
  const seen = { tab, errors: [], logs: [], unhandled: () => tab.evaluate(() => window.__unhandled) };
  tab.on("pageerror", (error) => seen.errors.push(error.message));
  tab.on("console", (message) => seen.logs.push(message.text()));
  await tab.evaluate(() => {
    window.__rejectInvokes = true;
    window.__unhandled = 0;
    addEventListener("unhandledrejection", () => window.__unhandled++);
  });
  return seen;
}

test("link interception sends outbound links to the opener and leaves the rest to the page", async () => {
  const tab = await openPage();
  const cases = [
    ["#blank", {}, opened("https://127.0.0.1:9/track/1")],
    ["#inner", {}, opened("https://127.0.0.1:9/span")],
    ["#host >> #deep", {}, opened("https://127.0.0.1:9/shadow")],
    ["#mail", {}, opened("mailto:support@drovika.tn")],
    ["#tel", {}, opened("tel:+21671000000")],
    ["#http", {}, opened("http://127.0.0.1:9/plain")],
    ["#same", { modifiers: ["Control"] }, opened("https://127.0.0.1:9/same")],
    ["#same", { modifiers: ["Shift"] }, opened("https://127.0.0.1:9/same")],
    ["#same", {}, []],
    ["#blank", { modifiers: ["Alt"] }, []],
    ["#blank", { modifiers: ["Meta"] }, []],
    ["#blank", { button: "middle" }, []],
    ["#file", {}, []],
    ["#nohref", {}, []],
    ["#handled", {}, []],
  ];
  for (const [selector, options, expected] of cases) {
    const { invoked, seen } = await clickAndRead(tab, selector, options);
    const label = `${selector} ${JSON.stringify(options)}`;
    assert.deepEqual(invoked, expected, label);
    const click = seen.find((event) => event.type === "click");
    if (expected.length) assert.equal(click?.prevented, true, `${label} must not navigate`);
    else if (click && selector !== "#handled") assert.equal(click.prevented, false, label);
  }
  assert.equal(tab.url(), pageUrl);
  assert.equal(tab.context().pages().length, 1, "no window was opened");
});

test("a refused open does not stop the interception", async () => {
  const tab = await openPage();
  const errors = [];
  tab.on("pageerror", (error) => errors.push(error));
  await tab.evaluate(() => (window.__rejectInvokes = true));
  const first = await clickAndRead(tab, "#blank");
  const second = await clickAndRead(tab, "#mail");
  assert.equal(first.invoked.length, 1);
  assert.equal(second.invoked.length, 1);
  assert.equal(tab.context().pages().length, 1);
});

test("a refused open is logged at each click, never an unhandled rejection", async () => {
  const { tab, errors, logs, unhandled } = await openRefusingPage();
  await clickAndRead(tab, "#tel");
  await clickAndRead(tab, "#tel");
  await tab.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
  assert.equal(await unhandled(), 0);
  assert.equal(logs.filter((text) => text.startsWith("opening tel:+21671000000 failed")).length, 2, logs.join("\n"));
  assert.deepEqual(errors, []);
});

test("the Notification shim sends title and body to the service and grants once loaded", async () => {
  const tab = await openPage();
  const result = await tab.evaluate(async () => {
    await new Promise((resolve) =>
      document.readyState === "complete" ? resolve() : addEventListener("load", resolve),
    );
    window.__invoked.length = 0;
    const shown = new Notification("Nouvelle commande", { body: "<b>REF-1</b>", tag: "order" });
    let callbackAnswer;
    const requested = await Notification.requestPermission((answer) => (callbackAnswer = answer));
    let noTitle = null;
    try {
      new Notification();
    } catch (error) {
      noTitle = error.constructor.name;
    }
    return {
      early: window.__earlyPermission,
      permission: Notification.permission,
      requested,
      callbackAnswer,
      title: shown.title,
      body: shown.body,
      invoked: window.__invoked,
      noTitle,
    };
  });
  assert.equal(result.early, "default");
  assert.equal(result.permission, "granted");
  assert.equal(result.requested, "granted");
  assert.equal(result.callbackAnswer, "granted");
  assert.equal(result.title, "Nouvelle commande");
  assert.equal(result.body, "<b>REF-1</b>");
  assert.equal(result.noTitle, "TypeError");
  assert.deepEqual(result.invoked, [
    {
      cmd: "plugin:notification|notify",
      args: { tag: "order", body: "<b>REF-1</b>", title: "Nouvelle commande" },
    },
  ]);
});

test("a failed notification is logged, never an unhandled rejection", async () => {
  const { tab, errors, logs, unhandled } = await openRefusingPage();
  await tab.evaluate(async () => {
    new Notification("T", { body: "B" });
    await new Promise((resolve) => setTimeout(resolve, 50));
  });
  assert.equal(await unhandled(), 0);
  assert.ok(logs.some((text) => text.startsWith("notification failed")), logs.join("\n"));
  assert.deepEqual(errors, []);
});
