import { describe, expect, it } from "vitest";
import { addEffects, noEffects, readDeclarations, readStyleSheet, tokenize } from "./svgStyle";

describe("style text read as CSS reads it", () => {
  it.each([
    ["a hexadecimal escape ended by a space", "\\66 ilter", "filter"],
    ["a hexadecimal escape of six digits", "\\000066ilter", "filter"],
    ["escaped letters that are no hexadecimal digits", "fi\\lte\\r", "filter"],
    ["an escape of no character", "\\0 filter", "\uFFFDfilter"],
    ["upper case", "FILTER", "filter"],
  ])("decodes %s in a property's name", (_name, written, property) => {
    expect(readDeclarations(`${written}: none`).map((declaration) => declaration.property)).toEqual([property]);
  });

  it.each([
    ["an unquoted url", "url(#a)", "#a"],
    ["a url of escapes", "u\\72l(\\23 a)", "#a"],
    ["a url in upper case, with spaces", "URL(  #a  )", "#a"],
  ])("reads %s", (_name, text, target) => {
    expect(tokenize(text)).toEqual([expect.objectContaining({ kind: "url", value: target })]);
  });

  it("drops comments, which split what they stand between", () => {
    expect(tokenize("fil/* x */ter /* y").map(({ kind, value }) => [kind, value])).toEqual([
      ["ident", "fil"],
      ["ident", "ter"],
      ["space", " "],
    ]);
  });

  it("takes the rules of media queries and supports as if they applied, and the selector as written", () => {
    expect(readStyleSheet('@charset "utf-8"; @media (min-width: 9px) { .a, .b\\:c { fill: red } } @supports (x: y) { g{stroke:red} } .d{}')).toEqual({
      rules: [
        { selector: ".a, .b\\:c", declarations: [{ property: "fill", value: [expect.objectContaining({ kind: "ident", value: "red" })] }] },
        { selector: "g", declarations: [{ property: "stroke", value: [expect.objectContaining({ value: "red" })] }] },
        { selector: ".d", declarations: [] },
      ],
    });
  });

  it.each([
    ["@import", '@import "x.css";'],
    ["@font-face", "@font-face { font-family: x }"],
    ["@keyframes", "@keyframes k { to { opacity: 0 } }"],
    ["inside a rule", "g { rect { fill: red } }"],
  ])("refuses a style sheet with %s", (reason, text) => {
    expect(readStyleSheet(text)).toEqual({ refused: expect.stringContaining(reason) });
  });
});

describe("what declarations make an element cost", () => {
  const effectsOf = (text: string) => {
    const effects = noEffects();
    for (const declaration of readDeclarations(text)) expect(addEffects(effects, declaration, 100)).toBeNull();
    return effects;
  };

  it("names the resources its clip path, mask, filter, markers and paints refer to", () => {
    expect(effectsOf("clip-path:url(#c); mask:url(#m); filter:url(#f) url(#g); marker:url(#k); fill:url(#p) red; stroke:url('#s')")).toMatchObject({
      clips: ["c"],
      masks: ["m"],
      filters: ["f", "g"],
      markers: ["k"],
      paints: ["p", "s"],
      layers: 0,
    });
  });

  it.each([
    ["each filter function as three primitives", "filter: brightness(2) contrast(2)", 6],
    ["a blur by how far it grows the layer", "filter: blur(50px)", 3 * 16],
    ["a shadow's offsets and blur, each shadow", "text-shadow: 25px 25px 0 red, 0 0 0 blue", 3 * 4 + 3],
    ["a blend mode as one layer", "mix-blend-mode: multiply", 1],
    ["no layer for a normal blend or no shadow", "mix-blend-mode: normal; box-shadow: none", 0],
  ])("weighs %s", (_name, text, layers) => {
    expect(effectsOf(text).layers).toBeCloseTo(layers, 6);
  });

  it("keeps the shortest dash pattern and the largest font size, in user units", () => {
    expect(effectsOf("stroke-dasharray: 1 2 3; stroke-dasharray: 10%, 10%; font-size: 2in; font: bold 12px/2 sans-serif")).toMatchObject({
      dashPeriod: 12,
      fontSize: 192,
    });
  });
});
