// Outbound links in the real shell under Xvfb on a desktop that has no application for them
// (the rig's XDG folders register none, so there is no dialler for "tel:"): the refusal is
// logged, and the page's error reporter, which queues every unhandled rejection, sees nothing.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startShell, waitFor } from "./rig.mjs";

let shell;

before(async () => {
  shell = await startShell();
  await shell.waitForPage("main");
});

after(async () => {
  await shell?.stop();
});

// Every error the main page's reporter has queued, in any environment.
const queuedErrors = () =>
  shell.evalIn(
    "main",
    `return Object.keys(localStorage).filter((key) => key.startsWith("drovika_errors:")).flatMap((key) => JSON.parse(localStorage.getItem(key)));`,
  );

describe("links the desktop cannot open", () => {
  it('a "_blank" tel: link without a dialler is logged at each click, never reported', async () => {
    await shell.evalIn(
      "main",
      `const link = document.createElement("a");
       link.id = "dial";
       link.href = "tel:+21671000000";
       link.target = "_blank";
       link.textContent = "+216 71 000 000";
       document.body.append(link);
       window.__unhandled = [];
       addEventListener("unhandledrejection", (event) => window.__unhandled.push(String(event.reason?.message ?? event.reason)));
       return true;`,
    );
    const logged = () => shell.output().split("\n").filter((line) => line.includes("opening tel:+21671000000 failed"));
    for (const click of [1, 2]) {
      assert.equal(await shell.evalIn("main", `document.getElementById("dial").click(); return location.href;`), "drovika://app/index.html?window=main");
      await waitFor(() => logged().length, (count) => count === click, { what: `the refusal of click ${click} in the log` });
    }
    // A rejection would have reached the page's hooks and the reporter's queue by now.
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await shell.evalIn("main", "return window.__unhandled;"), []);
    assert.deepEqual(await queuedErrors(), []);
  });
});
