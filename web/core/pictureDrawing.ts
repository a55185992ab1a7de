// Measuring and drawing pictures: the declared size an image element reads from a file's header
// (without decoding it), and PNG copies drawn at a smaller size.

import type { CopyAnswer, CopyRequest } from "./rasterCopy";

/** An image element that has loaded `src` and knows its declared size, never drawn; null when it fails. */
export function measuredImage(src: string, signal: AbortSignal): Promise<HTMLImageElement | null> {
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

export interface Size {
  width: number;
  height: number;
}

/** `size` scaled down, at its own ratio, to at most `pixels` pixels (never up); each side at least 1. */
export function fittedToPixels(size: Size, pixels: number): Size {
  const scale = Math.min(1, Math.sqrt(pixels / (size.width * size.height)));
  return scaled(size, scale);
}

/** `size` scaled down, at its own ratio, to at most `side` on its longer side (never up). */
export function fittedToSide(size: Size, side: number): Size {
  return scaled(size, Math.min(1, side / Math.max(size.width, size.height)));
}

function scaled({ width, height }: Size, scale: number): Size {
  return { width: Math.max(1, Math.floor(width * scale)), height: Math.max(1, Math.floor(height * scale)) };
}

function pngOf(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
}

function canvasOf({ width, height }: Size): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/**
 * A PNG of the raster `file` drawn at `size`, in the page. The engine decodes the file once for
 * it, at its own size, and keeps only the smaller bitmap.
 */
async function copiedHere({ file, width, height }: CopyRequest): Promise<Blob | null> {
  const bitmap = await createImageBitmap(file, { resizeWidth: width, resizeHeight: height, resizeQuality: "high" });
  try {
    const canvas = canvasOf({ width, height });
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.drawImage(bitmap, 0, 0, width, height);
    return await pngOf(canvas);
  } finally {
    bitmap.close();
  }
}

interface OwedCopy {
  request: CopyRequest;
  resolve: (png: Blob | null) => void;
}

const copyHere = ({ request, resolve }: OwedCopy) => void copiedHere(request).then(resolve, () => resolve(null));

/** The page's copier (a worker, started at the first copy) and the copies it owes; null where none runs. */
let copier: { worker: Worker; owed: Map<number, OwedCopy> } | null | undefined;
let copies = 0;

function startCopier(): typeof copier {
  try {
    const worker = new Worker(new URL("./rasterCopier.ts", import.meta.url), { type: "module" });
    const owed = new Map<number, OwedCopy>();
    worker.onmessage = ({ data }: MessageEvent<CopyAnswer>) => {
      const copy = owed.get(data.id);
      owed.delete(data.id);
      if (!copy) return;
      // A copy the worker could not draw is tried once more in the page, whose engine may draw it.
      if (data.png === undefined) copyHere(copy);
      else copy.resolve(data.png);
    };
    // A worker that cannot run leaves its copies, and the later ones, to the page.
    worker.onerror = () => {
      copier = null;
      owed.forEach(copyHere);
      owed.clear();
    };
    return { worker, owed };
  } catch {
    return null;
  }
}

/**
 * A PNG of the raster `file` drawn at `size`, by a worker where the page can start one, so that
 * decoding a large picture at its own size never holds the page; null when no engine draws it.
 */
export function rasterCopy(file: Blob, size: Size): Promise<Blob | null> {
  if (copier === undefined) copier = startCopier();
  return new Promise((resolve) => {
    const owed = { request: { id: (copies += 1), file, ...size }, resolve };
    if (!copier) return copyHere(owed);
    copier.owed.set(owed.request.id, owed);
    copier.worker.postMessage(owed.request);
  });
}

/** A PNG of a loaded image drawn at `size`; null when the engine does not draw it. */
export function imageCopy(image: HTMLImageElement, size: Size): Promise<Blob | null> {
  const canvas = canvasOf(size);
  const context = canvas.getContext("2d");
  if (!context) return Promise.resolve(null);
  context.drawImage(image, 0, 0, size.width, size.height);
  return pngOf(canvas);
}
