// Branding work at a start with five windows: the built pages (dist/) in Chromium against the
// stand-in, each page with a stand-in of the shell's page interface that counts its calls.
// Prints the logo fetches and the shell's title, tooltip and icon calls; asserts nothing.
// Run: source scripts/test-env.sh; npm run build; scripts/own-network.sh node scripts/bench-branding.mjs
// (BENCH_DIST names another build of the pages, BENCH_SETTLE_MS the wait after the pages load).
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "../tests/e2e/browser/chromium.mjs";
import { DEMO_ACCOUNTS, startDevStack } from "../tools/dev-backend/index.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const DIST = process.env.BENCH_DIST ?? path.join(ROOT, "dist");
const PAGE = "http://127.0.0.1:47812/index.html";
const WINDOWS = ["main", "create", "active", "launcher", "details"];
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 4000);
const COUNTED = [
  "plugin:window|set_title",
  "plugin:window|set_icon",
  "plugin:tray|get_by_id",
  "plugin:tray|set_tooltip",
  "plugin:tray|set_icon",
];

// The shell's page interface as the program's windows see it: a tray under the known id.
function fakeShell() {
  const label = new URLSearchParams(location.search).get("window") || "main";
  const calls = [];
  window.__shellCalls = calls;
  window.__drovikaShell = {
    label,
    invoke: async (cmd, args) => {
      calls.push(cmd);
      if (cmd === "plugin:tray|get_by_id") return args.id;
      return null;
    },
    listen: async () => async () => {},
  };
}

if (!existsSync(path.join(DIST, "index.html"))) throw new Error("dist/ must be built first (npm run build)");
const stack = await startDevStack({ distDir: DIST, simulate: false, log: () => {} });
const browser = await launchChromium();
try {
  const { context } = browser;
  await context.addInitScript(fakeShell);
  // The pages' own fetches of the logo: not the favicon link's loads, nor the service worker's
  // forwarding of a page's fetch.
  let logoFetches = 0;
  context.on("request", (request) => {
    const logo = request.url().includes("/media/operator-") && request.resourceType() === "fetch";
    if (logo && !request.serviceWorker()) logoFetches += 1;
  });

  // A stored session of the demo merchant, as after an earlier sign-in.
  const login = await fetch(`${stack.production.url}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Origin: "http://127.0.0.1:47812" },
    body: JSON.stringify({ ...DEMO_ACCOUNTS.main, role: "merchant" }),
  }).then((reply) => reply.json());
  const seed = await context.newPage();
  await seed.goto(`${PAGE}?window=phone-keypad`);
  await seed.evaluate(({ token, user }) => {
    localStorage.setItem("drovika_merchant_desktop_auth", JSON.stringify({ token, user }));
    localStorage.setItem("drovika_operator_brand", JSON.stringify(user.operator));
  }, login);
  await seed.close();
  logoFetches = 0;

  const pages = await Promise.all(WINDOWS.map(() => context.newPage()));
  await Promise.all(pages.map((page, index) => page.goto(`${PAGE}?window=${WINDOWS[index]}&orderId=o-1`)));
  await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

  const perWindow = await Promise.all(pages.map((page) => page.evaluate(() => window.__shellCalls)));
  const totals = Object.fromEntries(COUNTED.map((cmd) => [cmd, 0]));
  console.log(`window     ${COUNTED.map((cmd) => cmd.replace(/^plugin:(\w+)\|/, "$1 ").padStart(17)).join("")}`);
  perWindow.forEach((calls, index) => {
    const counts = COUNTED.map((cmd) => calls.filter((c) => c === cmd).length);
    counts.forEach((count, i) => (totals[COUNTED[i]] += count));
    console.log(`${WINDOWS[index].padEnd(10)} ${counts.map((n) => String(n).padStart(17)).join("")}`);
  });
  console.log(`${"total".padEnd(10)} ${COUNTED.map((cmd) => String(totals[cmd]).padStart(17)).join("")}`);
  console.log(`logo fetches: ${logoFetches}`);
  console.log(`shell icon calls (window set_icon + tray set_icon): ${totals["plugin:window|set_icon"] + totals["plugin:tray|set_icon"]}`);
} finally {
  await browser.close();
  await stack.close();
}
