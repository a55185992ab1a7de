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

/** A valid grey PNG of side x side black pixels: its IDAT is all zeros, compressed (~389 KB at 20,000). */
export async function pngBomb(side = 20000) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 8; // bit depth; colour type 0 (grey), default compression, filter and interlace
  const deflate = createDeflate({ level: 9 });
  const parts = [];
  deflate.on("data", (part) => parts.push(part));
  const ended = once(deflate, "end");
  // Rows of filter byte "none" and black pixels, a hundred at a time.
  const rows = Buffer.alloc((side + 1) * 100);
  for (let y = 0; y < side; y += 100) {
    const count = Math.min(100, side - y);
    if (!deflate.write(rows.subarray(0, (side + 1) * count))) await once(deflate, "drain");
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

/**
 * Serves `files` ({"/name": {type, body}}) on loopback; resolves {url, close, requests}. With
 * `cors` (the default) every origin may read them; without, the host sends no CORS header, as a
 * plain bucket or web server does. The query of a request is not part of the file's name.
 */
export async function serveImages(files, { cors = true } = {}) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url ?? "");
    const file = files[(request.url ?? "").split("?")[0]];
    if (cors) response.setHeader("access-control-allow-origin", "*");
    if (!file) return response.writeHead(404).end();
    response.writeHead(200, { "content-type": file.type, "cache-control": "no-store" }).end(file.body);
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
