// Pictures the back end names (the operator's and the merchant's logos, driver pictures): what a
// page may show for one, and the PNG the shell's icons take. A raster shows from its own URL once
// an image element has read its declared size, whatever CORS headers its host sends; an SVG the
// page could read shows only from that text, once checked. What a host that does not allow
// reading answers cannot be known before an image element loads it (no interface tells a page the
// type of such an answer), so of such a host only a path that names a raster file is loaded.
// The bounds are in pictureBounds.ts, the SVG check in svgCheck.ts.

import { PICTURE_BOUNDS } from "./pictureBounds";
import { isDrawableSvg } from "./svgCheck";

// ---- what the first bytes are

const RASTER_SIGNATURES: [offset: number, bytes: number[] | string][] = [
  [0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]], // PNG
  [0, [0xff, 0xd8, 0xff]], // JPEG
  [0, "GIF87a"],
  [0, "GIF89a"],
  [8, "WEBP"],
  [4, "ftypavi"], // AVIF
  [0, "BM"],
  [0, [0x00, 0x00, 0x01, 0x00]], // ICO
];

function startsWith(bytes: Uint8Array, offset: number, expected: number[] | string): boolean {
  const codes = typeof expected === "string" ? [...expected].map((char) => char.charCodeAt(0)) : expected;
  return codes.every((code, index) => bytes[offset + index] === code);
}

const isPng = (bytes: Uint8Array) => startsWith(bytes, 0, RASTER_SIGNATURES[0]![1]);
const isRaster = (bytes: Uint8Array) => RASTER_SIGNATURES.some(([offset, expected]) => startsWith(bytes, offset, expected));
/** Enough bytes to recognise every raster format above. */
const SIGNATURE_BYTES = 12;

// ---- reading and measuring

/** Reads a reply's body until it ends, it passes `limit` bytes, or `enough` holds for what came. */
async function readBody(response: Response, limit: number, enough: (bytes: Uint8Array) => boolean = () => false): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  let size = 0;
  const joined = () => {
    const bytes = new Uint8Array(size);
    let offset = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, offset);
      offset += chunk.byteLength;
    }
    return bytes;
  };
  const reader = response.body?.getReader();
  if (!reader) return new Uint8Array(await response.arrayBuffer()).subarray(0, limit + 1);
  let recognisable = false;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return joined();
    chunks.push(value);
    size += value.byteLength;
    // What the first bytes are is asked once, as soon as there are enough of them.
    const first: boolean = !recognisable && size >= SIGNATURE_BYTES;
    recognisable ||= first;
    if (size > limit || (first && enough(joined()))) {
      void reader.cancel().catch(() => {});
      return joined();
    }
  }
}

function svgText(bytes: Uint8Array): string | null {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

/** The checked text as an image source; its charset outranks any encoding the text declares. */
function svgDataUrl(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (let index = 0; index < bytes.length; index += 0x8000) binary += String.fromCharCode(...bytes.subarray(index, index + 0x8000));
  return `data:image/svg+xml;charset=utf-8;base64,${btoa(binary)}`;
}

/** An image element that has loaded `src` and knows its declared size, never drawn; null when it fails. */
function measured(src: string, signal: AbortSignal): Promise<HTMLImageElement | null> {
  const image = new Image();
  return new Promise((resolve) => {
    const settle = (loaded: boolean) => {
      image.onload = image.onerror = null;
      signal.removeEventListener("abort", stop);
      resolve(loaded ? image : null);
    };
    const stop = () => {
      image.removeAttribute("src");
      settle(false);
    };
    if (signal.aborted) return resolve(null);
    signal.addEventListener("abort", stop);
    image.onload = () => settle(true);
    image.onerror = () => settle(false);
    image.src = src;
  });
}

function withinBounds(image: HTMLImageElement): boolean {
  const { naturalWidth: width, naturalHeight: height } = image;
  return width > 0 && height > 0 && width <= PICTURE_BOUNDS.side && height <= PICTURE_BOUNDS.side && width * height <= PICTURE_BOUNDS.pixels;
}

/** The page's reading of a picture: a raster to measure, a checked SVG, no picture, or a host that does not allow reading. */
type Reading = { kind: "raster" } | { kind: "svg"; text: string } | { kind: "refused" } | { kind: "unreadable" };

async function readPicture(url: string, signal: AbortSignal): Promise<Reading> {
  let response: Response;
  try {
    response = await fetch(url, { signal });
  } catch (error) {
    if (signal.aborted) throw error;
    // The host does not allow reading (or cannot be reached: the image element tells).
    return { kind: "unreadable" };
  }
  if (!response.ok) return { kind: "refused" };
  const bytes = await readBody(response, PICTURE_BOUNDS.svgBytes, isRaster);
  if (isRaster(bytes)) return { kind: "raster" };
  const text = bytes.byteLength <= PICTURE_BOUNDS.svgBytes ? svgText(bytes) : null;
  return text !== null && isDrawableSvg(text) ? { kind: "svg", text } : { kind: "refused" };
}

/** What a picture showed as: the image source, or null for the default; "failed" when it may do better later. */
type Outcome = { source: string | null; image?: HTMLImageElement } | "failed";

/** The file name endings of the raster formats above. */
const RASTER_PATH = /\.(png|apng|jpe?g|jfif|gif|webp|avif|bmp|ico)$/i;

/**
 * Whether a picture the page could not read may be measured. The engines load an SVG only when
 * its host declares one, and what a host declares is hidden from a page that may not read it:
 * loading an SVG for its size costs as much as drawing it. A path that names a raster file is
 * taken at its word; any other picture of such a host gets the default.
 */
function namesRasterFile(url: string): boolean {
  try {
    return RASTER_PATH.test(new URL(url, document.baseURI).pathname);
  } catch {
    return false;
  }
}

async function sourced(url: string, signal: AbortSignal): Promise<Outcome> {
  const reading = await readPicture(url, signal);
  if (reading.kind === "refused" || (reading.kind === "unreadable" && !namesRasterFile(url))) return { source: null };
  // An SVG is shown from the text that was checked, never fetched again.
  const source = reading.kind === "svg" ? svgDataUrl(reading.text) : url;
  const image = await measured(source, signal);
  if (!image) return reading.kind === "unreadable" || signal.aborted ? "failed" : { source: null };
  if (reading.kind !== "svg" && !withinBounds(image)) return { source: null };
  return { source, image };
}

/** `signal`, if any, or the end of the budget, whichever comes first. */
function withinBudget(signal?: AbortSignal): AbortSignal {
  const budget = AbortSignal.timeout(PICTURE_BOUNDS.budgetMs);
  return signal ? AbortSignal.any([signal, budget]) : budget;
}

// ---- what a page shows

interface Entry {
  promise: Promise<string | null>;
  /** Set once settled. */
  source?: string | null;
  /** The measured image, kept so that the engine can show the same image without loading it again. */
  image?: HTMLImageElement;
}

/** The pictures this page has settled, most recently used last. */
const entries = new Map<string, Entry>();

function keep(url: string, entry: Entry): void {
  entries.delete(url);
  entries.set(url, entry);
  for (const oldest of entries.keys()) {
    if (entries.size <= PICTURE_BOUNDS.kept) break;
    entries.delete(oldest);
  }
}

/**
 * The image source to show for a picture the back end names (its URL, or a checked SVG's text),
 * or null for the default picture. Settled once per URL and shared by every place that shows
 * it; a picture that could not be fetched or measured in time is tried again at its next use.
 */
export function pictureSource(url: string): Promise<string | null> {
  const known = entries.get(url);
  if (known) {
    keep(url, known);
    return known.promise;
  }
  const entry: Entry = {
    promise: sourced(url, withinBudget()).catch((): Outcome => "failed").then((outcome) => {
      if (outcome === "failed") {
        if (entries.get(url) === entry) entries.delete(url);
        return null;
      }
      entry.source = outcome.source;
      entry.image = outcome.image;
      return outcome.source;
    }),
  };
  keep(url, entry);
  return entry.promise;
}

/** The picture's source when it has already settled (null: the default), else undefined. */
export function settledPicture(url: string): string | null | undefined {
  return entries.get(url)?.source;
}

// ---- the shell's icons

function drawnPng(image: HTMLImageElement): Promise<Uint8Array | null> {
  const side = PICTURE_BOUNDS.iconSide;
  const { naturalWidth: width, naturalHeight: height } = image;
  const scale = width > 0 && height > 0 ? Math.min(1, side / Math.max(width, height)) : 0;
  const canvas = document.createElement("canvas");
  canvas.width = scale ? Math.max(1, Math.round(width * scale)) : side;
  canvas.height = scale ? Math.max(1, Math.round(height * scale)) : side;
  const context = canvas.getContext("2d");
  if (!context) return Promise.resolve(null);
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  return new Promise((resolve) => {
    canvas.toBlob((png) => {
      if (!png) return resolve(null);
      png.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer)), () => resolve(null));
    }, "image/png");
  });
}

async function drawnIcon(bytes: Uint8Array, signal: AbortSignal): Promise<Uint8Array | null> {
  if (isRaster(bytes)) {
    const url = URL.createObjectURL(new Blob([bytes.slice()]));
    try {
      const image = await measured(url, signal);
      return image && withinBounds(image) ? drawnPng(image) : null;
    } finally {
      URL.revokeObjectURL(url);
    }
  }
  const text = svgText(bytes);
  if (text === null || !isDrawableSvg(text)) return null;
  const image = await measured(svgDataUrl(text), signal);
  return image && drawnPng(image);
}

/**
 * The logo as the shell's icons take it: a PNG as fetched (the shell reads its header and decodes
 * it itself), any other raster within bounds or a checked SVG drawn into a PNG of at most
 * `iconSide` a side; null when it answers no success, is too large or is none of these. Rejects
 * when the logo cannot be fetched within the budget (a host that does not allow reading it, none
 * reached, or `signal` aborted).
 */
export async function iconPng(url: string, signal?: AbortSignal): Promise<Uint8Array | null> {
  const budget = withinBudget(signal);
  const response = await fetch(url, { signal: budget });
  if (!response.ok) return null;
  const declared = Number(response.headers.get("content-length"));
  if (Number.isFinite(declared) && declared > PICTURE_BOUNDS.iconBytes) return null;
  const bytes = await readBody(response, PICTURE_BOUNDS.iconBytes);
  if (bytes.byteLength === 0 || bytes.byteLength > PICTURE_BOUNDS.iconBytes) return null;
  return isPng(bytes) ? bytes : drawnIcon(bytes, budget).catch(() => null);
}
