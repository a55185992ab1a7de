// Costly operator logos in the real shell: the heavy SVG and the 20,000 x 20,000 PNG come with the
// sign-in reply, every window applies the brand, and the shell's main thread keeps answering; the
// same images handed straight to set_icon are refused before they are decoded, and the icon
// stays. An ordinary SVG logo reaches the windows as the small PNG its pages drew.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { heavySvg, pngBomb, serveImages, signInThroughForm } from "./logo-images.mjs";
import { invokeFrom } from "./pages.mjs";
import { startShell, waitFor, watchMainThread } from "./rig.mjs";
import { shellWindowsTitled, x } from "./x11.mjs";

const screenshotDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../build/screenshots/logo-images");
const BRANDED_TITLE = "Sahel Express Merchant";
const PLAIN_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512"><circle cx="256" cy="256" r="240" fill="#0e7490"/></svg>';
const WATCH = { every: 2000, during: 40000, limit: 2000 };

let stack;
let images;
let bomb;

before(async () => {
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  bomb = await pngBomb();
  images = await serveImages({
    "/heavy.svg": { type: "image/svg+xml", body: heavySvg() },
    "/plain.svg": { type: "image/svg+xml", body: PLAIN_SVG },
    "/bomb.png": { type: "image/png", body: bomb },
  });
});

after(async () => {
  await images?.close();
  await stack?.close();
});

/** The size of the first icon in a window's _NET_WM_ICON (its first two values), as "W x H". */
async function iconSize(env, id) {
  // xprop draws small icons as text art ("Icon (W x H):") and lists the numbers of larger ones.
  const text = await x(env, "xprop", "-id", id, "-len", "8", "_NET_WM_ICON");
  const match = text.match(/Icon \((\d+) x (\d+)\)/) ?? text.match(/= (\d+), (\d+)/);
  return match ? `${match[1]} x ${match[2]}` : null;
}

async function mainIcon(shell, title) {
  const [id] = await waitFor(() => shellWindowsTitled(shell.session.env, title), (ids) => ids.length > 0, {
    what: `a window titled ${title}`,
  });
  return x(shell.session.env, "xprop", "-id", id, "_NET_WM_ICON");
}

async function brandedWindows(shell) {
  return waitFor(() => shellWindowsTitled(shell.session.env, BRANDED_TITLE), (ids) => ids.length >= 4, {
    what: "main, create, active and the launcher to take the brand's title",
  });
}

function assertAnswered(times, name) {
  const late = times.filter((t) => !Number.isFinite(t)).length;
  const worst = Math.max(...times);
  console.log(`${name}: ${times.length} control requests, slowest ${Math.round(worst)} ms`);
  assert.equal(late, 0, `${late} of ${times.length} control requests got no answer within 2 s`);
}

describe("costly operator logos", () => {
  it("the heavy SVG logo never holds the shell; each window shows it drawn small or keeps its icon", async () => {
    stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = `${images.url}/heavy.svg`;
    const shell = await startShell({ tray: true });
    try {
      await shell.waitForPage("main");
      await signInThroughForm(shell, DEMO_ACCOUNTS.main);
      assertAnswered(await watchMainThread(shell, WATCH), "heavy SVG logo");
      // Whether a page draws it depends on how fast this machine draws its small trial copy.
      const sizes = [];
      for (const id of await brandedWindows(shell)) sizes.push(await iconSize(shell.session.env, id));
      console.log(`heavy SVG logo: window icons ${sizes.join(", ")}`);
      for (const size of sizes) assert.ok(["256 x 256", "32 x 32"].includes(size), size);
    } finally {
      await shell.stop();
    }
  });

  it("an SVG logo reaches every window as the icon-sized PNG its page drew", async () => {
    stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = `${images.url}/plain.svg`;
    const shell = await startShell({ tray: true });
    try {
      await shell.waitForPage("main");
      await signInThroughForm(shell, DEMO_ACCOUNTS.main);
      for (const id of await brandedWindows(shell)) {
        await waitFor(() => iconSize(shell.session.env, id), (size) => size === "256 x 256", {
          what: `window ${id} to show the drawn logo`,
        });
      }
      // The tray (trayer, bottom of the screen) and the windows with the drawn logo.
      await shell.session.screenshot(path.join(screenshotDir, "svg-logo.png"));
    } finally {
      await shell.stop();
    }
  });

  it("the PNG bomb as the logo never holds the shell, and the windows keep their icon", async () => {
    stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = `${images.url}/bomb.png`;
    const shell = await startShell({ tray: true });
    try {
      await shell.waitForPage("main");
      const unbranded = await mainIcon(shell, "Drovika Merchant");
      await signInThroughForm(shell, DEMO_ACCOUNTS.main);
      assertAnswered(await watchMainThread(shell, WATCH), "PNG bomb logo");
      assert.equal(await mainIcon(shell, BRANDED_TITLE), unbranded);
    } finally {
      await shell.stop();
    }
  });

  it("images handed straight to set_icon are refused by their header, and the icon stays", async () => {
    const shell = await startShell({ tray: true });
    try {
      await shell.waitForPage("main");
      const before = await mainIcon(shell, "Drovika Merchant");
      const bytes = (name) =>
        `const bytes = new Uint8Array(await (await fetch(${JSON.stringify(`${images.url}/`)} + ${JSON.stringify(name)})).arrayBuffer());
         let text = "";
         for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
         return btoa(text);`;
      const cases = [
        ["bomb.png", "the image is larger than 4096 x 4096 pixels"],
        ["heavy.svg", "the image is not a PNG file"],
      ];
      for (const [name, reason] of cases) {
        const encoded = await shell.evalIn("main", bytes(name));
        for (const [command, args] of [
          ["plugin:window|set_icon", { bytes: encoded }],
          ["plugin:tray|set_icon", { id: "drovika-merchant", bytes: encoded }],
        ]) {
          const [answer, times] = await Promise.all([
            invokeFrom(shell, "main", command, args),
            watchMainThread(shell, { every: 200, during: 3000, limit: 2000 }),
          ]);
          assert.deepEqual(answer, { error: `invalid image for command \`${command}\`: ${reason}` }, `${command} ${name}`);
          assertAnswered(times, `${name} to ${command}`);
        }
      }
      assert.equal(await mainIcon(shell, "Drovika Merchant"), before);
    } finally {
      await shell.stop();
    }
  });
});
