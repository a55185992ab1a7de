// Whether the text of an SVG the page read may be drawn: what drawing it costs, counted over every
// copy that `use`, clip paths, masks, patterns, markers and filters draw, against the pictures'
// bounds; and nothing in it that runs or reaches outside the file.

import { PICTURE_BOUNDS } from "./pictureBounds";
import { dataUrlBytes, rasterSize } from "./rasterSize";
import { addEffects, noEffects, readAttribute, readDeclarations, readStyleSheet, tokenize, type Effects } from "./svgStyle";

const SVG_NS = "http://www.w3.org/2000/svg";
const XHTML_NS = "http://www.w3.org/1999/xhtml";
const XLINK_NS = "http://www.w3.org/1999/xlink";
const XML_NS = "http://www.w3.org/XML/1998/namespace";

/** What drawing an SVG costs, every copy counted. */
export interface SvgCosts {
  /** Elements drawn once every copy is expanded (or in the file, when it holds more). */
  elements: number;
  /** How deeply they nest once expanded (or in the file, when deeper). */
  depth: number;
  /** Characters of the longest text element. */
  textRun: number;
  /** Characters of all the text drawn. */
  text: number;
  /** Points of the shapes drawn. */
  points: number;
  /** Points drawn again for each use of a clip path, mask, pattern or marker. */
  resourcePoints: number;
  /** Filter primitives times the elements they apply to, masks, and layers the styles draw. */
  effects: number;
  /** Pixels the embedded rasters declare. */
  rasterPixels: number;
  /** Selector characters times elements: matching the style sheets. */
  styleWork: number;
}

export type SvgVerdict = { drawable: true; costs: SvgCosts } | { drawable: false; reason: string };

/** Elements whose children are drawn with them. */
const CONTAINERS = new Set(["svg", "g", "a", "switch", "symbol", "clipPath", "mask", "pattern", "marker", "text", "tspan", "textPath"]);
/** Elements drawn only where something refers to them, never in place. */
const TEMPLATES = new Set(["symbol", "clipPath", "mask", "pattern", "marker"]);
const SHAPES = new Set(["path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "image"]);
const TEXT = new Set(["text", "tspan", "textPath"]);
/** Properties that presentation attributes set and that make drawing cost. */
const PRESENTATION = new Set(["fill", "stroke", "clip-path", "mask", "filter", "marker-start", "marker-mid", "marker-end"]);

const SCRIPT = "a script";
const ANIMATION = "an animation";
const FOREIGN = "foreign content";
const UNBOUNDED = "a filter primitive whose cost its attributes set";
/** Elements that run, bring in content from elsewhere, or cost what the check does not count. */
const REFUSED: Record<string, string> = {
  script: SCRIPT, handler: SCRIPT, listener: SCRIPT,
  animate: ANIMATION, animateColor: ANIMATION, animateMotion: ANIMATION, animateTransform: ANIMATION, set: ANIMATION, discard: ANIMATION, mpath: ANIMATION,
  foreignObject: FOREIGN, iframe: FOREIGN, video: FOREIGN, audio: FOREIGN, canvas: FOREIGN, tref: FOREIGN, cursor: FOREIGN, "font-face-uri": FOREIGN,
  feImage: UNBOUNDED, feTurbulence: UNBOUNDED, feMorphology: UNBOUNDED, feConvolveMatrix: UNBOUNDED, feDisplacementMap: UNBOUNDED,
  feDiffuseLighting: UNBOUNDED, feSpecularLighting: UNBOUNDED,
};
/** A document type with an internal subset, or any entity: text that grows as it is parsed. */
const DECLARATIONS = /<!DOCTYPE[^>[]*\[|<!ENTITY/i;
const NUMBER = /[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/g;
/** Far beyond every bound, so that products of copies stay finite numbers. */
const CAP = 1e15;
const capped = (value: number) => Math.min(value, CAP);

function numbersIn(text: string): number {
  let count = 0;
  NUMBER.lastIndex = 0;
  while (NUMBER.exec(text)) count += 1;
  return count;
}

/** The points of a shape's outline. */
function pointsOf(element: Element): number {
  switch (element.localName) {
    case "path":
      return Math.ceil(numbersIn(element.getAttribute("d") ?? "") / 2) + 1;
    case "polyline":
    case "polygon":
      return Math.ceil(numbersIn(element.getAttribute("points") ?? "") / 2);
    case "line":
      return 2;
    default:
      return SHAPES.has(element.localName) ? 4 : 0;
  }
}

/** The characters an element draws itself: its own text, in a text element. */
function ownText(element: Element): number {
  if (!TEXT.has(element.localName) && !(element.localName === "a" && element.closest("text"))) return 0;
  let count = 0;
  for (const node of element.childNodes) if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE) count += node.nodeValue?.length ?? 0;
  return count;
}

/** `root` and every element within it, in document order, without recursion. */
function elementsOf(root: Element): Element[] {
  const elements: Element[] = [];
  for (let element: Element | null = root; element; ) {
    elements.push(element);
    if (element.firstElementChild) {
      element = element.firstElementChild;
      continue;
    }
    while (element && element !== root && !element.nextElementSibling) element = element.parentElement;
    element = element && element !== root ? element.nextElementSibling : null;
  }
  return elements;
}

const isSvg = (element: Element) => element.namespaceURI === SVG_NS;
const localTarget = (url: string) => (url.trim().startsWith("#") ? url.trim().slice(1) : null);

/** What an element of the file is, as the counting needs it. */
interface Part {
  element: Element;
  effects: Effects;
  /** The `#id` its href names, for `use`, `textPath` and `pattern`. */
  reference: string | null;
}

/**
 * How what one element draws reaches another: a child drawn with its parent or the element a
 * `use` copies ("copy"); a clip path, mask, filter or text path drawn for each copy of the element
 * that names it ("resource"); a pattern drawn for each shape the element fills ("paint"); a marker
 * drawn at each vertex of the element's shapes ("marker").
 */
type Edge = "copy" | "resource" | "paint" | "marker";
type Edges = [from: number, to: number, kind: Edge][];

/** Checks an element's attributes; answers why it may not be drawn, or null. */
function readAttributes(part: Part, rasters: Map<string, number>): string | null {
  const { element } = part;
  for (const attribute of element.attributes) {
    const name = attribute.localName;
    const value = attribute.value;
    if (attribute.namespaceURI === XML_NS && name === "base") return "a base address for references";
    if (name === "href" && (attribute.namespaceURI === null || attribute.namespaceURI === XLINK_NS)) {
      const refused = element.localName === "image" ? readEmbeddedRaster(value, rasters) : localTarget(value) === null ? "a reference outside the file" : null;
      if (refused) return refused;
      if (!part.reference && element.localName !== "image") part.reference = localTarget(value);
      continue;
    }
    if (attribute.namespaceURI !== null) continue;
    if (name.toLowerCase().startsWith("on")) return "an event handler";
    let refused: string | null = null;
    if (name === "style") {
      for (const declaration of readDeclarations(value)) refused ??= addEffects(part.effects, declaration);
    } else if (PRESENTATION.has(name)) {
      refused = addEffects(part.effects, readAttribute(name, value));
    } else if (/url|\\/i.test(value)) {
      // Any other attribute may only name what is in the file.
      refused = addEffects(noEffects(), { property: "", value: tokenize(value) });
    }
    if (refused) return refused;
  }
  return null;
}

/** Adds an embedded raster's declared pixels; answers why it may not be drawn, or null. */
function readEmbeddedRaster(url: string, rasters: Map<string, number>): string | null {
  if (rasters.has(url)) return null;
  const data = dataUrlBytes(url);
  if (!data) return "an image that is not embedded in the file";
  const size = data.type.startsWith("image/") && !data.type.includes("svg") ? rasterSize(data.bytes) : null;
  if (!size) return "an embedded image that is not a PNG, JPEG, GIF or WebP";
  const { width, height } = size;
  if (width > PICTURE_BOUNDS.side || height > PICTURE_BOUNDS.side || width * height > PICTURE_BOUNDS.pixels) {
    return `an embedded raster of ${width} x ${height} pixels`;
  }
  rasters.set(url, width * height);
  return null;
}

const merge = (into: Effects, from: Effects) => {
  into.clips.push(...from.clips);
  into.masks.push(...from.masks);
  into.filters.push(...from.filters);
  into.markers.push(...from.markers);
  into.paints.push(...from.paints);
  into.layers += from.layers;
};
const hasEffects = (e: Effects) => e.layers > 0 || [e.clips, e.masks, e.filters, e.markers, e.paints].some((list) => list.length > 0);

/** Applies the style sheets' rules to the elements they select; answers why they may not be drawn, or null. */
function readStyleSheets(root: Element, parts: Part[], index: Map<Element, number>, costs: SvgCosts): string | null {
  for (const { element: style } of parts) {
    if (!isSvg(style) || style.localName !== "style") continue;
    const sheet = readStyleSheet(style.textContent ?? "");
    if ("refused" in sheet) return sheet.refused;
    for (const rule of sheet.rules) {
      costs.styleWork += rule.selector.length * parts.length;
      if (costs.styleWork > PICTURE_BOUNDS.svgStyleWork) return exceeded("style work", costs.styleWork, PICTURE_BOUNDS.svgStyleWork);
      const effects = noEffects();
      for (const declaration of rule.declarations) {
        const refused = addEffects(effects, declaration);
        if (refused) return refused;
      }
      if (!hasEffects(effects)) continue;
      let selected: Element[];
      try {
        selected = [...root.ownerDocument.querySelectorAll(rule.selector)];
      } catch {
        continue; // an engine drops a rule it cannot read
      }
      for (const element of selected) {
        const at = index.get(element);
        if (at !== undefined) merge(parts[at]!.effects, effects);
      }
    }
  }
  return null;
}

const exceeded = (what: string, value: number, bound: number) => `${what}: ${Math.round(value)}, at most ${bound}`;

/** The elements in an order where each comes after every element that draws it; null when references go round. */
function drawingOrder(count: number, outgoing: Edges[]): number[] | null {
  const incoming = new Array<number>(count).fill(0);
  for (const edges of outgoing) for (const [, to] of edges) incoming[to]! += 1;
  const order: number[] = [];
  for (let i = 0; i < count; i += 1) if (incoming[i] === 0) order.push(i);
  for (let next = 0; next < order.length; next += 1) {
    for (const [, to] of outgoing[order[next]!]!) {
      incoming[to]! -= 1;
      if (incoming[to] === 0) order.push(to);
    }
  }
  return order.length === count ? order : null;
}

function outgoingOf(count: number, edges: Edges): Edges[] {
  const outgoing = Array.from({ length: count }, (): Edges => []);
  for (const edge of edges) outgoing[edge[0]]!.push(edge);
  return outgoing;
}

/** The edges of drawing: children with their parents, copies, and the resources elements name. */
function drawingEdges(parts: Part[], index: Map<Element, number>): Edges {
  const ids = new Map<string, number>();
  parts.forEach(({ element }, i) => {
    const id = element.getAttribute("id");
    if (id !== null && !ids.has(id)) ids.set(id, i);
  });
  const edges: Edges = [];
  const target = (id: string | null, kind: string | null) => {
    const at = id === null ? undefined : ids.get(id);
    return at !== undefined && (kind === null || parts[at]!.element.localName === kind) ? at : undefined;
  };
  parts.forEach(({ element, effects, reference }, i) => {
    if (!isSvg(element)) return;
    if (CONTAINERS.has(element.localName)) {
      for (let child = element.firstElementChild; child; child = child.nextElementSibling) {
        const at = index.get(child);
        if (at !== undefined && isSvg(child) && !TEMPLATES.has(child.localName)) edges.push([i, at, "copy"]);
      }
    }
    const referred = target(reference, null);
    if (referred !== undefined) {
      if (element.localName === "use") edges.push([i, referred, "copy"]);
      else if (element.localName === "textPath" || element.localName === "pattern") edges.push([i, referred, "resource"]);
    }
    const add = (ids: string[], kind: string, edge: Edge) => {
      for (const id of ids) {
        const at = target(id, kind);
        if (at !== undefined) edges.push([i, at, edge]);
      }
    };
    add(effects.clips, "clipPath", "resource");
    add(effects.masks, "mask", "resource");
    add(effects.filters, "filter", "resource");
    add(effects.markers, "marker", "marker");
    add(effects.paints, "pattern", "paint");
  });
  return edges;
}

/** Counts what drawing costs over every copy, into `costs`; answers why it may not be drawn, or null. */
function countCopies(parts: Part[], index: Map<Element, number>, costs: SvgCosts): string | null {
  const count = parts.length;
  const outgoing = outgoingOf(count, drawingEdges(parts, index));
  const order = drawingOrder(count, outgoing);
  if (!order) return "a reference that leads back to itself";
  const points = parts.map(({ element }) => (isSvg(element) ? pointsOf(element) : 0));
  // What each element draws per copy of it: the shapes it fills, and their vertices.
  const shapes = parts.map(({ element }): number => (isSvg(element) && (SHAPES.has(element.localName) || TEXT.has(element.localName)) ? 1 : 0));
  const vertices = [...points];
  for (let k = count - 1; k >= 0; k -= 1) {
    const from = order[k]!;
    for (const [, to, kind] of outgoing[from]!) {
      if (kind !== "copy") continue;
      shapes[from] = capped(shapes[from]! + shapes[to]!);
      vertices[from] = capped(vertices[from]! + vertices[to]!);
    }
  }
  // Copies of each element: drawn in place (or as a copy of what is), and drawn again by resources.
  const inPlace = new Array<number>(count).fill(0);
  const again = new Array<number>(count).fill(0);
  const depth = new Array<number>(count).fill(0);
  inPlace[0] = 1;
  depth[0] = 1;
  for (const from of order) {
    const copies = inPlace[from]! + again[from]!;
    if (copies === 0) continue;
    for (const [, to, kind] of outgoing[from]!) {
      if (kind === "copy") {
        inPlace[to] = capped(inPlace[to]! + inPlace[from]!);
        again[to] = capped(again[to]! + again[from]!);
      } else {
        const times = kind === "paint" ? shapes[from]! : kind === "marker" ? vertices[from]! : 1;
        again[to] = capped(again[to]! + copies * times);
      }
      depth[to] = Math.max(depth[to]!, depth[from]! + 1);
    }
  }
  parts.forEach(({ element, effects }, i) => {
    const copies = inPlace[i]! + again[i]!;
    if (copies === 0 || !isSvg(element)) return;
    costs.elements = capped(costs.elements + copies);
    costs.depth = Math.max(costs.depth, depth[i]!);
    costs.text = capped(costs.text + copies * ownText(element));
    costs.points = capped(costs.points + copies * points[i]!);
    costs.resourcePoints = capped(costs.resourcePoints + again[i]! * points[i]!);
    const primitives = element.localName === "filter" ? elementsOf(element).filter((c) => /^fe(?!Func)/.test(c.localName)).length : 0;
    const masks = element.localName === "mask" ? 1 : 0;
    costs.effects = capped(costs.effects + copies * (effects.layers + primitives + masks));
  });
  return null;
}

/** Characters of the longest text element, counted through its spans. */
function longestText(parts: Part[]): number {
  const runs = new Map<Element, number>();
  for (const { element } of parts) {
    const own = ownText(element);
    const text = own > 0 ? element.closest("text") : null;
    if (text) runs.set(text, (runs.get(text) ?? 0) + own);
  }
  return Math.max(0, ...runs.values());
}

/** The nesting depth of the file itself. */
function fileDepth(parts: Part[], index: Map<Element, number>): number {
  const depths = new Array<number>(parts.length).fill(1);
  parts.forEach(({ element }, i) => {
    const parent = element.parentElement ? index.get(element.parentElement) : undefined;
    if (parent !== undefined) depths[i] = depths[parent]! + 1;
  });
  return Math.max(...depths);
}

/** The counted costs against the bounds: why they are too much, or null. */
function beyondBounds(costs: SvgCosts): string | null {
  const bounds: [string, number, number][] = [
    ["elements", costs.elements, PICTURE_BOUNDS.svgElements],
    ["nesting", costs.depth, PICTURE_BOUNDS.svgDepth],
    ["characters of one text", costs.textRun, PICTURE_BOUNDS.svgTextRun],
    ["characters of text", costs.text, PICTURE_BOUNDS.svgText],
    ["points", costs.points, PICTURE_BOUNDS.svgPoints],
    ["points of clip paths, masks, patterns and markers", costs.resourcePoints, PICTURE_BOUNDS.svgResourcePoints],
    ["effects", costs.effects, PICTURE_BOUNDS.svgEffects],
    ["embedded raster pixels", costs.rasterPixels, PICTURE_BOUNDS.pixels],
  ];
  const over = bounds.find(([, value, bound]) => value > bound);
  return over ? exceeded(...over) : null;
}

/**
 * Whether an SVG's text may be drawn, and what drawing it costs. Refused: more than `svgBytes`;
 * entities or an internal document type; anything but an `svg` root in the SVG namespace;
 * scripts, event handlers, animations, foreign content, processing instructions; references
 * outside the file (but embedded rasters within the raster bounds); references that go round;
 * filter primitives whose cost their attributes set; style text that brings anything in; and
 * whatever costs more than the bounds once every copy is counted.
 */
export function checkSvg(text: string): SvgVerdict {
  const refuse = (reason: string): SvgVerdict => ({ drawable: false, reason });
  const bytes = new TextEncoder().encode(text).byteLength;
  if (bytes > PICTURE_BOUNDS.svgBytes) return refuse(exceeded("bytes", bytes, PICTURE_BOUNDS.svgBytes));
  if (DECLARATIONS.test(text)) return refuse("an entity declaration");
  const parsed = new DOMParser().parseFromString(text, "image/svg+xml");
  const root = parsed.documentElement;
  if (root.localName !== "svg" || root.namespaceURI !== SVG_NS || parsed.getElementsByTagName("parsererror").length > 0) {
    return refuse("not an SVG document");
  }
  if (parsed.createTreeWalker(parsed, NodeFilter.SHOW_PROCESSING_INSTRUCTION).nextNode()) return refuse("a processing instruction");
  const elements = elementsOf(root);
  if (elements.length > PICTURE_BOUNDS.svgElements) return refuse(exceeded("elements", elements.length, PICTURE_BOUNDS.svgElements));
  const parts: Part[] = elements.map((element) => ({ element, effects: noEffects(), reference: null }));
  const index = new Map(elements.map((element, i) => [element, i]));
  const rasters = new Map<string, number>();
  for (const part of parts) {
    const { element } = part;
    if (element.namespaceURI === XHTML_NS) return refuse(FOREIGN);
    // Elements of other vocabularies (an editor's own, metadata) are drawn by no engine.
    if (!isSvg(element)) continue;
    const refused = REFUSED[element.localName] ?? readAttributes(part, rasters);
    if (refused) return refuse(refused);
  }
  const costs: SvgCosts = { elements: 0, depth: 0, textRun: 0, text: 0, points: 0, resourcePoints: 0, effects: 0, rasterPixels: 0, styleWork: 0 };
  const refused = readStyleSheets(root, parts, index, costs) ?? countCopies(parts, index, costs);
  if (refused) return refuse(refused);
  costs.elements = Math.max(costs.elements, elements.length);
  costs.depth = Math.max(costs.depth, fileDepth(parts, index));
  costs.textRun = longestText(parts);
  costs.rasterPixels = [...rasters.values()].reduce((sum, pixels) => sum + pixels, 0);
  const over = beyondBounds(costs);
  return over ? refuse(over) : { drawable: true, costs };
}

/** Whether an SVG's text may be drawn (`checkSvg`). */
export function isDrawableSvg(text: string): boolean {
  return checkSvg(text).drawable;
}
