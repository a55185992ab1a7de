// Reading a picture the back end names from its host: the bytes of a raster, or the checked text
// of an SVG, each up to its bound; or word that the host does not allow the page to read it.

import { PICTURE_BOUNDS } from "./pictureBounds";
import { isDrawableSvg } from "./svgCheck";

/** Raster formats by their first bytes: offset, bytes, and the type the page gives what it read. */
const RASTER_SIGNATURES: [offset: number, bytes: number[] | string, type: string][] = [
  [0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "image/png"],
  [0, [0xff, 0xd8, 0xff], "image/jpeg"],
  [0, "GIF87a", "image/gif"],
  [0, "GIF89a", "image/gif"],
  [8, "WEBP", "image/webp"],
  [4, "ftypavi", "image/avif"],
  [0, "BM", "image/bmp"],
  [0, [0x00, 0x00, 0x01, 0x00], "image/x-icon"],
];
/** Enough bytes to recognise every raster format above. */
const SIGNATURE_BYTES = 12;

function startsWith(bytes: Uint8Array, offset: number, expected: number[] | string): boolean {
  const codes = typeof expected === "string" ? [...expected].map((char) => char.charCodeAt(0)) : expected;
  return codes.every((code, index) => bytes[offset + index] === code);
}

/** The type of the raster whose file begins with `bytes`, or null when it is none of the formats above. */
export function rasterType(bytes: Uint8Array): string | null {
  return RASTER_SIGNATURES.find(([offset, expected]) => startsWith(bytes, offset, expected))?.[2] ?? null;
}

/**
 * What the page read of a picture: a raster's bytes (typed by what they are), a checked SVG's text,
 * nothing it may show (no success, too long, neither of these), or no reading allowed.
 */
export type Reading =
  | { kind: "raster"; file: Blob }
  | { kind: "svg"; text: string }
  | { kind: "refused" }
  | { kind: "unreadable" };

const REFUSED: Reading = { kind: "refused" };

type Chunks = Uint8Array<ArrayBuffer>[];

/** The body's chunks, or null once it passes the bound of what its first bytes say it is. */
async function boundedBody(response: Response): Promise<Chunks | null> {
  const reader = response.body?.getReader();
  if (!reader) return null;
  const chunks: Chunks = [];
  let size = 0;
  let limit = PICTURE_BOUNDS.rasterBytes;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const recognised = size >= SIGNATURE_BYTES;
    chunks.push(value);
    size += value.byteLength;
    if (!recognised && size >= SIGNATURE_BYTES && !rasterType(head(chunks))) limit = PICTURE_BOUNDS.svgBytes;
    if (size > limit) {
      void reader.cancel().catch(() => {});
      return null;
    }
  }
  return chunks;
}

function joined(chunks: Chunks): Uint8Array<ArrayBuffer> {
  if (chunks.length === 1) return chunks[0]!;
  const bytes = new Uint8Array(chunks.reduce((size, chunk) => size + chunk.byteLength, 0));
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes;
}

/** The first bytes of a body, enough to tell a raster's format: every chunk holds one at least. */
const head = (chunks: Chunks): Uint8Array => joined(chunks.slice(0, SIGNATURE_BYTES));

function utf8Text(bytes: Uint8Array): string | null {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

/**
 * Reads the picture at `url` once, up to `rasterBytes` for a raster and `svgBytes` for anything
 * else. Rejects only when `signal` ends it.
 */
export async function readPicture(url: string, signal: AbortSignal): Promise<Reading> {
  let response: Response;
  try {
    response = await fetch(url, { signal });
  } catch (error) {
    if (signal.aborted) throw error;
    // The host does not allow reading (or cannot be reached: an image element tells).
    return { kind: "unreadable" };
  }
  if (!response.ok) return REFUSED;
  const declared = Number(response.headers.get("content-length"));
  if (Number.isFinite(declared) && declared > PICTURE_BOUNDS.rasterBytes) {
    void response.body?.cancel().catch(() => {});
    return REFUSED;
  }
  const chunks = await boundedBody(response);
  if (!chunks) return REFUSED;
  const type = rasterType(head(chunks));
  if (type) return { kind: "raster", file: new Blob(chunks, { type }) };
  const text = utf8Text(joined(chunks));
  return text !== null && isDrawableSvg(text) ? { kind: "svg", text } : REFUSED;
}
