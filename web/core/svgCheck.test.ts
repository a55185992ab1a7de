import { describe, expect, it } from "vitest";
import { EXPORTED_LOGOS, clipPathSvg, escapedFilterSvg, longTextSvg, nestedUseSvg } from "../test/svgFixtures";
import { PICTURE_BOUNDS } from "./pictureBounds";
import { isDrawableSvg } from "./svgCheck";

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

describe("the SVG rule", () => {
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
    ["a filter function in a style", plain(DISC.replace("<circle", '<circle style="filter: blur(40px)"'))],
    ["a shadow in a style sheet", plain(`<style>circle{box-shadow:0 0 90px red}</style>${DISC}`)],
    ["clipping inside a clip path", plain('<clipPath id="a"><rect width="9" height="9"/></clipPath><clipPath id="b"><rect width="9" height="9" clip-path="url(#a)"/></clipPath>')],
    ...EXPORTED_LOGOS.map(({ name, text }): [string, string] => [name, text]),
  ])("draws %s", (_name, text) => {
    expect(isDrawableSvg(text)).toBe(true);
  });

  it.each([
    ["nested use", nestedUseSvg(7)],
    ["an animation in a style sheet", plain(`<style>@keyframes k{to{opacity:0}}circle{animation:k 1s infinite}</style>${DISC}`)],
    ["an imported style sheet", plain(`<style>@import url(x.css);</style>${DISC}`)],
    ["foreign content", plain('<foreignObject width="9" height="9"><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>')],
    ["an XHTML element", plain('<div xmlns="http://www.w3.org/1999/xhtml">x</div>')],
    ["a script", plain(`<script>alert(1)</script>${DISC}`)],
    ["an event handler", plain(DISC, ' onload="alert(1)"')],
    ["an image", plain('<image href="https://cdn/photo.jpg" width="9" height="9"/>')],
    ["a link", plain(`<a href="https://x">${DISC}</a>`)],
    ["an animation element", plain(`<circle r="9"><animate attributeName="r" to="99" dur="1s" repeatCount="indefinite"/></circle>`)],
    ["a paint from another document", plain('<rect width="9" height="9" fill="url(https://cdn/paint.svg#g)"/>')],
    ["a gradient from another document", plain('<linearGradient id="g" href="https://cdn/paint.svg#g"/>')],
    ["an entity", `<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">]>${plain("<text>&a;</text>")}`],
    ["a style sheet from elsewhere", `<?xml-stylesheet href="https://cdn/s.css"?>${plain(DISC)}`],
    ["one text of 10,000 characters", longTextSvg(10000)],
    ["a clip path of a 10,000-point path used by 600 squares", clipPathSvg(10000, 600)],
    ["a filter and a shadow written with CSS escapes, on many squares", escapedFilterSvg(PICTURE_BOUNDS.svgEffects)],
    ["a use that copies its own group", plain('<g id="g"><use href="#g"/></g>')],
    ["one element too many", many(PICTURE_BOUNDS.svgElements)],
    ["nested one level too deeply", deep(PICTURE_BOUNDS.svgDepth - 1)],
    ["text longer than allowed", plain(`<desc>${"x".repeat(PICTURE_BOUNDS.svgBytes)}</desc>`)],
    ["an SVG outside the SVG namespace", `<svg width="9" height="9">${DISC}</svg>`],
    ["an HTML page", "<!doctype html><html><body>oops</body></html>"],
    ["text that is not XML", `<svg ${SVG}><circle></svg>`],
  ])("refuses %s", (_name, text) => {
    expect(isDrawableSvg(text)).toBe(false);
  });
});
