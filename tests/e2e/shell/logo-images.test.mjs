// Pictures from the back end in the real shell: a nested-`use` SVG logo, filter-heavy driver
// pictures and nested-`use` ones on a host that does not allow reading them, and the 20,000 x
// 20,000 PNG logo, come with the sign-in reply while every window applies the brand; the pages
// keep answering and show the default logo. The same images handed straight to set_icon are
// refused before they are decoded, and the icon stays. An ordinary SVG logo and a phone-sized PNG
// one reach the windows as the small PNG their pages made of what they read, each page reading
// the logo once; an ordinary PNG logo on a host that does not allow reading it shows in the pages;
// phone photos as drivers' pictures show on active's cards and in the details, in French and
// Arabic.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEMO_ACCOUNTS, startDevStack } from "../../../tools/dev-backend/index.mjs";
import { discPng } from "../../../tools/dev-backend/src/png.mjs";
import { screenshotWindow } from "./desk.mjs";
import { flatJpeg, flatPng, heavySvg, nestedUseSvg, pngBomb, serveImages, signInThroughForm } from "./logo-images.mjs";
import { refusePublicOrders } from "../standin.mjs";
import { invokeFrom, signOutScript } from "./pages.mjs";
import { startShell, waitFor, watchMainThread, watchPage } from "./rig.mjs";
import { shellWindowsTitled, x } from "./x11.mjs";

const screenshotDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../build/screenshots/logo-images");
const BRANDED_TITLE = "Sahel Express Merchant";
const PLAIN_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512"><circle cx="256" cy="256" r="240" fill="#0e7490"/></svg>';
const WATCH = { every: 2000, during: 40000, limit: 2000 };
const PHOTO = { width: 4032, height: 3024 };
const PHOTO_COLOUR = [0x0e, 0x74, 0x90];
const PAGE_WATCH = { every: 1000, during: 60000, limit: 2000 };
const LANGUAGE_KEY = "drovika_merchant_desktop_language";

let stack;
let images;
let unreadable;

before(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  stack = await startDevStack({ productionPort: 47810, stagingPort: 47811, pages: false, log: () => {} });
  const photos = {
    "/photo.png": { type: "image/png", body: await flatPng(PHOTO.width, PHOTO.height, PHOTO_COLOUR) },
    "/photo.jpg": { type: "image/jpeg", body: flatJpeg(PHOTO.width, PHOTO.height, PHOTO_COLOUR) },
  };
  images = await serveImages({
    "/heavy.svg": { type: "image/svg+xml", body: heavySvg() },
    "/nested.svg": { type: "image/svg+xml", body: nestedUseSvg(7) },
    "/plain.svg": { type: "image/svg+xml", body: PLAIN_SVG },
    "/bomb.png": { type: "image/png", body: await pngBomb() },
    ...photos,
  });
  unreadable = await serveImages(
    {
      "/logo.png": { type: "image/png", body: discPng("#d946ef") },
      "/nested.svg": { type: "image/svg+xml", body: nestedUseSvg(7) },
      ...photos,
    },
    { cors: false },
  );
});

after(async () => {
  await images?.close();
  await unreadable?.close();
  await stack?.close();
});

const merchant = () => stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone);

/** What the page of `label` shows in `selector`: each element's classes and source, once no place waits for a picture. */
async function shownIn(shell, label, selector) {
  return waitFor(
    () =>
      shell.evalIn(
        label,
        `if (document.querySelector(".picture-pending")) return null;
         return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => [e.className, e.getAttribute("src") ?? ""]);`,
      ),
    (shown) => Array.isArray(shown) && shown.length > 0,
    { timeout: 30000, what: `${selector} in ${label}` },
  );
}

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
  it("a nested-use SVG logo and filter-heavy or unreadable nested-use driver pictures: main and active answer within 2 s for 60 s, the default logo shows and the icons stay", async () => {
    merchant().operator.branding.logoUrl = `${images.url}/nested.svg`;
    const drivers = [...stack.production.store.drivers.values()];
    const pictures = drivers.map((driver) => driver.profilePictureUrl);
    // Half of them on a host that does not allow reading them: a page cannot tell such an SVG.
    drivers.forEach((driver, index) => {
      driver.profilePictureUrl = index % 2 ? `${unreadable.url}/nested.svg?${driver._id}` : `${images.url}/heavy.svg?${driver._id}`;
    });
    const shell = await startShell({ tray: true });
    try {
      await shell.waitForPage("main");
      const unbranded = await mainIcon(shell, "Drovika Merchant");
      await signInThroughForm(shell, DEMO_ACCOUNTS.main);
      const [main, active] = await Promise.all(["main", "active"].map((label) => watchPage(shell, label, PAGE_WATCH)));
      assertAnswered(main, "main's page");
      assertAnswered(active, "active's page");
      assert.deepEqual(await shownIn(shell, "main", ".header-brand img"), [["header-logo", "/logo-latin-horizontal.png"]]);
      // Its cards are drawn and settled: the pictures of their drivers are none of them.
      await shownIn(shell, "active", ".order-card");
      assert.equal(await shell.evalIn("active", 'return document.querySelectorAll(".driver-avatar").length'), 0);
      assert.equal(await mainIcon(shell, BRANDED_TITLE), unbranded);
    } finally {
      drivers.forEach((driver, index) => {
        driver.profilePictureUrl = pictures[index];
      });
      await shell.stop();
    }
  });

  for (const [file, icon, picture] of [
    ["plain.svg", "256 x 256", "svg-logo.png"],
    ["photo.png", "256 x 192", "photo-logo.png"],
  ]) {
    it(`${file === "plain.svg" ? "an SVG logo" : "a phone-sized PNG logo"} reaches every window as the small PNG its page made of what it read, read once by each page`, async () => {
      const logo = `/${file}?icons`;
      merchant().operator.branding.logoUrl = `${images.url}${logo}`;
      const shell = await startShell({ tray: true });
      try {
        await shell.waitForPage("main");
        await signInThroughForm(shell, DEMO_ACCOUNTS.main);
        const windows = await brandedWindows(shell);
        for (const id of windows) {
          await waitFor(() => iconSize(shell.session.env, id), (size) => size === icon, {
            what: `window ${id} to show the logo as an icon`,
          });
        }
        assert.equal(images.requests.filter((url) => url === logo).length, windows.length, `${windows.length} pages read ${logo}`);
        // The tray (trayer, bottom of the screen) and the windows with the logo.
        await shell.session.screenshot(path.join(screenshotDir, picture));
      } finally {
        await shell.stop();
      }
    });
  }

  it("the PNG bomb as the logo never holds the shell, and the windows keep their icon", async () => {
    merchant().operator.branding.logoUrl = `${images.url}/bomb.png`;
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

  it("an ordinary PNG logo on a host that does not allow reading it shows in main's header and sign-in block", async () => {
    const logoUrl = `${unreadable.url}/logo.png`;
    merchant().operator.branding.logoUrl = logoUrl;
    const shell = await startShell({ tray: true });
    try {
      await shell.waitForPage("main");
      await signInThroughForm(shell, DEMO_ACCOUNTS.main);
      const loaded = (selector) =>
        waitFor(
          () =>
            shell.evalIn(
              "main",
              `if (document.querySelector(".picture-pending, .picture-checking")) return null;
               const image = document.querySelector(${JSON.stringify(selector)});
               return image && image.complete && [image.getAttribute("src"), image.naturalWidth];`,
            ),
          (shown) => Array.isArray(shown),
          { timeout: 30000, what: `${selector} to load` },
        );
      assert.deepEqual(await loaded(".header-brand img.merchant-logo"), [logoUrl, 64]);
      await screenshotWindow(shell, "main", path.join(screenshotDir, "unreadable-host-header-fr.png"));
      await shell.evalIn("main", signOutScript);
      assert.deepEqual(await loaded(".login-box img.brand-logo"), [logoUrl, 64]);
      await screenshotWindow(shell, "main", path.join(screenshotDir, "unreadable-host-signin-fr.png"));
    } finally {
      await shell.stop();
    }
  });

  for (const host of ["unreadable", "readable"]) {
    it(`phone photos as the drivers' pictures, PNG and JPEG on a host that ${host === "readable" ? "allows" : "does not allow"} reading them, show on active's cards and in a card's details`, async () => {
      const served = host === "readable" ? images : unreadable;
      const drivers = [...stack.production.store.drivers.values()];
      const pictures = drivers.map((driver) => driver.profilePictureUrl);
      // No customer's order waits, so that its alert covers none of the cards.
      await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
      const shell = await startShell({ tray: true });
      try {
        await shell.waitForPage("main");
        await signInThroughForm(shell, DEMO_ACCOUNTS.main);
        await invokeFrom(shell, "main", "show_active");
        for (const [file, language] of ["photo.png", "photo.jpg"].flatMap((file) => ["fr", "ar"].map((language) => [file, language]))) {
          for (const driver of drivers) driver.profilePictureUrl = `${served.url}/${file}?${language}-${driver._id}`;
          // The language is read when a page starts; the old page is marked, so that only the new one is read.
          await shell.evalIn("active", `window.__oldPage = true; localStorage.setItem("${LANGUAGE_KEY}", "${language}"); setTimeout(() => location.reload(), 0); return 1`);
          await waitFor(
            () => shell.evalIn("active", "return !window.__oldPage && document.readyState === 'complete' && !!window.__drovikaShell && document.documentElement.lang"),
            (lang) => lang === language,
            { what: `active's page in ${language}` },
          );
          const shown = await waitFor(
            () =>
              shell.evalIn(
                "active",
                `const cards = [...document.querySelectorAll(".order-card:has(.status:is(.accepted, .ready_for_pickup, .picked_up))")];
                 const open = document.querySelector(".order-card:has(.status.accepted)");
                 if (!cards.length || !open) return null;
                 if (!open.classList.contains("expanded")) open.click();
                 if (!document.querySelector(".person-line") || document.querySelector(".picture-pending, .picture-checking")) return null;
                 // An image the page has just given its picture loads it first.
                 if ([...document.querySelectorAll(".driver-avatar, .person-avatar")].some((image) => !image.complete)) return null;
                 const drawn = (image) => image.complete && image.naturalWidth > 0;
                 return { cards: cards.length, avatars: [...document.querySelectorAll(".driver-avatar")].filter(drawn).length,
                          without: cards.filter((card) => !card.querySelector(".driver-avatar")).map((card) => card.querySelector(".order-reference small")?.textContent ?? "?"),
                          details: [...document.querySelectorAll(".person-avatar")].filter(drawn).map((image) => [image.naturalWidth, image.naturalHeight]) };`,
              ),
            Boolean,
            { what: `${file} on active's cards (${language})` },
          );
          assert.equal(shown.avatars, shown.cards, `${file} (${language}): ${JSON.stringify(shown)}`);
          assert.equal(shown.details.length, 1, `${file} (${language}): ${JSON.stringify(shown)}`);
          const [width, height] = shown.details[0];
          // Of a host that allows reading, the page's copy as large as it is ever shown; else the photo.
          if (host === "readable") assert.ok(width * height <= 512 * 512 && Math.abs(width / height - 4 / 3) < 0.01, `${width} x ${height}`);
          else assert.deepEqual([width, height], [PHOTO.width, PHOTO.height]);
          // The picture shows the first card with a driver, open, and the one after it.
          await shell.evalIn("active", `document.querySelector(".order-card:has(.driver-avatar)")?.scrollIntoView({ block: "start" }); return 1`);
          await screenshotWindow(shell, "active", path.join(screenshotDir, `photos-${host}-${file.slice(-3)}-${language}.png`));
        }
      } finally {
        drivers.forEach((driver, index) => {
          driver.profilePictureUrl = pictures[index];
        });
        await shell.stop();
      }
    });
  }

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
