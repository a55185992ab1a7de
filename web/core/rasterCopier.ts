// A worker that draws PNG copies of rasters the page read, so that decoding a large picture never
// holds the page (in the shell, the one web process's page thread serves every window).

import type { CopyAnswer, CopyRequest } from "./rasterCopy";

const scope = self as unknown as { onmessage: ((event: MessageEvent<CopyRequest>) => void) | null; postMessage(message: CopyAnswer): void };

/** The PNG of `file` at `width` x `height`, decoded once at its own size and kept only at the smaller one. */
async function copyOf({ file, width, height }: CopyRequest): Promise<Blob | null> {
  const bitmap = await createImageBitmap(file, { resizeWidth: width, resizeHeight: height, resizeQuality: "high" });
  try {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.drawImage(bitmap, 0, 0, width, height);
    return await canvas.convertToBlob({ type: "image/png" });
  } finally {
    bitmap.close();
  }
}

scope.onmessage = ({ data }) => {
  const { id } = data;
  // Without an offscreen canvas, the page draws the copy itself.
  if (typeof OffscreenCanvas === "undefined") return scope.postMessage({ id });
  copyOf(data).then(
    (png) => scope.postMessage(png ? { id, png } : { id }),
    () => scope.postMessage({ id }),
  );
};
