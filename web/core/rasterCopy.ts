// What the page and its copier worker say to each other about PNG copies of rasters.

/** A PNG copy of the raster `file` asked for at `width` x `height`. */
export interface CopyRequest {
  id: number;
  file: Blob;
  width: number;
  height: number;
}

/** The copy asked for by `id`: its PNG, or none when the worker did not draw it. */
export interface CopyAnswer {
  id: number;
  png?: Blob;
}
