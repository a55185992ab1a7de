// Readable text next to an operator's colour, by WCAG 2's relative luminance and contrast ratio.

type Rgb = readonly [number, number, number];

/** The contrast that body text needs (WCAG 2, level AA). */
export const READABLE_CONTRAST = 4.5;

const WHITE: Rgb = [255, 255, 255];
// The lightest ground that text in the primary colour stands on: the featured metric's green
// tint (#22c55e24) over a card's slate (#1e293b).
const BRAND_TEXT_GROUND = mix([0x1e, 0x29, 0x3b], [0x22, 0xc5, 0x5e], 0x24 / 255);
// Text on a fill of the primary colour: white when it reads, else near-black, else black.
const TEXT_ON_FILL = ["#ffffff", "#030712", "#000000"] as const;
const LIGHTENING_STEP = 0.02;

function rgbOf(hex: string): Rgb {
  const value = Number.parseInt(hex.slice(1), 16);
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff];
}

function hexOf(rgb: Rgb): string {
  return `#${rgb.map((channel) => channel.toString(16).padStart(2, "0")).join("")}`;
}

function mix(from: Rgb, to: Rgb, share: number): Rgb {
  return from.map((channel, index) => Math.round(channel + (to[index]! - channel) * share)) as unknown as Rgb;
}

function linear(channel: number): number {
  const c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

function luminance([r, g, b]: Rgb): number {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function ratio(a: Rgb, b: Rgb): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

/** WCAG 2 contrast ratio of two "#rrggbb" colours, from 1 to 21. */
export function contrastRatio(a: string, b: string): number {
  return ratio(rgbOf(a), rgbOf(b));
}

/**
 * The primary colour as text on the dark surfaces: the colour itself when it reads there,
 * otherwise the least lightened form of it (towards white) that does.
 */
export function primaryTextColor(primary: string): string {
  const colour = rgbOf(primary);
  for (let share = 0; share < 1; share += LIGHTENING_STEP) {
    const candidate = mix(colour, WHITE, share);
    if (ratio(candidate, BRAND_TEXT_GROUND) >= READABLE_CONTRAST) return hexOf(candidate);
  }
  return hexOf(WHITE);
}

/** The text colour on a fill of the primary colour (buttons, selected chips). */
export function textOnPrimary(primary: string): string {
  return TEXT_ON_FILL.find((text) => contrastRatio(text, primary) >= READABLE_CONTRAST) ?? "#000000";
}

/** The ground that `primaryTextColor` is measured against. */
export const PRIMARY_TEXT_GROUND = hexOf(BRAND_TEXT_GROUND);
