// The size a raster declares in its header, read without decoding it, and the bytes of a `data:`
// URL: what the SVG check needs to bound the pictures an SVG embeds.

export interface RasterSize {
  width: number;
  height: number;
}

const ascii = (bytes: Uint8Array, offset: number, text: string) =>
  [...text].every((char, index) => bytes[offset + index] === char.charCodeAt(0));
const u16be = (bytes: Uint8Array, offset: number) => ((bytes[offset] ?? 0) << 8) | (bytes[offset + 1] ?? 0);
const u16le = (bytes: Uint8Array, offset: number) => (bytes[offset] ?? 0) | ((bytes[offset + 1] ?? 0) << 8);
const u24le = (bytes: Uint8Array, offset: number) => u16le(bytes, offset) | ((bytes[offset + 2] ?? 0) << 16);
const u32be = (bytes: Uint8Array, offset: number) => u16be(bytes, offset) * 0x10000 + u16be(bytes, offset + 2);

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function pngSize(bytes: Uint8Array): RasterSize | null {
  if (!PNG_SIGNATURE.every((byte, index) => bytes[index] === byte) || !ascii(bytes, 12, "IHDR")) return null;
  return { width: u32be(bytes, 16), height: u32be(bytes, 20) };
}

function gifSize(bytes: Uint8Array): RasterSize | null {
  if (!ascii(bytes, 0, "GIF87a") && !ascii(bytes, 0, "GIF89a")) return null;
  return { width: u16le(bytes, 6), height: u16le(bytes, 8) };
}

/** The frame markers of a JPEG that carry its size (SOF0 to SOF15 but DHT, JPG and DAC). */
const isFrameMarker = (marker: number) => marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;

function jpegSize(bytes: Uint8Array): RasterSize | null {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  let offset = 2;
  while (offset + 4 <= bytes.length) {
    if (bytes[offset] !== 0xff) return null;
    const marker = bytes[offset + 1]!;
    if (marker === 0xff) {
      offset += 1; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      offset += 2; // markers without a segment
      continue;
    }
    // The image data starts (or the file ends) before any frame header: no size to read.
    if (marker === 0xda || marker === 0xd9) return null;
    if (isFrameMarker(marker)) return offset + 9 <= bytes.length ? { width: u16be(bytes, offset + 7), height: u16be(bytes, offset + 5) } : null;
    offset += 2 + u16be(bytes, offset + 2);
  }
  return null;
}

function webpSize(bytes: Uint8Array): RasterSize | null {
  if (!ascii(bytes, 0, "RIFF") || !ascii(bytes, 8, "WEBP") || bytes.length < 30) return null;
  if (ascii(bytes, 12, "VP8X")) return { width: u24le(bytes, 24) + 1, height: u24le(bytes, 27) + 1 };
  if (ascii(bytes, 12, "VP8L") && bytes[20] === 0x2f) {
    const [b0, b1, b2, b3] = [bytes[21]!, bytes[22]!, bytes[23]!, bytes[24]!];
    return { width: 1 + (((b1 & 0x3f) << 8) | b0), height: 1 + (((b3 & 0x0f) << 10) | (b2 << 2) | ((b1 & 0xc0) >> 6)) };
  }
  if (ascii(bytes, 12, "VP8 ") && bytes[23] === 0x9d && bytes[24] === 0x01 && bytes[25] === 0x2a) {
    return { width: u16le(bytes, 26) & 0x3fff, height: u16le(bytes, 28) & 0x3fff };
  }
  return null;
}

/** The size a PNG, GIF, JPEG or WebP declares in its header; null for anything else. */
export function rasterSize(bytes: Uint8Array): RasterSize | null {
  return pngSize(bytes) ?? gifSize(bytes) ?? jpegSize(bytes) ?? webpSize(bytes);
}

/** The media type and bytes of a base64 `data:` URL; null for any other URL. */
export function dataUrlBytes(url: string): { type: string; bytes: Uint8Array } | null {
  const match = /^\s*data:([^,]*?);\s*base64\s*,/i.exec(url);
  if (!match) return null;
  let binary: string;
  try {
    binary = atob(url.slice(match[0].length));
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return { type: match[1]!.split(";")[0]!.trim().toLowerCase(), bytes };
}
