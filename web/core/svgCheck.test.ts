import { describe, expect, it } from "vitest";
import {
  EXPORTED_LOGOS,
  clipPathSvg,
  copiedPathSvg,
  copiedShapeSvg,
  dashedSvg,
  deepSvg,
  embeddedRasterSvg,
  escapedFilterSvg,
  filterSvg,
  longTextSvg,
  markerSvg,
  maskSvg,
  nestedUseSvg,
  patternSvg,
  photoLogoSvg,
  shapesSvg,
  solidPng,
  styleRulesSvg,
  textsSvg,
  useChainSvg,
} from "../test/svgFixtures";
import { PICTURE_BOUNDS } from "./pictureBounds";
import { checkSvg, isDrawableSvg, type SvgCosts } from "./svgCheck";

const SVG = 'xmlns="http://www.w3.org/2000/svg"';
const plain = (inner: string, attributes = "") => `<svg ${SVG} width="512" height="512"${attributes}>${inner}</svg>`;
const DISC = '<circle cx="256" cy="256" r="240" fill="#0e7490"/>';

/** What a vector editor writes with its style elements: a document type, classes, a gradient, a clip group, text. */
const EDITOR_EXPORT = `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 300 100">
  <defs>
    <style>.cls-1{fill:url(#linear-gradient);}.cls-2{clip-path:url(#clip-path);}.cls-3{font-size:24px;font-family:Arial-BoldMT, Arial;font-weight:700;mix-blend-mode:multiply;}</style>
    <linearGradient id="linear-gradient" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#0e7490"/><stop offset="1" stop-color="#22c55e"/></linearGradient>
    <linearGradient id="linear-gradient-2" xlink:href="#linear-gradient" gradientTransform="rotate(90)"/>
    <clipPath id="clip-path"><rect width="100" height="100" rx="12"/></clipPath>
  </defs>
  <title>Sahel Express</title>
  <g class="cls-2"><rect class="cls-1" width="100" height="100"/><path d="M10 50 L50 10 L90 50 Z" fill="url(#linear-gradient-2)"/></g>
  <text class="cls-3" transform="translate(110 62)">Sahel<tspan x="70" y="0">Express</tspan></text>
</svg>`;

/** What another editor writes: its own elements and attributes, metadata, inline styles. */
const EDITOR_SVG = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
  xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
  xmlns:cc="http://creativecommons.org/ns#" xmlns:dc="http://purl.org/dc/elements/1.1/" width="64mm" height="64mm" viewBox="0 0 64 64">
  <sodipodi:namedview id="base" pagecolor="#ffffff" inkscape:zoom="2.8"/>
  <metadata><rdf:RDF><cc:Work rdf:about=""><dc:format>image/svg+xml</dc:format></cc:Work></rdf:RDF></metadata>
  <g inkscape:label="Layer 1" inkscape:groupmode="layer" transform="translate(0,-233)">
    <ellipse style="fill:#c2410c;fill-opacity:1;stroke:#ffffff;stroke-width:0.26" cx="32" cy="265" rx="30" ry="30"/>
    <polygon points="20,270 32,250 44,270" style="fill:#ffffff"/><line x1="0" y1="0" x2="64" y2="64" stroke="#000"/>
  </g>
</svg>`;

const many = (count: number) => plain('<rect width="1" height="1"/>'.repeat(count));
const deep = (levels: number) => plain(`${"<g>".repeat(levels)}${DISC}${"</g>".repeat(levels)}`);
const png = (width: number, height: number) => `data:image/png;base64,${solidPng(width, height, [9, 9, 9]).toString("base64")}`;
/** A PNG's signature and header alone: all the check reads of it. */
function pngHeader(width: number, height: number): string {
  const header = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(header);
  header.writeUInt32BE(13, 8);
  header.write("IHDR", 12, "latin1");
  header.writeUInt32BE(width, 16);
  header.writeUInt32BE(height, 20);
  header.set([8, 6, 0, 0, 0], 24);
  return `data:image/png;base64,${header.toString("base64")}`;
}

function costsOf(text: string): SvgCosts {
  const verdict = checkSvg(text);
  if (!verdict.drawable) throw new Error(`refused: ${verdict.reason}`);
  return verdict.costs;
}

const reasonOf = (text: string) => {
  const verdict = checkSvg(text);
  return verdict.drawable ? "drawn" : verdict.reason;
};

describe("the SVG check", () => {
  it.each([
    ["a plain shape", plain(DISC)],
    ["an editor's export with its style sheet, gradients, one clip path and text", EDITOR_EXPORT],
    ["an editor's own elements and metadata", EDITOR_SVG],
    ["as many elements as allowed", many(PICTURE_BOUNDS.svgElements - 1)],
    ["nested as deeply as allowed", deep(PICTURE_BOUNDS.svgDepth - 2)],
    ["a single use", plain(`<defs>${DISC.replace("<circle", '<circle id="d"')}</defs><use href="#d"/>`)],
    ["a pattern", plain('<pattern id="p" width="1" height="1"><rect width="1" height="1"/></pattern><rect width="9" height="9" fill="url(#p)"/>')],
    ["a mask", plain(`<mask id="m">${DISC}</mask><rect width="9" height="9" mask="url(#m)"/>`)],
    ["a marker", plain('<marker id="k"><rect width="1" height="1"/></marker><path d="M0 0L9 9" marker-mid="url(#k)"/>')],
    ["a filter", plain(`<filter id="f"><feGaussianBlur stdDeviation="9"/></filter>${DISC}`)],
    ["a filter function in a style", plain(DISC.replace("<circle", '<circle style="filter: blur(4px)"'))],
    ["a shadow in a style sheet", plain(`<style>circle{box-shadow:0 0 9px red}</style>${DISC}`)],
    ["clipping inside a clip path", plain('<clipPath id="a"><rect width="9" height="9"/></clipPath><clipPath id="b"><rect width="9" height="9" clip-path="url(#a)"/></clipPath>')],
    ["a reference from a text span", plain('<path id="p" d="M0 0"/><text><tspan href="#p">x</tspan></text>')],
    ["an embedded JPEG, GIF and WebP besides PNGs", plain(`<image width="9" height="9" href="data:image/gif;base64,${btoa("GIF89a\x10\x00\x10\x00\x80\x00\x00")}"/>`)],
    ["an exported logo over a photo, near the byte bound", photoLogoSvg(500)],
    ...EXPORTED_LOGOS.map(({ name, text }): [string, string] => [`an exported logo: ${name}`, text]),
  ])("draws %s", (_name, text) => {
    expect(reasonOf(text)).toBe("drawn");
  });

  it.each([
    ["nested use", nestedUseSvg(7), "elements"],
    ["a filter primitive whose cost its attributes set", plain(`<filter id="f"><feTurbulence numOctaves="9"/></filter>${DISC}`), "a filter primitive"],
    ["an animation in a style sheet", plain(`<style>@keyframes k{to{opacity:0}}circle{animation:k 1s infinite}</style>${DISC}`), "@keyframes"],
    ["an animation property", plain(`<style>circle{\\61nimation-name:k}</style>${DISC}`), "animation-name"],
    ["an imported style sheet", plain(`<style>@import url(x.css);</style>${DISC}`), "@import"],
    ["an imported style sheet, its rule escaped", plain(`<style>@\\69mport "x.css";</style>${DISC}`), "@import"],
    ["a font from elsewhere", plain(`<style>@font-face{font-family:x;src:url(https://cdn/x.woff)}</style>${DISC}`), "@font-face"],
    ["a rule inside a rule", plain(`<style>g{circle{filter:blur(9px)}}</style>${DISC}`), "inside a rule"],
    ["foreign content", plain('<foreignObject width="9" height="9"><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>'), "foreign"],
    ["an XHTML element", plain('<div xmlns="http://www.w3.org/1999/xhtml">x</div>'), "foreign"],
    ["a script", plain(`<script>alert(1)</script>${DISC}`), "script"],
    ["an event handler", plain(DISC, ' onload="alert(1)"'), "event handler"],
    ["an image from elsewhere", plain('<image href="https://cdn/photo.jpg" width="9" height="9"/>'), "not embedded"],
    ["an embedded SVG", plain(`<image width="9" height="9" href="data:image/svg+xml;base64,${btoa(plain(DISC))}"/>`), "not a PNG"],
    ["an embedded raster bomb", plain(`<image width="9" height="9" href="${pngHeader(20_000, 20_000)}"/>`), "embedded raster of"],
    ["a link", plain(`<a href="https://x">${DISC}</a>`), "outside the file"],
    ["an animation element", plain(`<circle r="9"><animate attributeName="r" to="99" dur="1s" repeatCount="indefinite"/></circle>`), "animation"],
    ["a paint from another document", plain('<rect width="9" height="9" fill="url(https://cdn/paint.svg#g)"/>'), "outside the file"],
    ["a paint from another document, its url escaped", plain('<rect width="9" height="9" fill="u\\72l(https://cdn/paint.svg#g)"/>'), "outside the file"],
    ["a paint from another document in a quoted url", plain('<rect width="9" height="9" style="fill: URL( \'https://cdn/p.svg#g\' )"/>'), "outside the file"],
    ["an image in a style", plain(`<style>rect{mask-image:image-set("m.png" 1x)}</style>${DISC}`), "image-set"],
    ["a value computed while drawing", plain(`<style>rect{--f:url(#f);filter:var(--f)}</style>${DISC}`), "var()"],
    ["a gradient from another document", plain('<linearGradient id="g" href="https://cdn/paint.svg#g"/>'), "outside the file"],
    ["a base address", plain(DISC, ' xml:base="https://cdn/"'), "base address"],
    ["an entity", `<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">]>${plain("<text>&a;</text>")}`, "entity"],
    ["a style sheet from elsewhere", `<?xml-stylesheet href="https://cdn/s.css"?>${plain(DISC)}`, "processing instruction"],
    ["a use that copies its own group", plain('<g id="g"><use href="#g"/></g>'), "leads back"],
    ["two patterns that fill each other", plain('<pattern id="a" width="1" height="1"><rect width="1" height="1" fill="url(#b)"/></pattern><pattern id="b" width="1" height="1"><rect width="1" height="1" fill="url(#a)"/></pattern><rect width="9" height="9" fill="url(#a)"/>'), "leads back"],
    ["one element too many", many(PICTURE_BOUNDS.svgElements), "elements"],
    ["nested one level too deeply", deep(PICTURE_BOUNDS.svgDepth - 1), "nesting"],
    ["text longer than allowed", plain(`<desc>${"x".repeat(PICTURE_BOUNDS.svgBytes)}</desc>`), "bytes"],
    ["an SVG outside the SVG namespace", `<svg width="9" height="9">${DISC}</svg>`, "not an SVG"],
    ["an HTML page", "<!doctype html><html><body>oops</body></html>", "not an SVG"],
    ["text that is not XML", `<svg ${SVG}><circle></svg>`, "not an SVG"],
  ])("refuses %s", (_name, text, reason) => {
    expect(reasonOf(text)).toContain(reason);
  });

  describe("counts what drawing costs over every copy", () => {
    it.each<[string, string, keyof SvgCosts, number]>([
      // root, defs, the top use; per level a group and its ten uses; the square's thousand copies
      ["uses within uses multiply", nestedUseSvg(3), "elements", 3 + 11 + 110 + 1100 + 1000],
      ["a chain of uses nests as deep as it is long", useChainSvg(10), "depth", 13],
      ["a clip path's points count once per element it clips", clipPathSvg(99, 6), "resourcePoints", 600],
      ["a mask's points count once per element it masks", maskSvg(99, 6), "resourcePoints", 600],
      ["a pattern's points count once per shape it fills", patternSvg(99, 6), "resourcePoints", 600],
      [
        "a pattern a group names fills every shape in it, copies too",
        plain('<defs><pattern id="p" width="9" height="9"><path d="M0 0L9 9"/></pattern><rect id="r" width="9" height="9"/></defs><g fill="url(#p)"><rect width="9" height="9"/><use href="#r"/><use href="#r"/></g>'),
        "resourcePoints",
        3 * 3,
      ],
      ["a marker's points count once per vertex", markerSvg(9, 20), "resourcePoints", 20 * 10],
      ["filter primitives count once per element they apply to", filterSvg(3, 4), "effects", 12],
      [
        "a filter a style rule names counts for each element it selects",
        plain('<style>.a{filter:url(#f)}</style><filter id="f"><feFlood/><feBlend in2="SourceGraphic"/></filter><rect class="a" width="9" height="9"/><rect class="b" width="9" height="9"/><rect class="a b" width="9" height="9"/>'),
        "effects",
        2 * 2,
      ],
      [
        "a property written with escapes is the property",
        plain('<style>.a{\\66 ilter:url(#f)}</style><filter id="f"><feFlood/></filter><rect class="a" width="9" height="9"/>'),
        "effects",
        1,
      ],
      [
        "comments are no part of what style text says",
        plain('<style>/* .a{filter:url(#f)} */ .b{fil/**/ter:url(#f)} .c{filter:/* a shadow */url(#f)}</style><filter id="f"><feFlood/></filter><rect class="a b c" width="9" height="9"/>'),
        "effects",
        1,
      ],
      ["a mask counts as a layer for each element it masks", maskSvg(9, 5), "effects", 5],
      [
        "text counts every character of its spans, once per copy",
        plain('<defs><text id="t">Sahel<tspan>Expr</tspan></text></defs><use href="#t"/><use href="#t"/>'),
        "text",
        2 * 9,
      ],
      ["the longest text counts through its spans", plain("<text>Sahel<tspan>Express</tspan></text><text>Tunis</text>"), "textRun", 12],
      ["a dashed square's dashes are its perimeter over the dash pattern", plain('<rect width="10" height="10" stroke="#000" stroke-dasharray="1 1"/>'), "dashes", 20],
      ["a dash pattern inherited from a group dashes its shapes", plain('<g style="stroke-dasharray:0.5"><path d="M0 0h10v10"/></g>'), "dashes", 20],
      ["a path's outline follows its relative moves", plain('<path d="m0 0 3 4 3 4z" stroke-dasharray="2.5"/>'), "dashes", 4],
      ["a blur grows its layer with its radius", plain('<rect width="512" height="512" style="filter:blur(256px)"/>'), "effects", 3 * 4 ** 2],
      ["embedded rasters count their declared pixels, each once", plain(`<image href="${png(30, 20)}"/><image href="${png(30, 20)}"/><image href="${png(10, 10)}"/>`), "rasterPixels", 700],
      ["copied paths count their points for each copy", copiedPathSvg(99, 7), "points", 700],
    ])("%s", (_name, text, cost, expected) => {
      expect(costsOf(text)[cost]).toBeCloseTo(expected, 6);
    });
  });

  describe("passes an SVG just within each bound and refuses one just past it", () => {
    const B = PICTURE_BOUNDS;
    const filler = (bytes: number) => {
      const empty = plain("<desc></desc>");
      return plain(`<desc>${"x".repeat(bytes - empty.length)}</desc>`);
    };
    /** Rules .c0 ... of `rules` rules over 998 squares: selector characters times the file's 1,000 elements. */
    const rulesFor = (work: number) => {
      let rules = 0;
      for (let total = 0; total + (2 + String(rules).length) * 1000 <= work; rules += 1) total += (2 + String(rules).length) * 1000;
      return rules;
    };
    it.each<[string, keyof SvgCosts | "bytes", number, string, string]>([
      ["elements", "elements", B.svgElements, shapesSvg(B.svgElements - 1), shapesSvg(B.svgElements)],
      ["elements once copied", "elements", B.svgElements, copiedShapeSvg((B.svgElements - 2) / 2), copiedShapeSvg((B.svgElements - 2) / 2 + 1)],
      ["nesting", "depth", B.svgDepth, deepSvg(B.svgDepth - 2), deepSvg(B.svgDepth - 1)],
      ["nesting once copied", "depth", B.svgDepth, useChainSvg(B.svgDepth - 3), useChainSvg(B.svgDepth - 2)],
      ["characters of one text", "textRun", B.svgTextRun, longTextSvg(B.svgTextRun), longTextSvg(B.svgTextRun + 1)],
      ["characters of text", "text", B.svgText, textsSvg(B.svgText / 100, 100), textsSvg(B.svgText / 100 + 1, 100)],
      ["points", "points", B.svgPoints, copiedPathSvg(B.svgPoints / 10 - 1, 10), copiedPathSvg(B.svgPoints / 10, 10)],
      ["points of a clip path", "resourcePoints", B.svgResourcePoints, clipPathSvg(B.svgResourcePoints / 50 - 1, 50), clipPathSvg(B.svgResourcePoints / 50 - 1, 51)],
      ["points of a mask", "resourcePoints", B.svgResourcePoints, maskSvg(B.svgResourcePoints / 50 - 1, 50), maskSvg(B.svgResourcePoints / 50 - 1, 51)],
      ["points of a pattern", "resourcePoints", B.svgResourcePoints, patternSvg(B.svgResourcePoints / 50 - 1, 50), patternSvg(B.svgResourcePoints / 50 - 1, 51)],
      ["points of a marker", "resourcePoints", B.svgResourcePoints, markerSvg(B.svgResourcePoints / 100 - 1, 100), markerSvg(B.svgResourcePoints / 100 - 1, 101)],
      ["filter primitives", "effects", B.svgEffects, filterSvg(2, B.svgEffects / 2), filterSvg(2, B.svgEffects / 2 + 1)],
      ["dashes", "dashes", B.svgDashes, dashedSvg(10, (10 * 60 * Math.PI) / B.svgDashes + 1e-9), dashedSvg(11, (10 * 60 * Math.PI) / B.svgDashes)],
      ["embedded raster pixels", "rasterPixels", B.svgRasterPixels, embeddedRasterSvg(1024, B.svgRasterPixels / 4096, 4), embeddedRasterSvg(1024, B.svgRasterPixels / 4096 + 1, 4)],
      ["style work", "styleWork", B.svgStyleWork, styleRulesSvg(rulesFor(B.svgStyleWork), 998), styleRulesSvg(rulesFor(B.svgStyleWork) + 1, 998)],
      ["bytes", "bytes", B.svgBytes, filler(B.svgBytes), filler(B.svgBytes + 1)],
    ])("%s", (_name, cost, bound, within, past) => {
      const counted = cost === "bytes" ? new TextEncoder().encode(within).byteLength : costsOf(within)[cost];
      expect(counted).toBeLessThanOrEqual(bound);
      expect(counted).toBeGreaterThan(bound * 0.99);
      expect(isDrawableSvg(past)).toBe(false);
    });
  });

  it.each([
    ["one text of 10,000 characters", longTextSvg(10000), "characters of one text"],
    ["a clip path of a 10,000-point path used by 600 squares", clipPathSvg(10000, 600), "points"],
    ["a blur and a shadow written with CSS escapes, on ten squares", escapedFilterSvg(10), "effects"],
    ["nested use", nestedUseSvg(7), "elements"],
    ["a dash pattern of a thousandth on ten circles", dashedSvg(10, 0.001), "dashes"],
  ])("refuses the costly SVG found: %s", (_name, text, reason) => {
    expect(reasonOf(text)).toContain(reason);
  });
});
