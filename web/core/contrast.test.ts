import { describe, expect, it } from "vitest";
import { PRIMARY_TEXT_GROUND, READABLE_CONTRAST, contrastRatio, primaryTextColor, textOnPrimary } from "./contrast";

describe("WCAG contrast", () => {
  it.each([
    ["#ffffff", "#000000", 21],
    ["#000000", "#000000", 1],
    ["#777777", "#ffffff", 4.48],
    ["#0e7490", "#ffffff", 5.36],
  ])("%s against %s is %d:1", (a, b, expected) => {
    expect(contrastRatio(a, b)).toBeCloseTo(expected, 2);
    expect(contrastRatio(b, a)).toBeCloseTo(expected, 2);
  });
});

describe("text colours derived from an operator colour", () => {
  it.each([
    // colour, text in the colour on the dark surfaces, text on a fill of the colour
    ["#0E7490", "the demo's dark teal", "#73aebf", "#ffffff"],
    ["#22c55e", "the default green", "#22c55e", "#030712"],
    ["#000000", "black", "#a3a3a3", "#ffffff"],
    ["#ffffff", "white", "#ffffff", "#030712"],
    ["#fde047", "a light yellow", "#fde047", "#030712"],
    ["#1e293b", "the cards' own slate", "#a1a5ad", "#ffffff"],
    ["#ff0000", "pure red", "#ff7a7a", "#030712"],
  ])("%s (%s): text %s, on it %s", (colour, _what, text, onFill) => {
    expect(primaryTextColor(colour)).toBe(text);
    expect(textOnPrimary(colour)).toBe(onFill);
    expect(contrastRatio(primaryTextColor(colour), PRIMARY_TEXT_GROUND)).toBeGreaterThanOrEqual(READABLE_CONTRAST);
    expect(contrastRatio(textOnPrimary(colour), colour)).toBeGreaterThanOrEqual(READABLE_CONTRAST);
    // A colour that reads stays itself; one that does not is lightened only as far as it needs.
    if (text !== colour.toLowerCase()) expect(contrastRatio(text, PRIMARY_TEXT_GROUND)).toBeLessThan(READABLE_CONTRAST + 0.4);
  });

  it("every colour on a coarse grid gets readable text in and on it", () => {
    for (let r = 0; r < 256; r += 51) {
      for (let g = 0; g < 256; g += 51) {
        for (let b = 0; b < 256; b += 51) {
          const colour = `#${[r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("")}`;
          expect(contrastRatio(primaryTextColor(colour), PRIMARY_TEXT_GROUND), colour).toBeGreaterThanOrEqual(READABLE_CONTRAST);
          expect(contrastRatio(textOnPrimary(colour), colour), colour).toBeGreaterThanOrEqual(READABLE_CONTRAST);
        }
      }
    }
  });
});
