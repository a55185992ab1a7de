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
  /** Offscreen layers drawn by style functions: filter functions, shadows, blending, mask images. */
  layers: number;
}

export const noEffects = (): Effects => ({ clips: [], masks: [], filters: [], markers: [], paints: [], layers: 0 });

/** Functions whose value is known only while drawing. */
const COMPUTED_FUNCTIONS = new Set(["var", "env", "attr"]);
/** Functions that draw or fetch an image of their own. */
const IMAGE_FUNCTIONS = new Set(["image-set", "image", "cross-fade", "element", "paint"]);
const VENDOR = /^-(webkit|moz|ms|o)-/;

/** The `#id` that a url names; null for one outside the document. */
function localTarget(url: string): string | null {
  const trimmed = url.trim();
  return trimmed.startsWith("#") ? trimmed.slice(1) : null;
}

/**
 * Adds what `declaration` makes its element cost to `effects`; answers why it may not be drawn
 * (it runs, fetches, or draws the element again), or null.
 */
export function addEffects(effects: Effects, { property, value }: Declaration): string | null {
  const base = property.replace(VENDOR, "");
  if (base.startsWith("animation") || base.startsWith("transition")) return `the style property ${property}`;
  if (base === "box-reflect") return `the style property ${property}`;
  const targets: string[] = [];
  let functions = 0;
  let depth = 0;
  let shadows = 1;
  for (let i = 0; i < value.length; i += 1) {
    const token = value[i]!;
    const fn = token.kind === "function" ? token.value.toLowerCase().replace(VENDOR, "") : "";
    if (COMPUTED_FUNCTIONS.has(fn)) return `a value computed while drawing (${fn}())`;
    if (IMAGE_FUNCTIONS.has(fn)) return `an image in a style (${fn}())`;
    let url: string | null = null;
    if (token.kind === "url" || token.kind === "bad-url") url = token.value;
    if ((fn === "url" || fn === "src") && value[i + 1]?.kind === "string") url = value[i + 1]!.value;
    if (url !== null) {
      const target = localTarget(url);
      if (target === null || token.kind === "bad-url") return "a reference outside the file";
      targets.push(target);
    } else if (fn && depth === 0) functions += 1;
    if (token.kind === "," && depth === 0) shadows += 1;
    if (OPENERS[token.kind]) depth += 1;
    else if (CLOSERS[token.kind]) depth = Math.max(0, depth - 1);
  }
  const keyword = value.length === 1 && value[0]!.kind === "ident" ? value[0]!.value.toLowerCase() : "";
  if (base === "filter" || base === "backdrop-filter") {
    effects.filters.push(...targets);
    effects.layers += functions;
  } else if (base === "clip-path") {
    effects.clips.push(...targets);
    effects.layers += functions;
  } else if (base.startsWith("mask") && base !== "mask-type") {
    effects.masks.push(...targets);
    effects.layers += functions;
  } else if (base === "marker" || base.startsWith("marker-")) effects.markers.push(...targets);
  else if (base === "fill" || base === "stroke") effects.paints.push(...targets);
  else if ((base === "text-shadow" || base === "box-shadow") && keyword !== "none" && value.length > 0) effects.layers += shadows;
  else if (base === "mix-blend-mode" && keyword !== "normal" && value.length > 0) effects.layers += 1;
  return null;
}
