// Pictures from the back end that are costly to draw or decode, served to the pages from loopback
// servers of the test's own, with or without CORS headers.
import http from "node:http";
import { once } from "node:events";
import { createDeflate } from "node:zlib";
import { pngChunk } from "../../../tools/dev-backend/src/png.mjs";
import { signInScript } from "./pages.mjs";
import { waitFor } from "./rig.mjs";

/**
 * About 3.3 KB of SVG: seven filters, each blurring, dilating and mixing in noise, stacked on one
 * 4000 x 4000 square. Drawn at its own size it costs minutes; drawn as an icon, very little.
 */
export function heavySvg() {
  const filters = [];
  let shape = '<rect width="4000" height="4000" rx="600" fill="#0e7490"/>';
  for (let i = 0; i < 7; i += 1) {
    filters.push(
      `<filter id="f${i}" x="-25%" y="-25%" width="150%" height="150%" color-interpolation-filters="sRGB">` +
        `<feTurbulence type="fractalNoise" baseFrequency="0.0${i + 2}" numOctaves="8" seed="${i}" result="noise"/>` +
        `<feGaussianBlur in="SourceGraphic" stdDeviation="${60 + 10 * i}" result="blur"/>` +
        `<feMorphology in="blur" operator="dilate" radius="${40 + 8 * i}" result="grown"/>` +
        `<feComposite in="noise" in2="grown" operator="arithmetic" k1="0.4" k2="0.3" k3="0.6" k4="0"/>` +
        `</filter>`,
    );
    shape = `<g filter="url(#f${i})">${shape}</g>`;
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="4000" viewBox="0 0 4000 4000"><defs>${filters.join("")}</defs>${shape}</svg>`;
}

/**
 * About 1.4 KB of SVG whose one shape is repeated by `levels` levels of ten nested `use` each
 * (10^levels shapes once expanded). An engine expands them as soon as it loads the image.
 */
export function nestedUseSvg(levels = 7) {
  let defs = '<rect id="u0" width="1" height="1" fill="#0e7490"/>';
  for (let level = 1; level <= levels; level += 1) {
    defs += `<g id="u${level}">${`<use href="#u${level - 1}"/>`.repeat(10)}</g>`;
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><defs>${defs}</defs><use href="#u${levels}"/></svg>`;
}

/**
 * About 118 KB of SVG: one clip path of a `points`-point path, used by `uses` rectangles. Each
 * use clips against every point again: drawn as it is, it holds a page for tens of seconds.
 */
export function clipPathSvg(points = 10000, uses = 600) {
  const path = Array.from({ length: points }, (_, n) => {
    const radius = n % 2 ? 200 : 500;
    const angle = (2 * Math.PI * n) / points;
    return `${Math.round(512 + radius * Math.cos(angle))} ${Math.round(512 + radius * Math.sin(angle))}`;
  });
  const rects = Array.from({ length: uses }, (_, n) => `<rect x="${(n % 30) * 34}" y="${Math.floor(n / 30) * 51}" width="34" height="51" clip-path="url(#c)"/>`);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024"><defs><clipPath id="c"><path d="M${path.join("L")}Z"/></clipPath></defs><g fill="#0e7490">${rects.join("")}</g></svg>`;
}

/** A valid grey PNG of side x side black pixels: its IDAT is all zeros, compressed (~389 KB at 20,000). */
export function pngBomb(side = 20000) {
  return flatPng(side, side, [0]);
}

/**
 * A valid PNG of width x height pixels of one colour: [grey] or [r, g, b]. Small however large
 * (its rows compress to almost nothing); decoding it costs every pixel.
 */
export async function flatPng(width, height, colour) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth; default compression, filter and interlace
  header[9] = colour.length === 3 ? 2 : 0; // RGB or grey
  const row = Buffer.alloc(1 + width * colour.length); // filter byte "none", then the pixels
  for (let x = 0; x < width; x += 1) row.set(colour, 1 + x * colour.length);
  const deflate = createDeflate({ level: 9 });
  const parts = [];
  deflate.on("data", (part) => parts.push(part));
  const ended = once(deflate, "end");
  // A hundred rows at a time.
  const rows = Buffer.concat(Array(100).fill(row));
  for (let y = 0; y < height; y += 100) {
    const count = Math.min(100, height - y);
    if (!deflate.write(rows.subarray(0, row.length * count))) await once(deflate, "drain");
  }
  deflate.end();
  await ended;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", Buffer.concat(parts)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A JPEG segment: marker, then its length and data. */
function jpegSegment(marker, data) {
  const length = Buffer.alloc(2);
  length.writeUInt16BE(data.length + 2);
  return Buffer.concat([Buffer.from([0xff, marker]), length, data]);
}

/** Writes bits most significant first, stuffing a zero byte after every 0xff as JPEG's entropy data wants. */
function jpegBits() {
  const bytes = [];
  let current = 0;
  let filled = 0;
  const put = (value, count) => {
    for (let bit = count - 1; bit >= 0; bit -= 1) {
      current = (current << 1) | ((value >> bit) & 1);
      filled += 1;
      if (filled === 8) {
        bytes.push(current);
        if (current === 0xff) bytes.push(0);
        current = 0;
        filled = 0;
      }
    }
  };
  const end = () => {
    if (filled) put(0xff, 8 - filled); // padded with ones
    return Buffer.from(bytes);
  };
  return { put, end };
}

/** The codes of a JPEG Huffman table given as its counts of codes by length, 1 to 16: symbol -> [code, length]. */
function huffmanCodes(counts, symbols) {
  const codes = new Map();
  let code = 0;
  let next = 0;
  counts.forEach((count, index) => {
    for (let n = 0; n < count; n += 1) codes.set(symbols[next++], [code++, index + 1]);
    code <<= 1;
  });
  return codes;
}

/** DC: the categories 0 to 11, as JPEG's example luminance table has them; AC: the end of a block alone, "0". */
const DC_TABLE = { counts: [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], symbols: Array.from({ length: 12 }, (_, n) => n) };
const AC_TABLE = { counts: [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], symbols: [0x00] };

/**
 * A baseline JPEG of width x height pixels of one colour [r, g, b], as a camera's size: every
 * 8 x 8 block of each component holds its mean alone (about 210 KB at 4032 x 3024); decoding it
 * costs every pixel.
 */
export function flatJpeg(width, height, [r, g, b]) {
  const components = [
    0.299 * r + 0.587 * g + 0.114 * b,
    128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
    128 + 0.5 * r - 0.418688 * g - 0.081312 * b,
  ].map((value) => 8 * (Math.round(value) - 128)); // each block's DC coefficient at a quantiser of 1
  const size = Buffer.alloc(5);
  size[0] = 8;
  size.writeUInt16BE(height, 1);
  size.writeUInt16BE(width, 3);
  const frame = Buffer.concat([size, Buffer.from([3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0])]);
  const tables = Buffer.concat([
    Buffer.from([0x00, ...DC_TABLE.counts, ...DC_TABLE.symbols]),
    Buffer.from([0x10, ...AC_TABLE.counts, ...AC_TABLE.symbols]),
  ]);
  const dcCodes = huffmanCodes(DC_TABLE.counts, DC_TABLE.symbols);
  const endOfBlock = huffmanCodes(AC_TABLE.counts, AC_TABLE.symbols).get(0x00);
  const bits = jpegBits();
  const blocks = Math.ceil(width / 8) * Math.ceil(height / 8);
  for (let block = 0; block < blocks; block += 1) {
    for (const dc of components) {
      const difference = block === 0 ? dc : 0;
      const category = difference === 0 ? 0 : Math.floor(Math.log2(Math.abs(difference))) + 1;
      bits.put(...dcCodes.get(category));
      if (category) bits.put(difference > 0 ? difference : difference + (1 << category) - 1, category);
      bits.put(...endOfBlock);
    }
  }
  return Buffer.concat([
    Buffer.from([0xff, 0xd8]),
    jpegSegment(0xdb, Buffer.from([0, ...Array(64).fill(1)])),
    jpegSegment(0xc0, frame),
    jpegSegment(0xc4, tables),
    jpegSegment(0xda, Buffer.from([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0])),
    bits.end(),
    Buffer.from([0xff, 0xd9]),
  ]);
}

/**
 * Serves `files` ({"/name": {type, body, status, delayMs}}) on loopback; resolves {url, close,
 * requests}. With `cors` (the default) every origin may read them; without, the host sends no CORS
 * header, as a plain bucket or web server does. A file answers `status` (200) after `delayMs` (0).
 * The query of a request is not part of the file's name.
 */
export async function serveImages(files, { cors = true } = {}) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url ?? "");
    const file = files[(request.url ?? "").split("?")[0]];
    if (cors) response.setHeader("access-control-allow-origin", "*");
    if (!file) return response.writeHead(404).end();
    const answer = () => response.writeHead(file.status ?? 200, { "content-type": file.type, "cache-control": "no-store" }).end(file.body);
    if (file.delayMs) setTimeout(answer, file.delayMs);
    else answer();
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

/** Signs `account` in through the main window's form once the form is there. */
export async function signInThroughForm(shell, account) {
  await waitFor(() => shell.evalIn("main", 'return document.querySelectorAll("input.credential-input").length'), (n) => n === 2, {
    what: "the sign-in form",
  });
  await shell.evalIn("main", signInScript(account));
}
