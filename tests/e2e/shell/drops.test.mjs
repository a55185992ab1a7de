// Drops on the shell's windows under Xvfb, with real drags: a file manager's drag comes from a
// small GTK program of the test build, and xdotool moves the pointer. Whatever another program
// drops (a file, a link) leaves the page in place; the page's own drag and drop still works.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, startShell, waitFor } from "./rig.mjs";
import { centre, dragWithPointer } from "./x11.mjs";

const dragSource = path.join(buildDir, "platform/tests/drovika-drag-source");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let shell;

before(async () => {
  shell = await startShell();
  await shell.waitForPage("main");
  await shell.evalIn("main", "await window.__drovikaShell.invoke('show_create', {}); return true;");
  await waitFor(() => shell.window("create"), (w) => w?.visible, { what: "create shown" });
  await shell.waitForPage("create");
});

after(async () => {
  await shell?.stop();
});

// Starts a drag source offering `uris` and answers where to press on it.
async function startDragSource(uris) {
  const source = shell.session.spawn(dragSource, uris);
  const frame = await waitFor(() => shell.session.xwininfo("drovika-drag-source"), (g) => g.mapped, {
    what: "the drag source's window",
  });
  // Mapped is not yet drawn and taking input.
  await sleep(500);
  return { source, from: centre(frame) };
}

// Marks the page's document, so that a new document (same URL or not) shows.
const markDocument = (label, mark) => shell.evalIn(label, `window.__dropMark = ${JSON.stringify(mark)}; return true;`);
const documentMark = (label) => shell.evalIn(label, "return window.__dropMark ?? null;");

describe("drops on the shell's windows", () => {
  // `spot`: where to drop, as fractions of the client area: away from the always-on-top create
  // panel on main, and on no field (a field would take the dropped item as text).
  const cases = [
    { label: "main", title: "Drovika Merchant", spot: [0.92, 0.85], what: "a file", uri: () => `file://${path.join(shell.session.dirs.root, "orders.csv")}` },
    { label: "create", title: "Nouvelle livraison", spot: [0.08, 0.85], what: "a web link", uri: () => "https://127.0.0.1:9/dropped" },
  ];
  for (const { label, title, spot, what, uri } of cases) {
    it(`${what} dropped on ${label} leaves its page in place`, async () => {
      writeFileSync(path.join(shell.session.dirs.root, "orders.csv"), "ref;fee\n");
      const before = await shell.window(label);
      const mark = `${label}-${Date.now()}`;
      await markDocument(label, mark);
      const { source, from } = await startDragSource([uri()]);
      try {
        const client = await shell.xwininfo(title);
        const inPage = { x: Math.round(client.width * spot[0]), y: Math.round(client.height * spot[1]) };
        const under = await shell.evalIn(label, `const el = document.elementFromPoint(${inPage.x}, ${inPage.y}); return el.closest("input, textarea, [contenteditable]") ? "field" : el.tagName;`);
        assert.notEqual(under, "field", "the drop lands on no field");
        const target = { x: client.x + inPage.x, y: client.y + inPage.y };
        await dragWithPointer(shell.session.env, from, target);
        // The engine would have started loading the dropped item by now.
        await sleep(1500);
        const after = await shell.window(label);
        assert.equal(after.url, before.url, "the window shows the same page");
        assert.equal(await documentMark(label), mark, "the page is the same document");
        assert.equal(await shell.evalIn(label, "return typeof window.__drovikaShell.invoke;"), "function");
      } finally {
        source.child.kill();
        await source.done;
      }
    });
  }

  it("the page's own elements still drag and drop inside it", async () => {
    const rects = await shell.evalIn(
      "main",
      `// Right of the always-on-top create panel, which covers main's left part.
       const box = (id, left) => {
         const el = document.createElement("div");
         el.id = id;
         el.style.cssText = "position:fixed;top:20px;width:120px;height:80px;z-index:99999;background:#888;left:" + left + "px";
         document.body.append(el);
         return el;
       };
       const from = box("drag-from", 620);
       from.draggable = true;
       from.addEventListener("dragstart", (e) => e.dataTransfer.setData("text/plain", "order-7"));
       const to = box("drag-to", 860);
       to.addEventListener("dragover", (e) => e.preventDefault());
       to.addEventListener("drop", (e) => {
         e.preventDefault();
         window.__dropped = e.dataTransfer.getData("text/plain");
       });
       const rect = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
       return { from: rect(from), to: rect(to) };`,
    );
    const client = await shell.xwininfo("Drovika Merchant");
    const onScreen = (rect) => centre({ ...rect, x: client.x + rect.x, y: client.y + rect.y });
    await dragWithPointer(shell.session.env, onScreen(rects.from), onScreen(rects.to));
    await waitFor(() => shell.evalIn("main", "return window.__dropped ?? null;"), (value) => value === "order-7", {
      what: "the page's own drop",
    });
  });
});
