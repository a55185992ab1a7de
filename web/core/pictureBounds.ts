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
  /** The text of an SVG. */
  svgBytes: 128 * 1024,
  /** The elements of an SVG, and how deeply they nest. */
  svgElements: 1000,
  svgDepth: 32,
  /** The pictures a page keeps settled while no place shows them: its logos and the drivers in its lists. */
  kept: 64,
} as const;
