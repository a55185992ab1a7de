// The pages' bounds for pictures the back end names, in one place for the reading (pictures.ts)
// and the SVG check (svgCheck.ts). Each bounds a cost: what a picture takes to read, to decode and
// to keep shown. The shell's own bounds for the icons it is handed are in
// platform/gtk/image_decode.hpp.

/** The pages' bounds for pictures from the back end. */
export const PICTURE_BOUNDS = {
  /**
   * Declared width times height of a raster: decoding it takes four bytes a pixel (256 MiB at the
   * bound, drawn once). 8000 x 6000 photos pass; 20,000 x 20,000 bombs do not.
   */
  pixels: 64 * 1024 * 1024,
  /** The bytes of a raster the page reads: a phone's photo as PNG takes some 20 MiB. */
  rasterBytes: 64 * 1024 * 1024,
  /**
   * A raster the page read is shown as read up to these pixels and bytes; a larger one from a copy
   * the page draws of that many pixels at most, so it costs the size it is shown at.
   */
  shownPixels: 512 * 512,
  shownBytes: 2 * 1024 * 1024,
  /** Pictures read at once (each holds its bytes until it is drawn), and drawn at once. */
  readers: 3,
  drawers: 2,
  /** Fetching, reading and measuring one picture gives up after this long. */
  budgetMs: 10000,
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
  /** The pictures a page keeps settled while no place shows them: its logos and the drivers in its lists. */
  kept: 64,
} as const;
