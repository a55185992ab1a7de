// Style text of an SVG as the engines read it, for the SVG check: comments are dropped and
// escapes decoded, so `\66ilter` names the filter property and `u\72l(` opens a url.

type Kind =
  | "ident" | "function" | "at" | "hash" | "string" | "bad-string" | "url" | "bad-url" | "number" | "space" | "delim"
  | "(" | ")" | "[" | "]" | "{" | "}" | ":" | ";" | ",";

/** A token of style text: its kind, its decoded value, and where it stands in the text it was read from. */
export interface Token {
  kind: Kind;
  value: string;
  start: number;
  end: number;
}

const PUNCTUATION = new Set(["(", ")", "[", "]", "{", "}", ":", ";", ","]);
const isDigit = (c: string | undefined) => c !== undefined && c >= "0" && c <= "9";
const isHex = (c: string | undefined) => c !== undefined && /^[0-9a-fA-F]$/.test(c);
const isSpace = (c: string | undefined) => c === " " || c === "\t" || c === "\n";
const isNameStart = (c: string | undefined) => c !== undefined && (/^[A-Za-z_]$/.test(c) || c >= "\u0080");
const isNameChar = (c: string | undefined) => isNameStart(c) || isDigit(c) || c === "-";

/** Style text with its line breaks and NUL characters as CSS Syntax reads them. */
const prepared = (source: string) => source.replace(/\r\n?|\f/g, "\n").replace(/\0/g, "\uFFFD");

/** Style text tokenised as CSS Syntax does it, escapes decoded and comments dropped. */
export function tokenize(source: string): Token[] {
  return tokensOf(prepared(source));
}

/** The tokens of prepared style text; each token's start and end are offsets in it. */
function tokensOf(text: string): Token[] {
  const tokens: Token[] = [];
  let at = 0;

  const validEscape = (i: number) => text[i] === "\\" && i + 1 < text.length && text[i + 1] !== "\n";
  const startsName = (i: number) => {
    if (text[i] === "-") return isNameStart(text[i + 1]) || text[i + 1] === "-" || validEscape(i + 1);
    return isNameStart(text[i]) || validEscape(i);
  };
  const startsNumber = (i: number) => {
    const c = text[i];
    if (c === "+" || c === "-") return isDigit(text[i + 1]) || (text[i + 1] === "." && isDigit(text[i + 2]));
    return isDigit(c) || (c === "." && isDigit(text[i + 1]));
  };
  /** The character an escape at `i` (its backslash) stands for, and where the escape ends. */
  const escape = (i: number): [string, number] => {
    let j = i + 1;
    if (j >= text.length) return ["\uFFFD", j];
    if (!isHex(text[j])) {
      const code = text.codePointAt(j)!;
      return [String.fromCodePoint(code), j + (code > 0xffff ? 2 : 1)];
    }
    let hex = "";
    while (hex.length < 6 && isHex(text[j])) hex += text[j++];
    if (isSpace(text[j])) j += 1;
    const code = parseInt(hex, 16);
    const valid = code !== 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    return [valid ? String.fromCodePoint(code) : "\uFFFD", j];
  };
  const name = (i: number): [string, number] => {
    let value = "";
    for (;;) {
      if (validEscape(i)) {
        const [char, next] = escape(i);
        value += char;
        i = next;
      } else if (isNameChar(text[i])) {
        value += text[i++];
      } else {
        return [value, i];
      }
    }
  };
  const push = (kind: Kind, value: string, start: number, end: number) => {
    tokens.push({ kind, value, start, end });
    at = end;
  };
  const stringAt = (start: number) => {
    const quote = text[start];
    let value = "";
    let i = start + 1;
    while (i < text.length && text[i] !== quote) {
      if (text[i] === "\n") return push("bad-string", value, start, i);
      if (text[i] === "\\") {
        if (text[i + 1] === "\n") i += 2;
        else {
          const [char, next] = escape(i);
          value += char;
          i = next;
        }
      } else value += text[i++];
    }
    push("string", value, start, Math.min(i + 1, text.length));
  };
  /** An unquoted url after `url(`: up to its `)`; anything an engine would not take is a bad url. */
  const urlAt = (start: number, from: number) => {
    let i = from;
    while (isSpace(text[i])) i += 1;
    let value = "";
    let bad = false;
    while (i < text.length && text[i] !== ")") {
      const c = text[i]!;
      if (isSpace(c)) {
        while (isSpace(text[i])) i += 1;
        if (i < text.length && text[i] !== ")") bad = true;
        continue;
      }
      if (c === "\\") {
        if (!validEscape(i)) {
          bad = true;
          i += 1;
          continue;
        }
        const [char, next] = escape(i);
        value += char;
        i = next;
        continue;
      }
      if (c === '"' || c === "'" || c === "(" || c < " " || c === "\x7f") bad = true;
      value += c;
      i += 1;
    }
    push(bad ? "bad-url" : "url", value, start, Math.min(i + 1, text.length));
  };
  const identLike = (start: number) => {
    const [value, next] = name(start);
    if (text[next] !== "(") return push("ident", value, start, next);
    if (value.toLowerCase() === "url") {
      let i = next + 1;
      while (isSpace(text[i])) i += 1;
      if (text[i] !== '"' && text[i] !== "'") return urlAt(start, next + 1);
    }
    push("function", value, start, next + 1);
  };
  const numberAt = (start: number) => {
    const match = /^[+-]?(\d*\.)?\d+([eE][+-]?\d+)?/.exec(text.slice(start, start + 64))!;
    let i = start + match[0].length;
    if (text[i] === "%") i += 1;
    else if (startsName(i)) i = name(i)[1];
    push("number", text.slice(start, i), start, i);
  };

  while (at < text.length) {
    const c = text[at]!;
    if (c === "/" && text[at + 1] === "*") {
      const close = text.indexOf("*/", at + 2);
      at = close < 0 ? text.length : close + 2;
    } else if (isSpace(c)) {
      let i = at;
      while (isSpace(text[i])) i += 1;
      push("space", " ", at, i);
    } else if (c === '"' || c === "'") stringAt(at);
    else if (c === "#" && (isNameChar(text[at + 1]) || validEscape(at + 1))) {
      const [value, next] = name(at + 1);
      push("hash", value, at, next);
    } else if (PUNCTUATION.has(c)) push(c as Kind, c, at, at + 1);
    else if (startsNumber(at)) numberAt(at);
    else if (text.startsWith("<!--", at)) push("space", " ", at, at + 4);
    else if (text.startsWith("-->", at)) push("space", " ", at, at + 3);
    else if (c === "@" && startsName(at + 1)) {
      const [value, next] = name(at + 1);
      push("at", value, at, next);
    } else if (startsName(at)) identLike(at);
    else push("delim", c, at, at + 1);
  }
  return tokens;
}

/** One declaration: its property, lower case, and the tokens of its value. */
export interface Declaration {
  property: string;
  value: Token[];
}

const OPENERS: Partial<Record<Kind, true>> = { "(": true, "[": true, "{": true, function: true };
const CLOSERS: Partial<Record<Kind, true>> = { ")": true, "]": true, "}": true };

/** The declarations of `tokens[from, to)`, as a style attribute or a rule's block holds them. */
function declarationsIn(tokens: Token[], from: number, to: number): Declaration[] {
  const declarations: Declaration[] = [];
  let start = from;
  let depth = 0;
  for (let i = from; i <= to; i += 1) {
    const token = tokens[i];
    if (i < to && token) {
      if (OPENERS[token.kind]) depth += 1;
      else if (CLOSERS[token.kind]) depth = Math.max(0, depth - 1);
      if (token.kind !== ";" || depth > 0) continue;
    }
    const part = tokens.slice(start, i).filter((t) => t.kind !== "space");
    if (part[0]?.kind === "ident" && part[1]?.kind === ":") {
      declarations.push({ property: part[0].value.toLowerCase(), value: part.slice(2) });
    }
    start = i + 1;
  }
  return declarations;
}

/** The declarations of a style attribute. */
export function readDeclarations(text: string): Declaration[] {
  const tokens = tokenize(text);
  return declarationsIn(tokens, 0, tokens.length);
}

/** A presentation attribute read as the declaration of its property. */
export function readAttribute(property: string, text: string): Declaration {
  return { property, value: tokenize(text).filter((t) => t.kind !== "space") };
}

/** A style rule: its selector as written, and its declarations. */
export interface StyleRule {
  selector: string;
  declarations: Declaration[];
}

/** At-rules whose blocks hold ordinary rules: their rules count as if they always applied. */
const GROUPING_RULES = new Set(["media", "supports", "layer", "container"]);
/** At-rules that only name things. */
const STATEMENT_RULES = new Set(["charset", "namespace", "layer"]);

/** The index of the first `kind` token at depth 0 from `from`, or -1. */
function findAtTop(tokens: Token[], from: number, kinds: Kind[]): number {
  let depth = 0;
  for (let i = from; i < tokens.length; i += 1) {
    const token = tokens[i]!;
    if (depth === 0 && kinds.includes(token.kind)) return i;
    if (token.kind === "(" || token.kind === "[" || token.kind === "function") depth += 1;
    else if (token.kind === ")" || token.kind === "]") depth = Math.max(0, depth - 1);
  }
  return -1;
}

/**
 * The rules of a style sheet, or why it cannot be read: an at-rule that brings something in
 * (fonts, imports, animations) or a rule inside a rule. The rules of grouping at-rules (media
 * queries, supports) are taken as if they always applied.
 */
export function readStyleSheet(source: string): { rules: StyleRule[] } | { refused: string } {
  const text = prepared(source);
  const tokens = tokensOf(text);
  const rules: StyleRule[] = [];
  let i = 0;
  while (i < tokens.length) {
    const token = tokens[i]!;
    if (token.kind === "space" || token.kind === "}") {
      // A closing brace here ends a grouping rule's block.
      i += 1;
    } else if (token.kind === "at") {
      const rule = token.value.toLowerCase();
      const end = findAtTop(tokens, i + 1, ["{", ";"]);
      const opensBlock = end >= 0 && tokens[end]!.kind === "{";
      if (opensBlock ? !GROUPING_RULES.has(rule) : !STATEMENT_RULES.has(rule)) return { refused: `the style rule @${rule}` };
      i = end < 0 ? tokens.length : end + 1;
    } else {
      const open = findAtTop(tokens, i, ["{"]);
      if (open < 0) break;
      const close = findAtTop(tokens, open + 1, ["{", "}"]);
      if (close >= 0 && tokens[close]!.kind === "{") return { refused: "a style rule inside a rule" };
      const end = close < 0 ? tokens.length : close;
      const selector = text.slice(token.start, tokens[open - 1]?.end ?? token.start).trim();
      rules.push({ selector, declarations: declarationsIn(tokens, open + 1, end) });
      i = end + 1;
    }
  }
  return { rules };
}

/** What declarations make an element cost to draw: the resources they name, and the layers of their own. */
export interface Effects {
  clips: string[];
  masks: string[];
  filters: string[];
  markers: string[];
  /** Paint servers of fill and stroke (a pattern draws its content for every shape it fills). */
  paints: string[];
  /** Offscreen layers drawn by style functions (filter functions, shadows, blending, mask images), each weighted by how far it grows the drawing. */
  layers: number;
  /** The shortest dash pattern declared, in user units (Infinity for none). */
  dashPeriod: number;
  /** The largest font size declared, in user units (0 for none). */
  fontSize: number;
}

export const noEffects = (): Effects => ({ clips: [], masks: [], filters: [], markers: [], paints: [], layers: 0, dashPeriod: Infinity, fontSize: 0 });

/** Functions whose value is known only while drawing. */
const COMPUTED_FUNCTIONS = new Set(["var", "env", "attr"]);
/** Functions that draw or fetch an image of their own. */
const IMAGE_FUNCTIONS = new Set(["image-set", "image", "cross-fade", "element", "paint"]);
const VENDOR = /^-(webkit|moz|ms|o)-/;

/** User units per unit: a CSS pixel is a user unit; font-relative units as for the default 16-px font. */
const UNITS: Record<string, number> = { "": 1, px: 1, mm: 96 / 25.4, cm: 96 / 2.54, q: 96 / 101.6, in: 96, pt: 4 / 3, pc: 16, em: 16, rem: 16, ex: 8, ch: 8 };
const RELATIVE_UNITS = new Set(["%", "vw", "vh", "vmin", "vmax"]);

/** A length in user units; percentages and viewport units are of `extent`, the picture's size. Null when it is no length. */
export function lengthOf(text: string, extent: number): number | null {
  const match = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([a-zA-Z%]*)\s*$/.exec(text);
  if (!match) return null;
  const unit = match[2]!.toLowerCase();
  const scale = RELATIVE_UNITS.has(unit) ? extent / 100 : UNITS[unit];
  return scale === undefined ? null : Number(match[1]) * scale;
}

/** The `#id` that a url names; null for one outside the document. */
function localTarget(url: string): string | null {
  const trimmed = url.trim();
  return trimmed.startsWith("#") ? trimmed.slice(1) : null;
}

/** A value's parts at its top level: each function with its name, or each comma-separated item; with the lengths inside. */
interface ValuePart {
  name: string;
  lengths: number[];
}

function partsOf(value: Token[], extent: number, split: "functions" | "commas"): ValuePart[] {
  const parts: ValuePart[] = [];
  let current: ValuePart | null = null;
  let depth = 0;
  for (const token of value) {
    if (depth === 0 && (split === "functions" ? token.kind === "function" : current === null)) {
      current = { name: token.kind === "function" ? token.value.toLowerCase().replace(VENDOR, "") : "", lengths: [] };
      parts.push(current);
    }
    if (token.kind === "number" && current && depth === (split === "functions" ? 1 : 0)) {
      const length = lengthOf(token.value, extent);
      if (length !== null) current.lengths.push(Math.abs(length));
    }
    if (OPENERS[token.kind]) depth += 1;
    else if (CLOSERS[token.kind]) depth = Math.max(0, depth - 1);
    if (depth === 0 && (token.kind === "," ? split === "commas" : token.kind === ")" && split === "functions")) current = null;
  }
  return parts;
}

/**
 * A style function's layer, weighed against a filter primitive the size of the picture: three
 * times as much (Chromium draws such a layer whole, WebKit not at all), more for one that a blur
 * or a shadow grows by `growth` on each side, past the picture's edges.
 */
const layerOf = (growth: number, extent: number) => 3 * ((extent + 2 * growth) / extent) ** 2;

/** How far a filter function grows what it draws: three deviations of a blur, a shadow's offsets. */
function filterGrowth({ name, lengths: [a = 0, b = 0, c = 0] }: ValuePart): number {
  if (name === "blur") return 3 * a;
  if (name === "drop-shadow") return a + b + 3 * c;
  return 0;
}

/** The repeat of a dash array (its values twice over when their count is odd); null for none. */
function dashPeriodOf(value: Token[], extent: number): number | null {
  const lengths: number[] = [];
  for (const token of value) {
    if (token.kind === ",") continue;
    const length = token.kind === "number" ? lengthOf(token.value, extent) : null;
    if (length === null || length < 0) return null;
    lengths.push(length);
  }
  const sum = lengths.reduce((total, length) => total + length, 0);
  return sum > 0 ? sum * (lengths.length % 2 ? 2 : 1) : null;
}

/** The font sizes a `font-size` or `font` value may set; a keyword counts as a large size. */
function fontSizeOf(value: Token[], extent: number): number {
  let size = 0;
  for (const token of value) {
    if (token.kind === "number") size = Math.max(size, lengthOf(token.value, extent) ?? 0);
    else if (token.kind === "ident" && /large|larger|smaller|small|medium/i.test(token.value)) size = Math.max(size, 48);
  }
  return size;
}

/** The references of a value: the `#id`s it names, or why it may not be drawn. */
function referencesOf(value: Token[]): string[] | string {
  const targets: string[] = [];
  for (let i = 0; i < value.length; i += 1) {
    const token = value[i]!;
    const fn = token.kind === "function" ? token.value.toLowerCase().replace(VENDOR, "") : "";
    if (COMPUTED_FUNCTIONS.has(fn)) return `a value computed while drawing (${fn}())`;
    if (IMAGE_FUNCTIONS.has(fn)) return `an image in a style (${fn}())`;
    let url: string | null = null;
    if (token.kind === "url" || token.kind === "bad-url") url = token.value;
    if ((fn === "url" || fn === "src") && value[i + 1]?.kind === "string") url = value[i + 1]!.value;
    if (url === null) continue;
    const target = localTarget(url);
    if (target === null || token.kind === "bad-url") return "a reference outside the file";
    targets.push(target);
  }
  return targets;
}

/**
 * Adds what `declaration` makes its element cost to `effects`, lengths taken in a picture of
 * `extent` user units; answers why it may not be drawn (it runs, fetches, or draws the element
 * again), or null.
 */
export function addEffects(effects: Effects, { property, value }: Declaration, extent: number): string | null {
  const base = property.replace(VENDOR, "");
  if (base.startsWith("animation") || base.startsWith("transition") || base === "box-reflect") return `the style property ${property}`;
  const targets = referencesOf(value);
  if (typeof targets === "string") return targets;
  const keyword = value.length === 1 && value[0]!.kind === "ident" ? value[0]!.value.toLowerCase() : "";
  const functionLayers = () =>
    partsOf(value, extent, "functions")
      .filter(({ name }) => name !== "url")
      .reduce((sum, part) => sum + layerOf(filterGrowth(part), extent), 0);
  if (base === "filter" || base === "backdrop-filter") {
    effects.filters.push(...targets);
    effects.layers += functionLayers();
  } else if (base === "clip-path") {
    effects.clips.push(...targets);
    effects.layers += functionLayers();
  } else if (base.startsWith("mask") && base !== "mask-type") {
    effects.masks.push(...targets);
    effects.layers += functionLayers();
  } else if (base === "marker" || base.startsWith("marker-")) effects.markers.push(...targets);
  else if (base === "fill" || base === "stroke") effects.paints.push(...targets);
  else if ((base === "text-shadow" || base === "box-shadow") && keyword !== "none" && value.length > 0) {
    for (const { lengths: [x = 0, y = 0, blur = 0, spread = 0] } of partsOf(value, extent, "commas")) {
      effects.layers += layerOf(x + y + 3 * blur + spread, extent);
    }
  } else if (base === "mix-blend-mode" && keyword !== "normal" && value.length > 0) effects.layers += 1;
  else if (base === "stroke-dasharray") effects.dashPeriod = Math.min(effects.dashPeriod, dashPeriodOf(value, extent) ?? Infinity);
  else if (base === "font-size" || base === "font") effects.fontSize = Math.max(effects.fontSize, fontSizeOf(value, extent));
  return null;
}
