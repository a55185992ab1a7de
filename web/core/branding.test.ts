/// <reference types="node" />
import http from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { waitFor } from "@testing-library/react";
import { installBlobUrls } from "../test/fakeDrawing";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { BOMB_PNG, PNG } from "../test/logoFixtures";
import { nestedUseSvg } from "../test/svgFixtures";

// The pages measure and draw pictures with the engine, which this environment lacks (fakeDrawing.ts).
vi.mock("./pictureDrawing", async (original) => ({
  ...(await original<typeof import("./pictureDrawing")>()),
  ...(await import("../test/fakeDrawing")).fakeDrawingModule,
}));

import {
  OPERATOR_BRAND_KEY,
  aboutTitle,
  applyOperatorBrand,
  brandShellWindow,
  readOperatorBrand,
  resolveOperatorBrand,
  type OperatorBrand,
} from "./branding";
import { pictureFor } from "./pictures";
import { PICTURE_BOUNDS } from "./pictureBounds";
import { MAX_KEPT_TEXT_LENGTH } from "./records";

const OTHER_PNG = Buffer.concat([PNG, Buffer.from([0])]);
const PLAIN_SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="30"/></svg>';

let server: http.Server;
let base = "";
const served: string[] = [];

beforeAll(async () => {
  server = http.createServer((request, response) => {
    const send = (status: number, type: string, body: Buffer | string) => {
      response.writeHead(status, { "content-type": type });
      response.end(body);
    };
    served.push(request.url ?? "");
    // The query names the test: each test's logos are new to the page's store of pictures.
    const path = (request.url ?? "").split("?")[0];
    if (path === "/logo.png") return send(200, "image/png", PNG);
    if (path === "/other.png") return send(200, "image/png", OTHER_PNG);
    if (path === "/slow.png") {
      setTimeout(() => send(200, "image/png", PNG), 300);
      return;
    }
    if (path === "/bomb.png") return send(200, "image/png", BOMB_PNG);
    if (path === "/plain.svg") return send(200, "image/svg+xml", PLAIN_SVG);
    if (path === "/nested.svg") return send(200, "image/svg+xml", nestedUseSvg(7));
    if (path === "/page.html") return send(200, "text/html", "<!doctype html><html><body>oops</body></html>");
    if (path === "/huge.png") return send(200, "image/png", Buffer.concat([PNG, Buffer.alloc(PICTURE_BOUNDS.rasterBytes)]));
    if (path === "/huge-streamed.png") {
      // No length announced: the page must stop reading by itself.
      response.writeHead(200, { "content-type": "image/png", "transfer-encoding": "chunked" });
      response.write(PNG);
      const chunk = Buffer.alloc(1024 * 1024);
      const chunks = PICTURE_BOUNDS.rasterBytes / chunk.length + 1;
      let sent = 0;
      const pump = () => {
        while (sent < chunks && response.write(chunk)) sent += 1;
        if (sent < chunks) response.once("drain", pump);
        else response.end();
      };
      response.on("error", () => {});
      return pump();
    }
    return send(404, "text/plain", "missing");
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

let shell: FakeShell;
let test = 0;
/** The address of a logo on the loopback host, new to the page's store in every test. */
const logo = (path: string) => `${base}${path}?${test}`;

const TITLE = "plugin:window|set_title";
const WINDOW_ICON = "plugin:window|set_icon";
const TOOLTIP = "plugin:tray|set_tooltip";
const TRAY_ICON = "plugin:tray|set_icon";

function argsOf(cmd: string) {
  return shell.callsOf(cmd).map((call) => call.args);
}

beforeEach(() => {
  test += 1;
  installBlobUrls();
  localStorage.clear();
  shell = installFakeShell("main");
  document.head.innerHTML = '<title>Drovika Merchant</title><link rel="icon" href="/logo-icon.png">';
  document.documentElement.removeAttribute("style");
});

const acme = (branding?: OperatorBrand["branding"]): OperatorBrand => (branding ? { name: "Acme", branding } : { name: "Acme" });

describe("stored brand", () => {
  it.each([
    ["absent", null],
    ["JSON null", "null"],
    ["not JSON", "{nope"],
    ["a number", "42"],
    ["an object without a name", '{"branding":{}}'],
  ])("%s reads as no brand and applying without argument changes nothing", (_name, text) => {
    if (text !== null) localStorage.setItem(OPERATOR_BRAND_KEY, text);
    expect(readOperatorBrand()).toBeNull();
    applyOperatorBrand();
    expect(document.title).toBe("Drovika Merchant");
    expect(document.documentElement.style.getPropertyValue("--primary")).toBe("");
    expect(shell.calls).toEqual([]);
  });

  it("a given record is stored with the members the pages read, and only those", () => {
    const received = { name: "Acme", extra: 1, branding: { primaryColor: "#112233", motto: "x".repeat(100) } };
    expect(resolveOperatorBrand(received as OperatorBrand)).toEqual(acme({ primaryColor: "#112233" }));
    expect(JSON.parse(localStorage.getItem(OPERATOR_BRAND_KEY)!)).toEqual(acme({ primaryColor: "#112233" }));
  });

  it("a value that is not an operator record falls back to the stored brand", () => {
    resolveOperatorBrand(acme());
    expect(resolveOperatorBrand("Acme" as unknown as OperatorBrand)).toEqual(acme());
    expect(resolveOperatorBrand(undefined)?.name).toBe("Acme");
  });
});

describe("a logo too large to keep", () => {
  const dataUrl = (length: number) => `data:image/png;base64,${"A".repeat(length - 22)}`;
  const brand = (logoUrl: string): OperatorBrand => ({
    name: "Sahel Express",
    branding: { primaryColor: "#0E7490", logoUrl, supportPhone: "+216" },
  });

  it.each([
    ["at the limit is kept", MAX_KEPT_TEXT_LENGTH, true],
    ["one character above is dropped", MAX_KEPT_TEXT_LENGTH + 1, false],
    ["of 2.7 M characters is dropped", 2_700_000, false],
  ])("a logo URL %s; the rest of the brand is stored", (_name, length, kept) => {
    const given = brand(dataUrl(length));
    const expected = kept ? given : { ...given, branding: { primaryColor: "#0E7490", supportPhone: "+216" } };
    expect(resolveOperatorBrand(given)).toEqual(expected);
    expect(JSON.parse(localStorage.getItem(OPERATOR_BRAND_KEY)!)).toEqual(expected);
  });

  it("a record an earlier version stored with such a logo applies without it: the default icon shows", () => {
    document.head.innerHTML = '<link rel="icon" href="/logo-icon.png">';
    localStorage.setItem(OPERATOR_BRAND_KEY, JSON.stringify(brand(dataUrl(2_700_000))));
    applyOperatorBrand();
    expect(document.title).toBe("Sahel Express");
    expect(document.querySelector('link[rel="icon"]')!.getAttribute("href")).toBe("/logo-icon.png");
  });
});

describe("page branding", () => {
  it.each([
    ["#1A2B3C", "#1A2B3C"],
    ["#a1b2c3", "#a1b2c3"],
    ["#abc", ""],
    ["a1b2c3", ""],
    ["#a1b2c3ff", ""],
    ["red", ""],
    [" #a1b2c3", ""],
  ])("colour %j sets the primary and accent to %j", (colour, expected) => {
    applyOperatorBrand(acme({ primaryColor: colour }));
    const style = document.documentElement.style;
    expect(style.getPropertyValue("--primary")).toBe(expected);
    expect(style.getPropertyValue("--accent")).toBe(expected);
  });

  it("the demo's dark teal gets a lighter text colour for the dark surfaces and white on its fills", () => {
    applyOperatorBrand(acme({ primaryColor: "#0E7490" }));
    const style = document.documentElement.style;
    expect(style.getPropertyValue("--primary-text")).toBe("#73aebf");
    expect(style.getPropertyValue("--on-primary")).toBe("#ffffff");
  });

  const iconHref = () => document.querySelector<HTMLLinkElement>('link[rel="icon"]')!.getAttribute("href");
  /** What the page shows for the logo at `url`, once settled. */
  const shownFor = async (url: string) => (await pictureFor(url))?.src;

  it("the page icon points at what the page shows for the logo once it may; a later brand without a valid colour or logo keeps both", async () => {
    applyOperatorBrand(acme({ primaryColor: "#123456", logoUrl: logo("/logo.png") }));
    expect(iconHref()).toBe("/logo-icon.png");
    const shown = await shownFor(logo("/logo.png"));
    expect(shown).toMatch(/^blob:/);
    await waitFor(() => expect(iconHref()).toBe(shown));
    applyOperatorBrand({ name: "Other", branding: { primaryColor: "blue" } });
    expect(document.title).toBe("Other");
    expect(document.documentElement.style.getPropertyValue("--primary")).toBe("#123456");
    expect(iconHref()).toBe(shown);
  });

  it("the favicon link is created when the document has none", async () => {
    document.head.innerHTML = "";
    applyOperatorBrand(acme({ logoUrl: logo("/plain.svg") }));
    const links = document.querySelectorAll<HTMLLinkElement>('link[rel="icon"]');
    expect(links).toHaveLength(1);
    const shown = `data:image/svg+xml;charset=utf-8;base64,${Buffer.from(PLAIN_SVG).toString("base64")}`;
    await waitFor(() => expect(links[0]!.getAttribute("href")).toBe(shown));
  });

  it("a logo the page may not show leaves the page icon as it was", async () => {
    applyOperatorBrand(acme({ logoUrl: logo("/bomb.png") }));
    expect(await shownFor(logo("/bomb.png"))).toBeUndefined();
    expect(iconHref()).toBe("/logo-icon.png");
  });

  it("an earlier brand's logo that settles late never replaces the latest brand's", async () => {
    applyOperatorBrand(acme({ logoUrl: logo("/slow.png") }));
    applyOperatorBrand(acme({ logoUrl: logo("/other.png") }));
    const latest = await shownFor(logo("/other.png"));
    await waitFor(() => expect(iconHref()).toBe(latest));
    await shownFor(logo("/slow.png"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(iconHref()).toBe(latest);
  });

  it("aboutTitle names the operator or Drovika", () => {
    expect(aboutTitle(null, "fr")).toBe("À propos de Drovika");
    expect(aboutTitle(null, "ar")).toBe("حول Drovika");
    expect(aboutTitle({ name: "" }, "fr")).toBe("À propos de Drovika");
    expect(aboutTitle(acme(), "ar")).toBe("حول Acme");
    expect(aboutTitle(acme(), "fr")).toBe("À propos de Acme");
  });
});

describe("shell branding", () => {
  const png64 = PNG.toString("base64");

  it("titles the window and tray with \"<name> Merchant\" and hands the logo's bytes to both icons", async () => {
    await brandShellWindow(acme({ logoUrl: logo("/logo.png") }));
    expect(argsOf(TITLE)).toEqual([{ title: "Acme Merchant" }]);
    expect(argsOf(TOOLTIP)).toEqual([{ id: "drovika-merchant", tooltip: "Acme Merchant" }]);
    expect(argsOf(TRAY_ICON)).toEqual([{ id: "drovika-merchant", bytes: png64 }]);
    expect(argsOf(WINDOW_ICON)).toEqual([{ bytes: png64 }]);
  });

  it.each([
    ["answers 404", "/missing.png"],
    ["is an HTML page", "/page.html"],
    ["declares 20,000 x 20,000 pixels", "/bomb.png"],
    ["is over the size limit", "/huge.png"],
    ["streams past the size limit", "/huge-streamed.png"],
    ["is an SVG that may not be drawn", "/nested.svg"],
    ["cannot be reached", "unreachable"],
  ])("a logo that %s leaves the icons unchanged but sets the titles", async (_name, path) => {
    const url = path === "unreachable" ? "http://127.0.0.1:1/logo.png" : logo(path);
    await brandShellWindow(acme({ logoUrl: url }));
    expect(argsOf(TITLE)).toEqual([{ title: "Acme Merchant" }]);
    expect(argsOf(TOOLTIP)).toHaveLength(1);
    expect(argsOf(TRAY_ICON)).toEqual([]);
    expect(argsOf(WINDOW_ICON)).toEqual([]);
  });

  it("without a tray icon only the window title is set", async () => {
    shell.answer("plugin:tray|get_by_id", null);
    await brandShellWindow(acme({ logoUrl: logo("/logo.png") }));
    expect(argsOf(TITLE)).toEqual([{ title: "Acme Merchant" }]);
    expect(argsOf(TOOLTIP)).toEqual([]);
    expect(argsOf(WINDOW_ICON)).toEqual([]);
  });

  it("a failing shell operation does not stop the others", async () => {
    shell.fail(TITLE).fail(TRAY_ICON);
    await expect(brandShellWindow(acme({ logoUrl: logo("/logo.png") }))).resolves.toBeUndefined();
    expect(argsOf(WINDOW_ICON)).toHaveLength(1);
  });

  it("applying a brand starts the shell steps without waiting for them", async () => {
    applyOperatorBrand(acme({ logoUrl: logo("/logo.png") }));
    expect(document.title).toBe("Acme");
    await waitFor(() => expect(argsOf(WINDOW_ICON)).toHaveLength(1));
  });

  it("a slow logo of an earlier brand never lands after the latest brand's", async () => {
    const earlier = brandShellWindow({ name: "Old", branding: { logoUrl: logo("/slow.png") } });
    const latest = brandShellWindow({ name: "New", branding: { logoUrl: logo("/other.png") } });
    await Promise.all([earlier, latest]);
    await new Promise((resolve) => setTimeout(resolve, 400));
    const other64 = OTHER_PNG.toString("base64");
    expect(argsOf(TRAY_ICON)).toEqual([{ id: "drovika-merchant", bytes: other64 }]);
    expect(argsOf(WINDOW_ICON)).toEqual([{ bytes: other64 }]);
    expect(argsOf(TITLE).at(-1)).toEqual({ title: "New Merchant" });
    expect(argsOf(TOOLTIP).at(-1)).toEqual({ id: "drovika-merchant", tooltip: "New Merchant" });
  });

  it("a failed tooltip does not stop the icon update", async () => {
    shell.fail(TOOLTIP);
    await brandShellWindow(acme({ logoUrl: logo("/logo.png") }));
    expect(argsOf(TRAY_ICON)).toHaveLength(1);
    expect(argsOf(WINDOW_ICON)).toHaveLength(1);
  });

  it("a brand this page already gave the shell is not given again; another one is", async () => {
    served.length = 0;
    await brandShellWindow(acme({ logoUrl: logo("/logo.png") }));
    await brandShellWindow(acme({ logoUrl: logo("/logo.png"), primaryColor: "#123456" }));
    applyOperatorBrand(acme({ logoUrl: logo("/logo.png") }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(served).toEqual([logo("/logo.png").slice(base.length)]);
    expect([argsOf(TITLE), argsOf(TOOLTIP), argsOf(TRAY_ICON), argsOf(WINDOW_ICON)].map((calls) => calls.length)).toEqual([1, 1, 1, 1]);
    await brandShellWindow(acme({ logoUrl: logo("/other.png") }));
    expect(served).toEqual([logo("/logo.png"), logo("/other.png")].map((url) => url.slice(base.length)));
    expect(argsOf(TRAY_ICON)).toHaveLength(2);
  });

  it("a logo that could not be reached is fetched again at the next application", async () => {
    await brandShellWindow(acme({ logoUrl: "http://127.0.0.1:1/logo.png" }));
    await brandShellWindow(acme({ logoUrl: "http://127.0.0.1:1/logo.png" }));
    expect(argsOf(TOOLTIP)).toHaveLength(2);
  });

  it("outside the shell nothing reaches the shell", async () => {
    delete window.__drovikaShell;
    applyOperatorBrand(acme({ logoUrl: logo("/logo.png") }));
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(document.title).toBe("Acme");
    expect(shell.calls).toEqual([]);
  });
});
