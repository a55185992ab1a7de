// Logos and driver pictures, drawn once per name. Names not listed answer 404 (one operator's
// logo is such a name on purpose).
import { sendError } from "./http.mjs";
import { discPng } from "./png.mjs";
import { MEDIA } from "./seed.mjs";

const images = new Map(Object.entries(MEDIA).map(([name, color]) => [`${name}.png`, discPng(color)]));

export function mediaHandler(req, res) {
  const image = images.get(req.params.file);
  if (!image) return sendError(res, 404, "Image introuvable");
  res.set({ "Content-Type": "image/png", "Cache-Control": "no-cache" }).send(image);
}
