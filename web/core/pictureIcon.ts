// The operator's logo as the shell's icons take it (the window's and the tray's), made from what
// the page shows for it (pictures.ts), so that a page fetches the logo once.

import { PICTURE_BOUNDS } from "./pictureBounds";
import { fittedToSide, imageCopy, measuredImage } from "./pictureDrawing";
import { pictureFor } from "./pictures";

/**
 * The PNG the shell's icons take for the logo at `url`: a PNG as the page shows it (as read, or
 * the copy it drew of a larger raster), any other picture the page read drawn into a PNG of at
 * most `iconSide` a side; null for a logo the page shows the default for, or one whose host does
 * not allow reading it (the icons stay). Rejects when the logo could not be settled now; `signal`
 * stops the drawing.
 */
export async function iconPng(url: string, signal?: AbortSignal): Promise<Uint8Array | null> {
  const picture = await pictureFor(url);
  if (!picture?.file) return null;
  if (picture.file.type === "image/png") return new Uint8Array(await picture.file.arrayBuffer());
  const budget = AbortSignal.timeout(PICTURE_BOUNDS.budgetMs);
  const image = await measuredImage(picture.src, signal ? AbortSignal.any([signal, budget]) : budget);
  if (!image) return null;
  const side = PICTURE_BOUNDS.iconSide;
  const size = picture.width > 0 && picture.height > 0 ? fittedToSide(picture, side) : { width: side, height: side };
  const png = await imageCopy(image, size);
  return png && new Uint8Array(await png.arrayBuffer());
}
