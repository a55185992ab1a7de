// What pictures named by the back end cost the pages, printed as figures (nothing is asserted):
//   1. the real shell with a nested-`use` SVG as the operator's logo (about 1.4 KB, 10^7 shapes
//      once expanded), from a host that allows reading it: main and active are asked to answer
//      every second and the web engine's memory is read;
//   2. the same SVG from a host that does not allow reading it;
//   3. Chromium with 20,000 x 20,000 PNGs (389 KB each) as the operator's logo and as every
//      driver's picture, on the built pages (dist/), the active tab in view with one card open:
//      the browser's memory and whether the page answers; 4. the same with 64 px PNGs;
//   5. phone photos (4032 x 3024, PNG and JPEG) as every driver's picture, from a host without CORS
//      headers and from one that allows reading, Chromium: the pictures on the cards and in an
//      open card's details;
//   6. fifty distinct 4032 x 3024 JPEGs as the pictures of fifty drivers in one list, from a host
//      that allows reading, Chromium: how soon they show, the page's answers meanwhile, memory;
//   7. the same in the real shell: main's and active's answers, the shell's and engine's memory;
//   8. square, wide and tall PNG logos (and none) from a host that allows reading, in French and
//      Arabic, Chromium: the sizes drawn in the sign-in block, the header and the about dialog.
// Run: source scripts/test-env.sh; DROVIKA_BUILD_DIR=$PWD/build/test scripts/own-network.sh node scripts/measure-picture-costs.mjs
// (PICTURE_WATCH_MS: how long cases 1 to 4 are watched, default 60000; PICTURE_CASES: the cases to
// run, by number, e.g. "1,3"; PICTURE_SVG_LEVELS: nesting levels of ten `use` each, default 7;
// PICTURE_DIST: the built pages for the Chromium cases, default dist/; DROVIKA_SHELL_EXECUTABLE:
// another shell for the shell cases.) Memory is the processes' proportional set size (PSS) and
// their anonymous memory, in MiB.
import { readFileSync } from "node:fs";
import { drawnPictures, ordersWithDriverPictures, picturesSettled } from "../tests/e2e/browser/picture-places.mjs";
import { join } from "node:path";
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";
import { anonymousMiB, launchChromium, pssMiB } from "../tests/e2e/browser/chromium.mjs";
import { REPO_ROOT } from "../tests/e2e/browser/pages.mjs";
import { flatJpeg, flatPng, nestedUseSvg, pngBomb, serveImages, signInThroughForm } from "../tests/e2e/shell/logo-images.mjs";
import { refusePublicOrders } from "../tests/e2e/standin.mjs";
import { buildDir, descendants, programExecutable, startShell, waitFor, watchAnswers, watchPage } from "../tests/e2e/shell/rig.mjs";

const WATCH_MS = Number(process.env.PICTURE_WATCH_MS ?? 60000);
const CASES = (process.env.PICTURE_CASES ?? "1,2,3,5,6,7,8").split(",").map(Number);
const LEVELS = Number(process.env.PICTURE_SVG_LEVELS ?? 7);
const ANSWER_LIMIT_MS = 2000;
const WATCH = { every: 1000, during: WATCH_MS, limit: ANSWER_LIMIT_MS };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function answers(name, times) {
  const late = times.filter((t) => !Number.isFinite(t)).length;
  const worst = Math.max(...times.filter(Number.isFinite), 0);
  return `${name}: ${times.length - late} of ${times.length} answered within ${ANSWER_LIMIT_MS} ms (slowest answer ${Math.round(worst)} ms)`;
}

async function shellCase(name, logoUrl, operator) {
  operator.branding.logoUrl = logoUrl;
  const shell = await startShell({ tray: true });
  try {
    await shell.waitForPage("main");
    const before = pssMiB([shell.pid, ...descendants(shell.pid)]);
    await signInThroughForm(shell, DEMO_ACCOUNTS.main);
    const [main, active] = await Promise.all(["main", "active"].map((label) => watchPage(shell, label, WATCH)));
    const after = pssMiB([shell.pid, ...descendants(shell.pid)]);
    console.log(`${name}\n  ${answers("main", main)}\n  ${answers("active", active)}\n  shell and web engine PSS ${before} -> ${after} MiB`);
  } finally {
    await shell.stop();
  }
}

async function browserCase(stack, images, file = "bomb.png") {
  const bomb = (name) => `${images.url}/${file}?${name}`;
  stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator.branding.logoUrl = bomb("logo");
  for (const driver of stack.production.store.drivers.values()) driver.profilePictureUrl = bomb(driver._id);
  // A waiting public order would cover the page with its urgent alert.
  await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
  const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    await page.goto("http://127.0.0.1:47812/index.html");
    const before = browser.memoryMiB();
    await page.getByLabel("Numéro de téléphone").fill(DEMO_ACCOUNTS.main.phone);
    await page.getByLabel("Mot de passe").fill(DEMO_ACCOUNTS.main.password);
    await page.getByRole("button", { name: "Connexion", exact: true }).click();
    // The active tab: every card in view, one of them open with its driver line.
    await page.locator(".web-tabs button").nth(2).click();
    await page.locator(".order-card:has(.status.accepted)").first().click();
    let most = before;
    const sampling = setInterval(() => {
      most = Math.max(most, browser.memoryMiB());
    }, 1000);
    const ask = async (limit) => {
      const sent = performance.now();
      const late = sleep(limit).then(() => Infinity);
      return Promise.race([page.evaluate(() => 1).then(() => performance.now() - sent, () => Infinity), late]);
    };
    const times = await watchAnswers(ask, WATCH);
    clearInterval(sampling);
    const after = browser.memoryMiB();
    const shown = await page.locator(".driver-avatar").count().catch(() => "unknown");
    console.log(
      `${file === "bomb.png" ? "20,000 x 20,000 PNGs" : "64 px PNGs, for comparison,"} as the logo and the driver pictures, Chromium\n  ${answers("page", times)}\n  Chromium PSS ${before} -> ${after} MiB (most ${most} MiB); driver pictures on screen: ${shown}`,
    );
  } finally {
    await browser.close();
  }
}

const PHOTO = { width: 4032, height: 3024 };
const PAGE_URL = "http://127.0.0.1:47812/index.html";
const memoryOf = (pids) => `PSS ${pssMiB(pids)}, anonymous ${anonymousMiB(pids)}`;
const shellPids = (shell) => [shell.pid, ...descendants(shell.pid)];

/** A Chromium page on the built pages, signed in as the demo merchant (in `language`, "fr" by default). */
async function signedInPage(browser, language = "fr") {
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.on("dialog", (dialog) => void dialog.accept());
  await page.goto(PAGE_URL);
  await page.evaluate((value) => localStorage.setItem("drovika_merchant_desktop_language", value), language);
  await page.reload();
  await signIn(page);
  return page;
}

async function signIn(page) {
  const [phone, password] = [0, 1].map((index) => page.locator("input.credential-input").nth(index));
  await phone.fill(DEMO_ACCOUNTS.main.phone);
  await password.fill(DEMO_ACCOUNTS.main.password);
  await page.locator("form.form button.primary").click();
  await page.locator(".web-shell").waitFor();
}

/** Every seed driver's picture at `url(driver)`, for one case; the stand-in is reset after. */
async function withDriverPictures(stack, url, run) {
  for (const driver of stack.production.store.drivers.values()) driver.profilePictureUrl = url(driver);
  await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
  try {
    await run();
  } finally {
    stack.production.reset();
  }
}

async function phonePhotoCase(stack, hosts) {
  console.log(`phone photos (${PHOTO.width} x ${PHOTO.height}) as every driver's picture, Chromium`);
  for (const file of ["photo.png", "photo.jpg"]) {
    for (const [hostName, host] of Object.entries(hosts)) {
      await withDriverPictures(stack, (driver) => `${host.url}/${file}?${driver._id}`, async () => {
        const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
        try {
          const page = await signedInPage(browser);
          await page.locator(".web-tabs button").nth(2).click();
          const started = performance.now();
          await page.locator(".order-card:has(.status.accepted)").first().click();
          await page.locator(".person-line").first().waitFor();
          await page.waitForFunction(picturesSettled, null, { timeout: 60000 });
          const settled = Math.round(performance.now() - started);
          const shown = await page.evaluate(() => {
            const drawn = (selector) => [...document.querySelectorAll(selector)].filter((image) => image.complete && image.naturalWidth > 0).length;
            const cards = [...document.querySelectorAll(".order-card")];
            return { cards: cards.length, driverAvatars: drawn(".driver-avatar"), personAvatars: drawn(".person-avatar") };
          });
          const withDriver = [...stack.production.store.orders.values()].filter(
            (order) => order.merchantId === stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone)._id && order.driver && !["delivered", "cancelled", "returned", "failed"].includes(order.status),
          ).length;
          console.log(
            `  ${file}, host ${hostName}: driver-avatar on ${shown.driverAvatars} of ${withDriver} cards with a driver, person-avatar in the open card: ${shown.personAvatars}; settled ${settled} ms after the card opened`,
          );
        } finally {
          await browser.close();
        }
      });
    }
  }
}

/** Fifty drivers with pictures of their own (distinct files) on `host`, in the demo merchant's active list. */
async function fiftyPictures(stack, host, run) {
  const drivers = ordersWithDriverPictures(stack.production.store, DEMO_ACCOUNTS.main.phone, 50, (index) => `${host.url}/photo-${index}.jpg`);
  await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
  try {
    await run(drivers);
  } finally {
    stack.production.reset();
  }
}

const shownAvatars = () => [...document.querySelectorAll(".driver-avatar")].filter((image) => image.complete && image.naturalWidth > 0).length;

async function fiftyInChromium(stack, host) {
  await fiftyPictures(stack, host, async () => {
    const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
    try {
      const page = browser.context.pages()[0] ?? (await browser.context.newPage());
      await page.goto(PAGE_URL);
      const before = `PSS ${browser.memoryMiB()}, anonymous ${browser.anonymousMiB()}`;
      let most = { pss: browser.memoryMiB(), anonymous: browser.anonymousMiB() };
      await signIn(page);
      await page.locator(".web-tabs button").nth(2).click();
      const started = performance.now();
      let allShown = Infinity;
      const sampling = setInterval(() => {
        most = { pss: Math.max(most.pss, browser.memoryMiB()), anonymous: Math.max(most.anonymous, browser.anonymousMiB()) };
      }, 500);
      const ask = async (limit) => {
        const sent = performance.now();
        const late = sleep(limit).then(() => Infinity);
        const count = await Promise.race([page.evaluate(shownAvatars), late]);
        if (count >= 50 && allShown === Infinity) allShown = performance.now() - started;
        return count === Infinity ? Infinity : performance.now() - sent;
      };
      const shown = waitFor(() => page.evaluate(shownAvatars), (count) => count >= 50, { timeout: 120000, what: "fifty driver pictures" }).catch(() => null);
      const times = await watchAnswers(ask, { every: 250, until: shown.then(() => sleep(10000)), limit: ANSWER_LIMIT_MS });
      clearInterval(sampling);
      const count = await page.evaluate(shownAvatars);
      console.log(
        `fifty distinct ${PHOTO.width} x ${PHOTO.height} JPEG driver pictures in one list, host allows reading, Chromium\n  ${count} shown, all of them ${Number.isFinite(allShown) ? `${Math.round(allShown)} ms` : "never"} after the list opened\n  ${answers("page", times)}\n  Chromium ${before} -> most PSS ${most.pss}, anonymous ${most.anonymous} -> end PSS ${browser.memoryMiB()}, anonymous ${browser.anonymousMiB()} MiB`,
      );
    } finally {
      await browser.close();
    }
  });
}

async function fiftyInShell(stack, host) {
  await fiftyPictures(stack, host, async () => {
    const shell = await startShell({ tray: true });
    try {
      await shell.waitForPage("main");
      const before = memoryOf(shellPids(shell));
      let most = { pss: 0, anonymous: 0 };
      const sampling = setInterval(() => {
        const pids = shellPids(shell);
        most = { pss: Math.max(most.pss, pssMiB(pids)), anonymous: Math.max(most.anonymous, anonymousMiB(pids)) };
      }, 500);
      await signInThroughForm(shell, DEMO_ACCOUNTS.main);
      const started = performance.now();
      const shown = waitFor(() => shell.evalIn("active", `return (${shownAvatars})()`), (count) => count >= 50, { timeout: 120000, what: "fifty driver pictures in active" })
        .then(() => performance.now() - started)
        .catch(() => Infinity);
      const watch = { every: 250, until: shown.then(() => sleep(10000)), limit: ANSWER_LIMIT_MS };
      const [main, active] = await Promise.all(["main", "active"].map((label) => watchPage(shell, label, watch)));
      clearInterval(sampling);
      const count = await shell.evalIn("active", `return (${shownAvatars})()`);
      const allShown = await shown;
      console.log(
        `fifty distinct ${PHOTO.width} x ${PHOTO.height} JPEG driver pictures in one list, host allows reading, shell (${programExecutable})\n  active shows ${count}, all of them ${Number.isFinite(allShown) ? `${Math.round(allShown)} ms` : "never"} after the sign-in\n  ${answers("main", main)}\n  ${answers("active", active)}\n  shell and web engine ${before} -> most PSS ${most.pss}, anonymous ${most.anonymous} -> end ${memoryOf(shellPids(shell))} MiB`,
      );
    } finally {
      await shell.stop();
    }
  });
}

const LOGOS = { square: [512, 512], wide: [1200, 400], tall: [400, 1200] };

async function logoPlacesCase(stack, host) {
  console.log("the sizes drawn for each logo place, CSS px (box, then what the picture covers in it), Chromium");
  const operator = () => stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator;
  for (const shape of ["none", ...Object.keys(LOGOS)]) {
    for (const language of ["fr", "ar"]) {
      // No logo: neither the operator's nor the merchant's own, so every place shows the product's.
      operator().branding.logoUrl = shape === "none" ? undefined : `${host.url}/${shape}.png`;
      if (shape === "none") stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).logoUrl = undefined;
      await refusePublicOrders(stack.production.url, DEMO_ACCOUNTS.main);
      const browser = await launchChromium({ viewport: { width: 1060, height: 760 } });
      try {
        const page = await signedInPage(browser, language);
        const place = async (selector) => {
          await page.waitForFunction(picturesSettled, null, { timeout: 60000 });
          await page.waitForFunction((s) => document.querySelector(s)?.complete, selector, { timeout: 60000 });
          const [drawn] = await page.evaluate(drawnPictures, selector);
          return `${drawn.className} box ${drawn.box.join(" x ")}, drawn ${drawn.drawn.join(" x ")}`;
        };
        const header = await place(".header-brand img");
        await page.locator(".header-actions button").click();
        await page.locator(".side-drawer .drawer-item").nth(1).click();
        const about = await place(".about-modal img");
        await page.locator(".about-modal .close-button").click();
        await page.locator(".header-actions button").click();
        await page.locator(".side-drawer .danger-text").click();
        await page.locator(".login-box").waitFor();
        const signin = await place(".login-box img");
        const size = shape === "none" ? "no logo" : `${shape} ${LOGOS[shape].join(" x ")}`;
        console.log(`  ${size}, ${language}: sign-in ${signin}; header ${header}; about ${about}`);
      } finally {
        await browser.close();
      }
    }
  }
  stack.production.reset();
}

const stack = await startDevStack({ distDir: process.env.PICTURE_DIST ?? join(REPO_ROOT, "dist"), simulate: false, log: () => {} });
const files = {
  "/nested.svg": { type: "image/svg+xml", body: nestedUseSvg(LEVELS) },
  "/bomb.png": { type: "image/png", body: await pngBomb() },
  "/small.png": { type: "image/png", body: await pngBomb(64) },
  "/photo.png": { type: "image/png", body: await flatPng(PHOTO.width, PHOTO.height, [0xd9, 0x46, 0xef]) },
  "/photo.jpg": { type: "image/jpeg", body: flatJpeg(PHOTO.width, PHOTO.height, [0xd9, 0x46, 0xef]) },
};
for (const [shape, [width, height]] of Object.entries(LOGOS)) files[`/${shape}.png`] = { type: "image/png", body: await flatPng(width, height, [0xd9, 0x46, 0xef]) };
if (CASES.includes(6) || CASES.includes(7)) {
  // Fifty files of their own, each a colour of its own.
  for (let index = 0; index < 50; index += 1) files[`/photo-${index}.jpg`] = { type: "image/jpeg", body: flatJpeg(PHOTO.width, PHOTO.height, [index * 5, 120, 255 - index * 5]) };
}
const readable = await serveImages(files);
const unreadable = await serveImages(files, { cors: false });
const operator = stack.production.store.resolveMerchant(DEMO_ACCOUNTS.main.phone).operator;
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
console.log(`build: ${buildDir}; nested use: ${LEVELS} levels of ten; machine load ${load()}`);
try {
  if (CASES.includes(1)) await shellCase("nested-use SVG logo, host allows reading (shell)", `${readable.url}/nested.svg`, operator);
  if (CASES.includes(2)) await shellCase("nested-use SVG logo, host does not allow reading (shell)", `${unreadable.url}/nested.svg`, operator);
  if (CASES.includes(3)) await browserCase(stack, unreadable);
  if (CASES.includes(4)) await browserCase(stack, unreadable, "small.png");
  if (CASES.includes(5)) await phonePhotoCase(stack, { "without CORS": unreadable, "allowing reading": readable });
  if (CASES.includes(6)) await fiftyInChromium(stack, readable);
  if (CASES.includes(7)) await fiftyInShell(stack, readable);
  if (CASES.includes(8)) await logoPlacesCase(stack, readable);
} finally {
  console.log(`machine load at the end ${load()}`);
  await readable.close();
  await unreadable.close();
  await stack.close();
}
