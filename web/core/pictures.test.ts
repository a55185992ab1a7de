/// <reference types="node" />
import http from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { drawnCopies, hostImages, installBlobUrls, liveBlobUrls, pngHeader } from "../test/fakeDrawing";
import { nestedUseSvg } from "../test/svgFixtures";

vi.mock("./pictureDrawing", async (original) => ({
  ...(await original<typeof import("./pictureDrawing")>()),
  ...(await import("../test/fakeDrawing")).fakeDrawingModule,
}));

import { PICTURE_BOUNDS } from "./pictureBounds";
import { iconPng } from "./pictureIcon";
import { holdPicture, pictureFor, settledPicture } from "./pictures";

const MiB = 1024 * 1024;
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="30" fill="#d946ef"/></svg>';
const FILES: Record<string, [type: string, body: Buffer | string]> = {
  "/small.png": ["image/png", pngHeader(64, 48)],
  "/phone.png": ["image/png", pngHeader(4032, 3024)],
  "/wide.png": ["image/png", pngHeader(8000, 6000)],
  "/at-bound.png": ["image/png", pngHeader(8192, 8192)],
  "/over-bound.png": ["image/png", pngHeader(8193, 8192)],
  "/bomb.png": ["image/png", pngHeader(20000, 20000)],
  "/heavy-small.png": ["image/png", pngHeader(64, 48, 3 * MiB)],
  "/logo.svg": ["image/svg+xml", SVG],
  "/nested.svg": ["image/svg+xml", nestedUseSvg(7)],
  "/page.html": ["text/html", "<!doctype html><p>not a picture</p>"],
};

let server: http.Server;
let base = "";
const served: string[] = [];
let inFlight = 0;
let mostInFlight = 0;

/** Sends `total` bytes of a PNG in chunks, announcing no length, and stops once the page stops reading. */
function stream(response: http.ServerResponse, total: number) {
  response.writeHead(200, { "content-type": "image/png", "transfer-encoding": "chunked" });
  response.write(pngHeader(64, 48));
  const chunk = Buffer.alloc(MiB);
  let sent = 0;
  const pump = () => {
    while (sent < total && response.write(chunk)) sent += chunk.length;
    if (sent < total) response.once("drain", pump);
    else response.end();
  };
  response.on("error", () => {});
  pump();
}

beforeAll(async () => {
  server = http.createServer((request, response) => {
    const path = (request.url ?? "").split("?")[0]!;
    served.push(request.url ?? "");
    if (path === "/streamed.png") return stream(response, PICTURE_BOUNDS.rasterBytes + MiB);
    if (path === "/declared.png") {
      response.writeHead(200, { "content-type": "image/png", "content-length": String(PICTURE_BOUNDS.rasterBytes + 1) });
      response.on("error", () => {});
      return response.write(pngHeader(64, 48));
    }
    const file = FILES[path.replace(/^\/slow/, "")];
    if (!file) return response.writeHead(404).end();
    const send = () => response.writeHead(200, { "content-type": file[0] }).end(file[1]);
    if (!path.startsWith("/slow")) return send();
    inFlight += 1;
    mostInFlight = Math.max(mostInFlight, inFlight);
    setTimeout(() => {
      inFlight -= 1;
      send();
    }, 100);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

/** A host that answers nothing: the page can read nothing of it, as of one that sends no CORS header. */
const UNREADABLE = "http://127.0.0.1:1";
let test = 0;
/** The address of `path` on the loopback host, new to the page's store in every test (and `name` in it). */
const at = (path: string, name = "") => `${base}${path}?${test}${name}`;

beforeEach(() => {
  test += 1;
  installBlobUrls();
  served.length = 0;
  drawnCopies.length = 0;
  hostImages.clear();
});

describe("what a page shows for a picture of a host that allows reading", () => {
  it("a small raster shows as read, from the page's own copy of the bytes, at its declared size", async () => {
    const picture = await pictureFor(at("/small.png"));
    expect(picture).toMatchObject({ width: 64, height: 48 });
    expect(picture!.src).toMatch(/^blob:/);
    expect(Buffer.from(await picture!.file!.arrayBuffer())).toEqual(FILES["/small.png"]![1]);
    expect(drawnCopies).toEqual([]);
  });

  it.each([
    ["a phone's photo", "/phone.png", { width: 4032, height: 3024 }, { width: 591, height: 443 }],
    ["an 8000 x 6000 picture", "/wide.png", { width: 8000, height: 6000 }, { width: 591, height: 443 }],
    ["a picture at the pixel bound", "/at-bound.png", { width: 8192, height: 8192 }, { width: 512, height: 512 }],
    ["a small picture of many bytes", "/heavy-small.png", { width: 64, height: 48 }, { width: 64, height: 48 }],
  ])("%s shows from a PNG copy drawn at most at the shown pixels, keeping its ratio", async (_name, path, size, copy) => {
    const picture = await pictureFor(at(path));
    expect(picture).toMatchObject(size);
    expect(drawnCopies).toEqual([copy]);
    expect(copy.width * copy.height).toBeLessThanOrEqual(PICTURE_BOUNDS.shownPixels);
    expect(picture!.file!.type).toBe("image/png");
    // Only the copy is kept: the bytes read are let go.
    expect(liveBlobUrls()).toEqual([picture!.src]);
  });

  it("an SVG that may be drawn shows from its checked text", async () => {
    const picture = await pictureFor(at("/logo.svg"));
    expect(picture!.src).toBe(`data:image/svg+xml;charset=utf-8;base64,${Buffer.from(SVG).toString("base64")}`);
    expect(await picture!.file!.text()).toBe(SVG);
  });

  it.each([
    ["one pixel over the pixel bound", "/over-bound.png"],
    ["of 20,000 x 20,000", "/bomb.png"],
    ["an SVG that may not be drawn", "/nested.svg"],
    ["an HTML page", "/page.html"],
    ["an answer of 404", "/missing.png"],
    ["a body that passes the byte bound", "/streamed.png"],
    ["a body that declares more than the byte bound", "/declared.png"],
  ])("%s shows the default, and nothing of it stays", async (_name, path) => {
    expect(await pictureFor(at(path))).toBeNull();
    expect(drawnCopies).toEqual([]);
    expect(liveBlobUrls()).toEqual([]);
  });

  it("is read once for every place and the icon, and settled for later places", async () => {
    const url = at("/small.png");
    const [first, second] = await Promise.all([pictureFor(url), pictureFor(url), iconPng(url)]);
    expect(second).toBe(first);
    expect(settledPicture(url)).toBe(first);
    expect(served).toEqual([url.slice(base.length)]);
  });

  it("pictures are read a few at a time", async () => {
    await Promise.all(Array.from({ length: 8 }, (_, index) => pictureFor(at("/slow/small.png", `&${index}`))));
    expect(mostInFlight).toBe(PICTURE_BOUNDS.readers);
  });

  it("one that could not be read in time is tried again at its next use", async () => {
    const late = new AbortController();
    const timeout = vi.spyOn(AbortSignal, "timeout").mockReturnValueOnce(late.signal);
    const url = at("/slow/small.png");
    const settling = pictureFor(url);
    late.abort(new DOMException("late", "TimeoutError"));
    await expect(settling).rejects.toThrow();
    timeout.mockRestore();
    expect(await pictureFor(url)).toMatchObject({ width: 64, height: 48 });
  });
});

describe("what a page shows for a picture of a host that does not allow reading", () => {
  it("a path naming a raster file is loaded by an image element and shown from its address", async () => {
    const url = `${UNREADABLE}/photo.jpg?${test}`;
    hostImages.set(url, { width: 4032, height: 3024 });
    expect(await pictureFor(url)).toEqual({ src: url, width: 4032, height: 3024 });
    hostImages.set(`${url}&bomb`, { width: 20000, height: 20000 });
    expect(await pictureFor(`${url}&bomb`)).toBeNull();
  });

  it("any other path shows the default without being loaded", async () => {
    const url = `${UNREADABLE}/logo?${test}`;
    hostImages.set(url, { width: 64, height: 64 });
    expect(await pictureFor(url)).toBeNull();
  });

  it("a picture whose image element could not load it is tried again at its next use", async () => {
    const url = `${UNREADABLE}/logo.png?${test}`;
    await expect(pictureFor(url)).rejects.toThrow();
    hostImages.set(url, { width: 64, height: 64 });
    expect(await pictureFor(url)).toMatchObject({ src: url });
  });
});

describe("the page's store of pictures", () => {
  it("keeps what the places show, and at most the bound of the others, letting their copies go", async () => {
    const shown = at("/small.png", "&shown");
    const release = holdPicture(shown);
    const others = Array.from({ length: PICTURE_BOUNDS.kept + 5 }, (_, index) => at("/small.png", `&${index}`));
    const shownPicture = await pictureFor(shown);
    const sources: string[] = [];
    for (const url of others) sources.push((await pictureFor(url))!.src);
    expect(liveBlobUrls().length).toBeLessThanOrEqual(PICTURE_BOUNDS.kept);
    expect(liveBlobUrls()).toEqual(expect.arrayContaining([shownPicture!.src, sources.at(-1)]));
    expect(liveBlobUrls()).not.toContain(sources[0]);
    expect(settledPicture(others[0]!)).toBeUndefined();
    // Once no place shows it, it is the oldest and goes at the next picture.
    release();
    await pictureFor(at("/small.png", "&next"));
    expect(liveBlobUrls()).not.toContain(shownPicture!.src);
  });
});

describe("the logo as the shell's icons take it", () => {
  it.each([
    ["a PNG shown as read: its bytes as read", "/small.png", FILES["/small.png"]![1]],
    ["a larger raster: the PNG copy the page shows", "/phone.png", pngHeader(591, 443)],
    ["an SVG: drawn at its own size, up to the icon's side", "/logo.svg", pngHeader(64, 64)],
  ])("%s", async (_name, path, bytes) => {
    expect(Buffer.from((await iconPng(at(path)))!)).toEqual(bytes);
  });

  it("a logo shown as the default, or one whose host does not allow reading, gives no icon", async () => {
    expect(await iconPng(at("/bomb.png"))).toBeNull();
    const unreadable = `${UNREADABLE}/logo.png?${test}`;
    hostImages.set(unreadable, { width: 64, height: 64 });
    expect(await iconPng(unreadable)).toBeNull();
  });

  it("a logo that could not be read now rejects, so that the next brand tries again", async () => {
    await expect(iconPng(`${UNREADABLE}/logo.png?${test}`)).rejects.toThrow();
  });
});
