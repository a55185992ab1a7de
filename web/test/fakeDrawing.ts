/// <reference types="node" />
// The engine's part of showing pictures, which jsdom lacks (it loads and draws no image): an image
// element "loads" a file the page made into a blob: URL and reads the size its PNG header declares;
// an SVG's data: URL loads as 64 x 64; an address of a host loads only when the test says so
// (`hostImages`), else fails. A drawn copy is a PNG header of the size it was drawn at.
import type { Size } from "../core/pictureDrawing";

const files = new Map<string, Blob>();
/** Blob URLs made so far: never the same twice, as the engine's. */
let made = 0;
/** The sizes the images of hosts' addresses declare when they load. */
export const hostImages = new Map<string, Size>();
/** The sizes copies were drawn at, in order. */
export const drawnCopies: Size[] = [];

/** A PNG signature and IHDR declaring `width` x `height`: all the fake engine reads of a file. */
export function pngHeader(width: number, height: number, extra = 0): Buffer {
  const bytes = Buffer.alloc(33 + extra);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]).copy(bytes);
  bytes.write("IHDR", 12, "latin1");
  bytes.writeUInt32BE(width, 16);
  bytes.writeUInt32BE(height, 20);
  return bytes;
}

/** Blob URLs the page made, resolved by this fake: install in `beforeEach`. */
export function installBlobUrls(): void {
  files.clear();
  URL.createObjectURL = (file: Blob) => {
    const url = `blob:test/${(made += 1)}`;
    files.set(url, file);
    return url;
  };
  URL.revokeObjectURL = (url: string) => void files.delete(url);
}

/** The files whose blob: URLs are still valid. */
export const liveBlobUrls = () => [...files.keys()];

const loaded = (size: Size) => ({ naturalWidth: size.width, naturalHeight: size.height, removeAttribute: () => {} }) as unknown as HTMLImageElement;

async function declaredSize(file: Blob): Promise<Size | null> {
  const bytes = Buffer.from(await file.arrayBuffer());
  if (bytes.length < 24 || bytes.toString("latin1", 12, 16) !== "IHDR") return null;
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

const copyOf = (size: Size) => {
  drawnCopies.push(size);
  return new Blob([new Uint8Array(pngHeader(size.width, size.height))], { type: "image/png" });
};

export const fakeDrawingModule = {
  async measuredImage(src: string, signal: AbortSignal): Promise<HTMLImageElement | null> {
    if (signal.aborted) return null;
    const file = files.get(src);
    if (file) {
      const size = await declaredSize(file);
      return size && loaded(size);
    }
    if (src.startsWith("data:image/svg+xml")) return loaded({ width: 64, height: 64 });
    const size = hostImages.get(src);
    return size ? loaded(size) : null;
  },
  rasterCopy: async (_file: Blob, size: Size) => copyOf(size),
  imageCopy: async (_image: HTMLImageElement, size: Size) => copyOf(size),
};
