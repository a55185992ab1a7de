// The pages' bounds for pictures the back end names, in one place for the reading (pictures.ts)
// and the SVG check (svgCheck.ts). The shell's own bounds for the icons it is handed are in
// platform/gtk/image_decode.hpp.

/** The pages' bounds for pictures from the back end. */
export const PICTURE_BOUNDS = {
  /** Declared width and height of a raster, each. */
  side: 4096,
  /** Declared width times height of a raster: its decoded pixels take at most 16 MiB. */
  pixels: 4 * 1024 * 1024,
  /** Fetching, reading and measuring one picture gives up after this long. */
  budgetMs: 10000,
  /** A logo's bytes as handed to the shell's icons. */
  iconBytes: 2 * 1024 * 1024,
  /** The side of an icon the page draws itself. */
  iconSide: 256,
  /** The text of an SVG. */
  svgBytes: 128 * 1024,
  /** The elements of an SVG, and how deeply they nest. */
  svgElements: 1000,
  svgDepth: 32,
  /** The pictures a page keeps settled: its logos and the drivers in its lists. */
  kept: 64,
} as const;
