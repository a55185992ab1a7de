// Whether the text of an SVG the page read may be drawn: what drawing it costs, counted over every
// copy that `use`, clip paths, masks, patterns, markers and filters draw, against the pictures'
// bounds; and nothing in it that runs or reaches outside the file.

import { PICTURE_BOUNDS } from "./pictureBounds";
import { dataUrlBytes, rasterSize } from "./rasterSize";
import { addEffects, lengthOf, noEffects, readAttribute, readDeclarations, readStyleSheet, tokenize, type Effects } from "./svgStyle";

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
  /** Filter primitives times the elements they apply to, masks, and layers the styles draw (weighted by how far they grow). */
  effects: number;
  /** Dashes of dashed strokes: outlines' lengths over the shortest dash pattern. */
  dashes: number;
  /** Pixels the embedded rasters declare. */
  rasterPixels: number;
  /** Selector characters times elements: matching the style sheets. */
  styleWork: number;
}

export type SvgVerdict = { drawable: true; costs: SvgCosts } | { drawable: false; reason: string };

/** Elements whose children are drawn with them. */
const CONTAINERS = new Set(["svg", "g", "a", "switch", "symbol", "clipPath", "mask", "pattern", "marker", "text", "tspan", "textPath"]);
/** Elements drawn only where something refers to them, never in place. */
const TEMPLATES = new Set(["symbol", "clipPath", "mask", "pattern", "marker", "filter", "linearGradient", "radialGradient"]);
const SHAPES = new Set(["path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "image"]);
const TEXT = new Set(["text", "tspan", "textPath"]);
/** Presentation attributes that name resources or draw layers: only a function or an escape in their value does. */
const REFERRING = new Set(["fill", "stroke", "clip-path", "mask", "filter", "marker-start", "marker-mid", "marker-end"]);
/** Presentation attributes whose lengths set a cost. */
const MEASURING = new Set(["stroke-dasharray", "font-size"]);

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

const PATH_TOKEN = /[MmLlHhVvCcSsQqTtAaZz]|[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/g;
/** The numbers each path command takes. */
const PATH_ARGUMENTS: Record<string, number> = { m: 2, l: 2, h: 1, v: 1, c: 6, s: 4, q: 4, t: 2, a: 7, z: 0 };

/** At least the length of a path's outline: the length of its segments' control polygons, arcs as whole ellipses. */
function pathLength(d: string): number {
  let length = 0;
  let [x, y, startX, startY] = [0, 0, 0, 0];
  let command = "";
  let args: number[] = [];
  const segment = () => {
    const lower = command.toLowerCase();
    const relative = command === lower;
    const [fromX, fromY] = [x, y];
    const point = (i: number): [number, number] => [args[i]! + (relative ? fromX : 0), args[i + 1]! + (relative ? fromY : 0)];
    let corners: [number, number][] = [];
    if (lower === "h") corners = [[args[0]! + (relative ? fromX : 0), fromY]];
    else if (lower === "v") corners = [[fromX, args[0]! + (relative ? fromY : 0)]];
    else if (lower === "a") {
      corners = [point(5)];
      length += 2 * Math.PI * Math.max(Math.abs(args[0]!), Math.abs(args[1]!));
    } else for (let i = 0; i < args.length; i += 2) corners.push(point(i));
    for (const [toX, toY] of corners) {
      length += Math.hypot(toX - x, toY - y);
      [x, y] = [toX, toY];
    }
    if (lower === "m") {
      [startX, startY] = [x, y];
      command = relative ? "l" : "L";
    }
    args = [];
  };
  PATH_TOKEN.lastIndex = 0;
  for (let match = PATH_TOKEN.exec(d); match; match = PATH_TOKEN.exec(d)) {
    const token = match[0];
    if (/[a-z]/i.test(token)) {
      command = token;
      if (token.toLowerCase() === "z") {
        length += Math.hypot(startX - x, startY - y);
        [x, y] = [startX, startY];
      }
      continue;
    }
    args.push(Number(token));
    if (args.length === (PATH_ARGUMENTS[command.toLowerCase()] ?? -1)) segment();
  }
  return length;
}

/** The length of a list of points as a line through them (closed for a polygon). */
function pointsLength(points: string, closed: boolean): number {
  const numbers = (points.match(NUMBER) ?? []).map(Number);
  let length = 0;
  for (let i = 2; i + 1 < numbers.length; i += 2) length += Math.hypot(numbers[i]! - numbers[i - 2]!, numbers[i + 1]! - numbers[i - 1]!);
  if (closed && numbers.length >= 4) length += Math.hypot(numbers[0]! - numbers[numbers.length - 2]!, numbers[1]! - numbers[numbers.length - 1]!);
  return length;
}

/** The length of a shape's outline in user units, as its dashes follow it; text by its glyphs at `fontSize`. */
function outlineLength(element: Element, extent: number, fontSize: number): number {
  const length = (name: string) => Math.abs(lengthOf(element.getAttribute(name) ?? "0", extent) ?? 0);
  switch (element.localName) {
    case "path":
      return pathLength(element.getAttribute("d") ?? "");
    case "polyline":
    case "polygon":
      return pointsLength(element.getAttribute("points") ?? "", element.localName === "polygon");
    case "line":
      return Math.hypot(length("x2") - length("x1"), length("y2") - length("y1"));
    case "rect":
      return 2 * (length("width") + length("height"));
    case "circle":
      return 2 * Math.PI * length("r");
    case "ellipse":
      return 2 * Math.PI * Math.max(length("rx"), length("ry"));
    default:
      // A glyph's outline is some four times the font size.
      return 4 * fontSize * ownText(element);
  }
}

/** The size of the picture in user units (the shorter side of its view box), for lengths relative to it. */
function extentOf(root: Element): number {
  const box = (root.getAttribute("viewBox") ?? "").match(NUMBER)?.map(Number);
  if (box?.length === 4 && box[2]! > 0 && box[3]! > 0) return Math.min(box[2]!, box[3]!);
  const sides = ["width", "height"].map((name) => lengthOf(root.getAttribute(name) ?? "", 150) ?? 150);
  return Math.max(Math.min(...sides), 1e-9);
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
  /** Made when a declaration names one. */
  effects: Effects | null;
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

/** What reading the file gathers besides its parts: the embedded rasters' pixels, and the picture's size in user units. */
interface Reading {
  rasters: Map<string, number>;
  extent: number;
}

/** Checks an element's attributes; answers why it may not be drawn, or null. */
function readAttributes(part: Part, { rasters, extent }: Reading): string | null {
  const { element } = part;
  const effects = () => (part.effects ??= noEffects());
  // Names and values are read as strings: an attribute node for each is many times slower.
  for (const qualified of element.getAttributeNames()) {
    const value = element.getAttribute(qualified) ?? "";
    const prefixed = qualified.includes(":") ? element.getAttributeNode(qualified) : null;
    const namespace = prefixed ? prefixed.namespaceURI : null;
    const name = prefixed ? prefixed.localName : qualified;
    if (namespace === XML_NS && name === "base") return "a base address for references";
    if (name === "href" && (namespace === null || namespace === XLINK_NS)) {
      const refused = element.localName === "image" ? readEmbeddedRaster(value, rasters) : localTarget(value) === null ? "a reference outside the file" : null;
      if (refused) return refused;
      if (!part.reference && element.localName !== "image") part.reference = localTarget(value);
      continue;
    }
    if (namespace !== null || name === "xmlns") continue;
    if (name.toLowerCase().startsWith("on")) return "an event handler";
    let refused: string | null = null;
    if (name === "style") {
      for (const declaration of readDeclarations(value)) refused ??= addEffects(effects(), declaration, extent);
    } else if (MEASURING.has(name) || (REFERRING.has(name) && /[(\\]/.test(value))) {
      refused = addEffects(effects(), readAttribute(name, value), extent);
    } else if (/url|\\/i.test(value)) {
      // Any other attribute may only name what is in the file.
      refused = addEffects(noEffects(), { property: "", value: tokenize(value) }, extent);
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
  if (width * height > PICTURE_BOUNDS.pixels) {
    return `an embedded raster of ${width} x ${height} pixels`;
  }
  rasters.set(url, width * height);
  return null;
}

const merge = (into: Effects, from: Effects) => {
  into.dashPeriod = Math.min(into.dashPeriod, from.dashPeriod);
  into.fontSize = Math.max(into.fontSize, from.fontSize);
  into.clips.push(...from.clips);
  into.masks.push(...from.masks);
  into.filters.push(...from.filters);
  into.markers.push(...from.markers);
  into.paints.push(...from.paints);
  into.layers += from.layers;
};
const hasEffects = (e: Effects) => e.layers > 0 || e.dashPeriod < Infinity || e.fontSize > 0 || [e.clips, e.masks, e.filters, e.markers, e.paints].some((list) => list.length > 0);

/** Applies the style sheets' rules to the elements they select; answers why they may not be drawn, or null. */
function readStyleSheets(root: Element, parts: Part[], index: Map<Element, number>, costs: SvgCosts, extent: number): string | null {
  for (const { element: style } of parts) {
    if (!isSvg(style) || style.localName !== "style") continue;
    const sheet = readStyleSheet(style.textContent ?? "");
    if ("refused" in sheet) return sheet.refused;
    for (const rule of sheet.rules) {
      costs.styleWork += rule.selector.length * parts.length;
      if (costs.styleWork > PICTURE_BOUNDS.svgStyleWork) return exceeded("style work", costs.styleWork, PICTURE_BOUNDS.svgStyleWork);
      const effects = noEffects();
      for (const declaration of rule.declarations) {
        const refused = addEffects(effects, declaration, extent);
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
        if (at !== undefined) merge((parts[at]!.effects ??= noEffects()), effects);
      }
    }
  }
  return null;
}

const exceeded = (what: string, value: number, bound: number) => `${what}: ${Math.round(value)}, at most ${bound}`;

/** The elements in an order where each comes after every element that draws it; null when references go round. */
function drawingOrder(count: number, outgoing: Edges[]): number[] | null {
  const incoming = new Array<number>(count).fill(0);
  for (const edges of outgoing) for (const edge of edges) incoming[edge[1]]! += 1;
  const order: number[] = [];
  for (let i = 0; i < count; i += 1) if (incoming[i] === 0) order.push(i);
  for (let next = 0; next < order.length; next += 1) {
    for (const edge of outgoing[order[next]!]!) {
      const to = edge[1];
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
    if (!effects) return;
    add(effects.clips, "clipPath", "resource");
    add(effects.masks, "mask", "resource");
    add(effects.filters, "filter", "resource");
    add(effects.markers, "marker", "marker");
    add(effects.paints, "pattern", "paint");
  });
  return edges;
}

/** Counts what drawing costs over every copy, into `costs`; answers why it may not be drawn, or null. */
function countCopies(parts: Part[], index: Map<Element, number>, costs: SvgCosts, extent: number): string | null {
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
  // Dash patterns and font sizes are inherited and cascade: the shortest and the largest declared stand for all.
  const dashPeriod = Math.min(...parts.map(({ effects }) => effects?.dashPeriod ?? Infinity));
  const fontSize = Math.max(16, ...parts.map(({ effects }) => effects?.fontSize ?? 0));
  parts.forEach(({ element, effects }, i) => {
    const copies = inPlace[i]! + again[i]!;
    if (copies === 0 || !isSvg(element)) return;
    if (dashPeriod < Infinity) {
      costs.dashes = capped(costs.dashes + (copies * outlineLength(element, extent, fontSize)) / dashPeriod);
    }
    costs.elements = capped(costs.elements + copies);
    costs.depth = Math.max(costs.depth, depth[i]!);
    costs.text = capped(costs.text + copies * ownText(element));
    costs.points = capped(costs.points + copies * points[i]!);
    costs.resourcePoints = capped(costs.resourcePoints + again[i]! * points[i]!);
    const primitives = element.localName === "filter" ? elementsOf(element).filter((c) => /^fe(?!Func)/.test(c.localName)).length : 0;
    const masks = element.localName === "mask" ? 1 : 0;
    costs.effects = capped(costs.effects + copies * ((effects?.layers ?? 0) + primitives + masks));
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
    ["dashes", costs.dashes, PICTURE_BOUNDS.svgDashes],
    ["embedded raster pixels", costs.rasterPixels, PICTURE_BOUNDS.svgRasterPixels],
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
  // A UTF-16 unit takes at most three bytes of UTF-8.
  const bytes = text.length * 3 <= PICTURE_BOUNDS.svgBytes ? text.length : new TextEncoder().encode(text).byteLength;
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
  const parts: Part[] = elements.map((element) => ({ element, effects: null, reference: null }));
  const index = new Map<Element, number>();
  elements.forEach((element, i) => index.set(element, i));
  const reading: Reading = { rasters: new Map(), extent: extentOf(root) };
  for (const part of parts) {
    const { element } = part;
    if (element.namespaceURI === XHTML_NS) return refuse(FOREIGN);
    // Elements of other vocabularies (an editor's own, metadata) are drawn by no engine.
    if (!isSvg(element)) continue;
    const refused = REFUSED[element.localName] ?? readAttributes(part, reading);
    if (refused) return refuse(refused);
  }
  const costs: SvgCosts = { elements: 0, depth: 0, textRun: 0, text: 0, points: 0, resourcePoints: 0, effects: 0, dashes: 0, rasterPixels: 0, styleWork: 0 };
  const refused = readStyleSheets(root, parts, index, costs, reading.extent) ?? countCopies(parts, index, costs, reading.extent);
  if (refused) return refuse(refused);
  costs.elements = Math.max(costs.elements, elements.length);
  costs.depth = Math.max(costs.depth, fileDepth(parts, index));
  costs.textRun = longestText(parts);
  costs.rasterPixels = [...reading.rasters.values()].reduce((sum, pixels) => sum + pixels, 0);
  const over = beyondBounds(costs);
  return over ? refuse(over) : { drawable: true, costs };
}

/** Whether an SVG's text may be drawn (`checkSvg`). */
export function isDrawableSvg(text: string): boolean {
  return checkSvg(text).drawable;
}
