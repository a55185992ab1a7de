// Pictures the back end names (the operator's and the merchant's logos, driver pictures): what a
// page shows for one, decided once per page and shared by every place that shows it, the shell's
// icons included (pictureIcon.ts).
//
// Of a host that allows reading, the page shows what it read and checked, never the address
// again: a raster as read, or, when it is larger than any place shows it, a PNG copy drawn at
// `shownPixels`, so that it costs the size it is shown at; an SVG from its checked text. Of a host
// that does not, an image element loads the picture and is measured before it shows; so is every
// other element that shows it (Chromium shows an image loaded in a page again without asking its
// host, WebKit asks again when the host forbids caching). What such a host answers
// cannot be known before an image element loads it (no interface tells a page the type of such an
// answer), so of such a host only a path that names a raster file is loaded. Every raster is
// measured from its header before anything decodes it. The bounds are in pictureBounds.ts.

import { PICTURE_BOUNDS } from "./pictureBounds";
import { fittedToPixels, measuredImage, rasterCopy, type Size } from "./pictureDrawing";
import { readPicture } from "./pictureReading";
import { taskSlots } from "./taskSlots";

/** What a place shows for a picture. */
export interface Picture {
  /** The image source: the page's own copy of what it read (blob: or data:), or the address an image element loaded. */
  src: string;
  /** The picture's own size; 0 when it declares none (an SVG may not). */
  width: number;
  height: number;
  /** What `src` holds, when the page read it: a raster (as read, or its PNG copy) or the checked SVG. */
  file?: Blob;
}

/** A picture settled: what to show (null: the default), or "failed" when it may do better later. */
type Settled = { picture: Picture | null; image?: HTMLImageElement } | "failed";

const NONE: Settled = { picture: null };

/** The file name endings of the raster formats the page reads. */
const RASTER_PATH = /\.(png|apng|jpe?g|jfif|gif|webp|avif|bmp|ico)$/i;

/**
 * Whether a picture the page could not read may be loaded. The engines load an SVG only when its
 * host declares one, and what a host declares is hidden from a page that may not read it: loading
 * an SVG for its size costs as much as drawing it. A path that names a raster file is taken at its
 * word; any other picture of such a host gets the default.
 */
function namesRasterFile(url: string): boolean {
  try {
    return RASTER_PATH.test(new URL(url, document.baseURI).pathname);
  } catch {
    return false;
  }
}

/** Whether a loaded raster's declared size is within the bound of what decoding it may take. */
export function withinPixels({ naturalWidth: width, naturalHeight: height }: HTMLImageElement): boolean {
  return width > 0 && height > 0 && width * height <= PICTURE_BOUNDS.pixels;
}

const sizeOf = (image: HTMLImageElement): Size => ({ width: image.naturalWidth, height: image.naturalHeight });

/** The checked text as an image source; its charset outranks any encoding the text declares. */
function svgDataUrl(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (let index = 0; index < bytes.length; index += 0x8000) binary += String.fromCharCode(...bytes.subarray(index, index + 0x8000));
  return `data:image/svg+xml;charset=utf-8;base64,${btoa(binary)}`;
}

async function svgPicture(text: string, signal: AbortSignal): Promise<Settled> {
  const src = svgDataUrl(text);
  const image = await measuredImage(src, signal);
  if (!image) return signal.aborted ? "failed" : NONE;
  return { picture: { src, ...sizeOf(image), file: new Blob([text], { type: "image/svg+xml" }) } };
}

/** Decoding is what costs: one raster at a time. */
const drawing = taskSlots(PICTURE_BOUNDS.drawers);

async function rasterPicture(file: Blob, signal: AbortSignal): Promise<Settled> {
  const src = URL.createObjectURL(file);
  const image = await measuredImage(src, signal);
  const size = image && withinPixels(image) ? sizeOf(image) : null;
  if (size && size.width * size.height <= PICTURE_BOUNDS.shownPixels && file.size <= PICTURE_BOUNDS.shownBytes) {
    return { picture: { src, ...size, file } };
  }
  URL.revokeObjectURL(src);
  if (!size) return signal.aborted ? "failed" : NONE;
  const copy = await drawing(() => rasterCopy(file, fittedToPixels(size, PICTURE_BOUNDS.shownPixels))).catch(() => null);
  return copy ? { picture: { src: URL.createObjectURL(copy), ...size, file: copy } } : NONE;
}

async function loadedPicture(url: string, signal: AbortSignal): Promise<Settled> {
  const image = await measuredImage(url, signal);
  // Not reached now, or not in time: tried again at its next use.
  if (!image) return "failed";
  if (!withinPixels(image)) {
    image.removeAttribute("src");
    return NONE;
  }
  return { picture: { src: url, ...sizeOf(image) }, image };
}

async function settle(url: string, signal: AbortSignal): Promise<Settled> {
  const reading = await readPicture(url, signal);
  switch (reading.kind) {
    case "raster":
      return rasterPicture(reading.file, signal);
    case "svg":
      return svgPicture(reading.text, signal);
    case "unreadable":
      return namesRasterFile(url) ? loadedPicture(url, signal) : NONE;
    case "refused":
      return NONE;
  }
}

/** Each picture read holds its bytes until it is drawn: a few at a time, each within its own budget. */
const reading = taskSlots(PICTURE_BOUNDS.readers);

const settled = (url: string): Promise<Settled> =>
  reading(() => settle(url, AbortSignal.timeout(PICTURE_BOUNDS.budgetMs))).catch((): Settled => "failed");

// ---- the page's pictures

interface Entry {
  settling: Promise<Settled>;
  /** Set once settled. */
  picture?: Picture | null;
  /** The image element that loaded a picture the page could not read, kept so the engine shows it again without its host. */
  image?: HTMLImageElement;
  /** The places that show it (and the page icon): while any does, it is kept. */
  users: number;
}

/** The pictures this page has settled or is settling, most recently used last. */
const entries = new Map<string, Entry>();

/** Lets go of what a picture no longer kept holds: its copy of what was read. */
function discard(entry: Entry): void {
  if (entry.picture?.src.startsWith("blob:")) URL.revokeObjectURL(entry.picture.src);
  entry.image = undefined;
}

/** Keeps at most `kept` pictures that no place shows, dropping the least recently used. */
function prune(): void {
  for (const [url, entry] of entries) {
    if (entries.size <= PICTURE_BOUNDS.kept) break;
    if (entry.users > 0) continue;
    entries.delete(url);
    discard(entry);
  }
}

function entryFor(url: string): Entry {
  const known = entries.get(url);
  if (known) {
    entries.delete(url);
    entries.set(url, known);
    return known;
  }
  const entry: Entry = { settling: settled(url), users: 0 };
  entries.set(url, entry);
  void entry.settling.then((outcome) => {
    const current = entries.get(url) === entry;
    if (outcome === "failed") {
      if (current) entries.delete(url);
      return;
    }
    entry.picture = outcome.picture;
    entry.image = outcome.image;
    if (!current && entry.users === 0) discard(entry);
  });
  prune();
  return entry;
}

/**
 * What to show for the picture at `url` (null: the default). Settled once per page and shared by
 * every place that shows it. Rejects when it could not be settled now (not reached, not in time):
 * it is tried again at its next use.
 */
export async function pictureFor(url: string): Promise<Picture | null> {
  const outcome = await entryFor(url).settling;
  if (outcome === "failed") throw new Error("the picture could not be read in time");
  return outcome.picture;
}

/** The picture at `url` when it has already settled (null: the default), else undefined. */
export function settledPicture(url: string): Picture | null | undefined {
  return entries.get(url)?.picture;
}

/** Keeps the picture at `url` (and its image source valid) until the returned function is called. */
export function holdPicture(url: string): () => void {
  const entry = entryFor(url);
  entry.users += 1;
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    entry.users -= 1;
    if (entry.users > 0) return;
    if (entries.get(url) === entry) prune();
    else if (entry.picture !== undefined) discard(entry);
  };
}
