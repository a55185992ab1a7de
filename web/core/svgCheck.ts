// Whether the text of an SVG the page could read may be drawn.

import { PICTURE_BOUNDS } from "./pictureBounds";

const SVG_NS = "http://www.w3.org/2000/svg";
const XHTML_NS = "http://www.w3.org/1999/xhtml";

/**
 * The SVG elements a checked logo may hold: shapes, text, gradients and plain clipping. Everything
 * that draws other content again (`use`, `pattern`, `mask`, `marker`, `filter`), foreign content,
 * images, scripts, links and animations are refused. Elements of other vocabularies (an editor's
 * own, metadata) are drawn by no engine and may stay.
 */
const SVG_ELEMENTS = new Set([
  "svg", "g", "defs", "title", "desc", "metadata", "style",
  "path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "text", "tspan",
  "linearGradient", "radialGradient", "stop", "clipPath",
]);
/** Attributes that name effects drawn at any cost, or whose filter functions need no element. */
const REFUSED_ATTRIBUTES = new Set(["filter", "mask", "marker", "marker-start", "marker-mid", "marker-end"]);
/** Style text naming at-rules, effects, animations, images or shadows. */
const REFUSED_STYLE = /@|filter|mask|marker|animation|transition|image|shadow/i;
/** A `url(` whose target is anything but an element of the same document. */
const OUTSIDE_URL = /url\(\s*['"]?\s*(?!#)/i;
/** A document type with an internal subset, or any entity: text that grows as it is parsed. */
const DECLARATIONS = /<!DOCTYPE[^>[]*\[|<!ENTITY/i;

function refusedText(text: string): boolean {
  return REFUSED_STYLE.test(text) || OUTSIDE_URL.test(text);
}

function refusedAttribute(element: Element, attribute: Attr): boolean {
  const name = attribute.localName.toLowerCase();
  if (name.startsWith("on") || REFUSED_ATTRIBUTES.has(name)) return true;
  if (name === "href") return !element.localName.endsWith("Gradient") || !attribute.value.startsWith("#");
  if (name === "style") return refusedText(attribute.value);
  return OUTSIDE_URL.test(attribute.value);
}

const CLIPS = /clip-path/i;

/** True for a clipPath, or anything inside one, that clips again: clips within clips multiply. */
function clipsWithinClip(element: Element): boolean {
  const clipping = element.hasAttribute("clip-path") || CLIPS.test(element.getAttribute("style") ?? "");
  return clipping && element.closest("clipPath") !== null;
}

/** A style sheet may clip what any element holds, inside clip paths too: then only one clip path may exist. */
function sheetsClipWithinClip(root: Element): boolean {
  const sheets = [...root.getElementsByTagNameNS(SVG_NS, "style")].some((style) => CLIPS.test(style.textContent ?? ""));
  return sheets && root.getElementsByTagNameNS(SVG_NS, "clipPath").length > 1;
}

function refusedElement(element: Element): boolean {
  if (element.namespaceURI === XHTML_NS) return true;
  if (element.namespaceURI !== SVG_NS) return false;
  if (!SVG_ELEMENTS.has(element.localName) || clipsWithinClip(element)) return true;
  if (element.localName === "style" && refusedText(element.textContent ?? "")) return true;
  return [...element.attributes].some((attribute) => refusedAttribute(element, attribute));
}

function depthOf(element: Element): number {
  let depth = 0;
  for (let parent = element.parentElement; parent; parent = parent.parentElement) depth += 1;
  return depth;
}

/**
 * Whether an SVG's text may be drawn: at most `svgBytes` long, no entity or internal document
 * type, an `svg` root in the SVG namespace, at most `svgElements` elements nested at most
 * `svgDepth` deep, only the elements above, no event handler, no processing instruction (a style
 * sheet from elsewhere), no reference to anything outside the document, `href` only from one
 * gradient to another, no effect, animation or image in its styles, and no clipping inside a clip
 * path.
 */
export function isDrawableSvg(text: string): boolean {
  if (new TextEncoder().encode(text).byteLength > PICTURE_BOUNDS.svgBytes || DECLARATIONS.test(text)) return false;
  const parsed = new DOMParser().parseFromString(text, "image/svg+xml");
  const root = parsed.documentElement;
  if (root.localName !== "svg" || root.namespaceURI !== SVG_NS) return false;
  const elements = [root, ...root.getElementsByTagNameNS("*", "*")];
  if (elements.length > PICTURE_BOUNDS.svgElements || sheetsClipWithinClip(root)) return false;
  if (parsed.createTreeWalker(parsed, NodeFilter.SHOW_PROCESSING_INSTRUCTION).nextNode()) return false;
  return elements.every((element) => !refusedElement(element) && depthOf(element) < PICTURE_BOUNDS.svgDepth);
}
