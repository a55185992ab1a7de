/// <reference types="node" />
// SVG texts for the picture tests and the measuring script: logos as drawing programs export them,
// and costly SVGs whose size the caller sets, each counted as the SVG check counts it.
import { crc32, deflateSync } from "node:zlib";

const SVG = 'xmlns="http://www.w3.org/2000/svg"';
/** An SVG of a 64 x 64 view box, 256 pixels a side: the icon canvas draws it at its full size. */
const svg = (inner: string) => `<svg ${SVG} width="256" height="256" viewBox="0 0 64 64">${inner}</svg>`;

// ---- small rasters to embed

function pngChunk(type: string, data: Buffer): Buffer {
  const typed = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

/** A PNG of 8-bit `colourType` pixels (2: RGB, 3: palette) from its unfiltered rows, and its palette. */
function png(width: number, height: number, colourType: number, rows: Buffer, palette?: Buffer): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = colourType;
  const chunks = [pngChunk("IHDR", header), ...(palette ? [pngChunk("PLTE", palette)] : []), pngChunk("IDAT", deflateSync(rows))];
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), ...chunks, pngChunk("IEND", Buffer.alloc(0))]);
}

/** A width x height PNG of one colour (a palette of one entry, so that large ones stay small). */
export function solidPng(width: number, height: number, [r, g, b]: [number, number, number]): Buffer {
  // Every row: filter "none" and palette index 0.
  return png(width, height, 3, Buffer.alloc((width + 1) * height), Buffer.from([r, g, b]));
}

/** A width x height PNG of noise, which no compression makes smaller: a photo's bytes. */
export function noisePng(width: number, height: number): Buffer {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  let state = 0x2545f491;
  for (let i = 0; i < rows.length; i += 1) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    rows[i] = i % (width * 3 + 1) === 0 ? 0 : state & 0xff;
  }
  return png(width, height, 2, rows);
}

export const dataUrl = (type: string, bytes: Buffer) => `data:${type};base64,${bytes.toString("base64")}`;

// ---- logos as drawing programs export them

/** The colour every exported logo shows at its middle, and the shadow colour of those with a shadow. */
export const LOGO_COLOUR: [number, number, number] = [0xd9, 0x46, 0xef];
export const SHADOW_COLOUR: [number, number, number] = [0x0e, 0x74, 0x90];
const MAGENTA = "#d946ef";
const TEAL = "#0e7490";

/**
 * Where an exported logo's drawing shows what it is made of: points of its 64 x 64 view box that
 * hold `colour` (or do not, with `absent`), and shares of its pixels that must hold it.
 */
export type Probe = { x: number; y: number; colour: [number, number, number]; absent?: boolean } | { share: number; colour: [number, number, number] };

export interface ExportedLogo {
  name: string;
  text: string;
  probes: Probe[];
}

const middle: Probe = { x: 32, y: 32, colour: LOGO_COLOUR };
const disc = (attributes = "") => `<circle cx="32" cy="32" r="22" fill="${MAGENTA}"${attributes}/>`;
const TILE_PNG = dataUrl("image/png", solidPng(16, 16, LOGO_COLOUR));

export const EXPORTED_LOGOS: ExportedLogo[] = [
  {
    name: "a drop shadow of blur, offset, flood, composite and merge",
    text: svg(
      `<defs><filter id="shadow" x="-30%" y="-30%" width="170%" height="170%" color-interpolation-filters="sRGB">
        <feGaussianBlur in="SourceAlpha" stdDeviation="1"/><feOffset dx="6" dy="6" result="offset"/>
        <feFlood flood-color="${TEAL}"/><feComposite in2="offset" operator="in" result="shadow"/>
        <feMerge><feMergeNode in="shadow"/><feMergeNode in="SourceGraphic"/></feMerge></filter></defs>
      <g filter="url(#shadow)">${disc()}</g>`,
    ),
    probes: [middle, { x: 52, y: 52, colour: SHADOW_COLOUR }],
  },
  {
    name: "a drop shadow primitive and a symbol drawn through use",
    text: `<svg ${SVG} xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="64" viewBox="0 0 64 64">
      <defs><symbol id="mark" viewBox="0 0 64 64">${disc()}</symbol>
      <filter id="drop" color-interpolation-filters="sRGB"><feDropShadow dx="6" dy="6" stdDeviation="1" flood-color="${TEAL}" flood-opacity="1"/></filter></defs>
      <use xlink:href="#mark" width="64" height="64" filter="url(#drop)"/></svg>`,
    probes: [middle, { x: 52, y: 52, colour: SHADOW_COLOUR }],
  },
  {
    name: "a colour matrix and a blend",
    text: svg(
      `<defs><filter id="tint" color-interpolation-filters="sRGB">
        <feColorMatrix type="matrix" values="0 1 0 0 0  1 0 0 0 0  0 0 1 0 0  0 0 0 1 0" result="swapped"/>
        <feFlood flood-color="#ffffff"/><feBlend in="swapped" mode="multiply"/><feComposite in2="SourceAlpha" operator="in"/></filter></defs>
      <circle cx="32" cy="32" r="22" fill="#46d9ef" filter="url(#tint)"/>`,
    ),
    probes: [middle],
  },
  {
    name: "a mask",
    text: svg(
      `<defs><mask id="round" maskUnits="userSpaceOnUse" x="0" y="0" width="64" height="64"><circle cx="32" cy="32" r="22" fill="#fff"/></mask></defs>
      <rect width="64" height="64" fill="${MAGENTA}" mask="url(#round)"/>`,
    ),
    probes: [middle, { x: 3, y: 3, colour: LOGO_COLOUR, absent: true }],
  },
  {
    name: "an embedded PNG",
    text: `<svg ${SVG} xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="64" viewBox="0 0 64 64">
      <image x="10" y="10" width="44" height="44" xlink:href="${dataUrl("image/png", solidPng(44, 44, LOGO_COLOUR))}"/></svg>`,
    probes: [middle, { x: 3, y: 3, colour: LOGO_COLOUR, absent: true }],
  },
  {
    name: "a pattern fill of an embedded PNG",
    text: svg(
      `<defs><pattern id="tiles" width="16" height="16" patternUnits="userSpaceOnUse"><image width="16" height="16" href="${TILE_PNG}"/></pattern></defs>
      <circle cx="32" cy="32" r="22" fill="url(#tiles)"/>`,
    ),
    probes: [middle, { x: 3, y: 3, colour: LOGO_COLOUR, absent: true }],
  },
  {
    name: "text of a logo's length",
    text: svg(`<text x="32" y="40" font-family="sans-serif" font-size="20" font-weight="700" text-anchor="middle" fill="${MAGENTA}">Sahel</text>`),
    probes: [{ share: 0.05, colour: LOGO_COLOUR }],
  },
  {
    name: "a vector editor's export with classes, a clip path and its own metadata",
    text: `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
  xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
  xmlns:dc="http://purl.org/dc/elements/1.1/" width="64" height="64" viewBox="0 0 64 64" style="enable-background:new 0 0 64 64">
  <sodipodi:namedview id="base" pagecolor="#ffffff" inkscape:zoom="2.8"/>
  <metadata><rdf:RDF><dc:format>image/svg+xml</dc:format></rdf:RDF></metadata>
  <defs><style>/* classes */ .cls-1{fill:url(#linear-gradient);} .cls-2{clip-path:url(#clip-path);} .cls-3{mix-blend-mode:multiply;}</style>
    <linearGradient id="linear-gradient" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="${MAGENTA}"/><stop offset="1" stop-color="${MAGENTA}"/></linearGradient>
    <clipPath id="clip-path"><circle cx="32" cy="32" r="22"/></clipPath></defs>
  <title>Sahel Express</title>
  <g class="cls-2" inkscape:label="Layer 1" inkscape:groupmode="layer"><rect class="cls-1 cls-3" width="64" height="64"/></g>
</svg>`,
    probes: [middle, { x: 3, y: 3, colour: LOGO_COLOUR, absent: true }],
  },
];

// ---- costly SVGs, sized by the caller

/** One shape repeated by `levels` levels of ten nested `use` each (10^levels shapes once expanded). */
export function nestedUseSvg(levels: number): string {
  let defs = '<rect id="u0" width="1" height="1" fill="#0e7490"/>';
  for (let level = 1; level <= levels; level += 1) defs += `<g id="u${level}">${`<use href="#u${level - 1}"/>`.repeat(10)}</g>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><defs>${defs}</defs><use href="#u${levels}"/></svg>`;
}

/** `count` small squares side by side: `count` + 1 elements. */
export function shapesSvg(count: number): string {
  const side = Math.ceil(Math.sqrt(count));
  let shapes = "";
  for (let i = 0; i < count; i += 1) shapes += `<rect x="${i % side}" y="${Math.floor(i / side)}" width="0.8" height="0.8" fill="${i % 2 ? TEAL : MAGENTA}"/>`;
  return `<svg ${SVG} width="256" height="256" viewBox="0 0 ${side} ${side}">${shapes}</svg>`;
}

/** One square copied by `copies` uses: 2 + 2 x `copies` elements once expanded. */
export function copiedShapeSvg(copies: number): string {
  const side = Math.ceil(Math.sqrt(copies));
  let uses = "";
  for (let i = 0; i < copies; i += 1) uses += `<use href="#s" x="${i % side}" y="${Math.floor(i / side)}"/>`;
  return `<svg ${SVG} width="256" height="256" viewBox="0 0 ${side} ${side}"><defs><rect id="s" width="0.8" height="0.8" fill="${MAGENTA}"/></defs>${uses}</svg>`;
}

/** A square inside `levels` nested groups: nested `levels` + 2 deep. */
export function deepSvg(levels: number): string {
  return svg(`${"<g>".repeat(levels)}${disc()}${"</g>".repeat(levels)}`);
}

/** A chain of `links` uses, each copying the one before: nested `links` + 3 deep once expanded. */
export function useChainSvg(links: number): string {
  let defs = `<rect id="u0" width="64" height="64" fill="${MAGENTA}"/>`;
  for (let link = 1; link <= links; link += 1) defs += `<use id="u${link}" href="#u${link - 1}"/>`;
  return svg(`<defs>${defs}</defs><use href="#u${links}"/>`);
}

/** Text as a logo or a careless back end writes it: words of Latin letters. */
const words = (characters: number) => "Sahel Express ".repeat(Math.ceil(characters / 14)).slice(0, characters);

/** One text element of `characters` characters. */
export function longTextSvg(characters: number): string {
  return svg(`<text x="2" y="40" font-family="sans-serif" font-size="12" fill="${MAGENTA}">${words(characters)}</text>`);
}

/** `count` text elements of `characters` characters each. */
export function textsSvg(count: number, characters: number): string {
  let texts = "";
  for (let i = 0; i < count; i += 1) texts += `<text x="2" y="${4 + (i % 60)}" font-family="sans-serif" font-size="4" fill="${MAGENTA}">${words(characters)}</text>`;
  return svg(texts);
}

/** A closed outline of `points` points around the middle of the 64 x 64 view box. */
function outline(points: number): string {
  const at = (i: number) => {
    const angle = (2 * Math.PI * i) / points;
    const radius = 20 + 8 * Math.sin(angle * 40);
    return `${(32 + radius * Math.cos(angle)).toFixed(2)} ${(32 + radius * Math.sin(angle)).toFixed(2)}`;
  };
  let d = `M${at(0)}`;
  for (let i = 1; i < points; i += 1) d += `L${at(i)}`;
  return `${d}Z`;
}

/** One path of `points` points, drawn once: `points` + 1 points as the check counts them. */
export function pathSvg(points: number): string {
  return svg(`<path d="${outline(points)}" fill="${MAGENTA}"/>`);
}

/** One path of `points` points drawn by `copies` uses: (`points` + 1) x `copies` points. */
export function copiedPathSvg(points: number, copies: number): string {
  return svg(`<defs><path id="p" d="${outline(points)}" fill="${MAGENTA}" fill-opacity="0.1"/></defs>${'<use href="#p"/>'.repeat(copies)}`);
}

/** Small squares across the view box, each naming `attribute`. */
function squares(count: number, attribute: string): string {
  const side = Math.ceil(Math.sqrt(count));
  const step = 64 / side;
  let shapes = "";
  for (let i = 0; i < count; i += 1) {
    shapes += `<rect x="${((i % side) * step).toFixed(3)}" y="${(Math.floor(i / side) * step).toFixed(3)}" width="${step.toFixed(3)}" height="${step.toFixed(3)}" fill="${MAGENTA}" ${attribute}/>`;
  }
  return shapes;
}

/** A clip path of one `points`-point path, used by `uses` squares: (`points` + 1) x `uses` points drawn again. */
export function clipPathSvg(points: number, uses: number): string {
  return svg(`<defs><clipPath id="c" clipPathUnits="userSpaceOnUse"><path d="${outline(points)}"/></clipPath></defs>${squares(uses, 'clip-path="url(#c)"')}`);
}

/** A mask of one `points`-point path, used by `uses` squares. */
export function maskSvg(points: number, uses: number): string {
  return svg(`<defs><mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="64" height="64"><path d="${outline(points)}" fill="#fff"/></mask></defs>${squares(uses, 'mask="url(#m)"')}`);
}

/** A pattern of one `points`-point path, filling `uses` squares. */
export function patternSvg(points: number, uses: number): string {
  return svg(
    `<defs><pattern id="p" width="64" height="64" patternUnits="userSpaceOnUse"><path d="${outline(points)}" fill="${TEAL}"/></pattern></defs>${squares(uses, "").replaceAll(`fill="${MAGENTA}"`, 'fill="url(#p)"')}`,
  );
}

/** A marker of one `points`-point path at each of a `vertices`-point path's vertices. */
export function markerSvg(points: number, vertices: number): string {
  return svg(
    `<defs><marker id="k" markerWidth="4" markerHeight="4" viewBox="0 0 64 64"><path d="${outline(points)}" fill="${TEAL}"/></marker></defs>` +
      `<path d="${outline(vertices - 1)}" fill="none" stroke="${MAGENTA}" marker-mid="url(#k)"/>`,
  );
}

/** `count` squares the size of the picture, each naming `attribute`: what a layer costs at most. */
const covering = (count: number, attribute: string) => `<rect width="64" height="64" fill="${MAGENTA}" fill-opacity="0.2" ${attribute}/>`.repeat(count);

/** A filter of `primitives` blurs and offsets, applied to `elements` squares the size of the picture: their product in effects. */
export function filterSvg(primitives: number, elements: number): string {
  let chain = "";
  for (let i = 0; i < primitives; i += 1) chain += i % 2 ? '<feOffset dx="1" dy="1"/>' : '<feGaussianBlur stdDeviation="2"/>';
  return svg(`<defs><filter id="f">${chain}</filter></defs>${covering(elements, 'filter="url(#f)"')}`);
}

/**
 * A style sheet whose property and filter functions are written with CSS escapes, applied to
 * `elements` squares the size of the picture: each a blur of `radius` and a shadow of two thirds
 * of it, every layer weighted by how far it grows the 64-unit picture.
 */
export function escapedFilterSvg(elements: number, radius = 30): string {
  return svg(`<style>.s{\\66ilter: blur(${radius}px) drop-\\73hadow(0 0 ${Math.round((radius * 2) / 3)}px ${TEAL})}</style>${covering(elements, 'class="s"')}`);
}

/** `circles` dashed circles of radius 30 whose dashes repeat every `period`: 60 pi `circles` / `period` dashes. */
export function dashedSvg(circles: number, period: number): string {
  return svg(`<circle cx="32" cy="32" r="30" fill="none" stroke="${MAGENTA}" stroke-dasharray="${period / 2}"/>`.repeat(circles));
}

/** `count` distinct embedded PNGs of width x height pixels, drawn over the 64 x 64 view box. */
export function embeddedRasterSvg(width: number, height: number, count = 1): string {
  let images = "";
  for (let i = 0; i < count; i += 1) images += `<image width="64" height="64" href="${dataUrl("image/png", solidPng(width, height, [LOGO_COLOUR[0], LOGO_COLOUR[1], i % 256]))}"/>`;
  return svg(images);
}

/** `rules` style rules of `selector`-long class selectors over `elements` squares. */
export function styleRulesSvg(rules: number, elements: number): string {
  let sheet = "";
  for (let i = 0; i < rules; i += 1) sheet += `.c${i}{fill:${i % 2 ? TEAL : MAGENTA}}`;
  return svg(`<style>${sheet}</style>${squares(elements, `class="c${elements % rules}"`)}`);
}

/** A logo over an embedded photo of `side` x `side` pixels of noise: some 4 x `side`^2 bytes of text. */
export function photoLogoSvg(side: number): string {
  return svg(`<image width="64" height="64" href="${dataUrl("image/png", noisePng(side, side))}"/>${disc()}`);
}
