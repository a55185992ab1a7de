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
  /** The text of an SVG: room for an exported logo that embeds a PNG. */
  svgBytes: 1024 * 1024,
  // What drawing an SVG costs, counted over every copy that `use`, clip paths, masks, patterns,
  // markers and filters draw (svgCheck.ts); scripts/measure-svg-costs.mjs draws SVGs at each bound.
  /** Elements drawn, and how deeply they nest. */
  svgElements: 3000,
  svgDepth: 32,
  /** Characters of one text element, and of all the text drawn. */
  svgTextRun: 500,
  svgText: 2000,
  /** Points of the shapes drawn, and of those drawn again for each use of a clip path, mask, pattern or marker. */
  svgPoints: 200_000,
  svgResourcePoints: 100_000,
  /** Filter primitives times the elements they apply to, masks, and layers the styles draw. */
  svgEffects: 50,
  /** Dashes of dashed strokes. */
  svgDashes: 30_000,
  /** Pixels of the rasters an SVG embeds (decoded whole when it is drawn), each also within the raster bounds above. */
  svgRasterPixels: 2048 * 2048,
  /** Selector characters times elements: the work of matching style sheets. */
  svgStyleWork: 10_000_000,
  /** The pictures a page keeps settled: its logos and the drivers in its lists. */
  kept: 64,
} as const;
