// Logos as drawing programs export them, for the browser and the shell tests: served from a
// loopback host that allows reading them, and their pixels checked where each logo's drawing
// shows what it is made of (web/test/svgFixtures.ts).
import { serveImages } from "./shell/logo-images.mjs";
import { loadWebModules } from "./webModules.mjs";

export const [svgFixtures] = await loadWebModules("web/test/svgFixtures.ts");

/** Each exported logo at `/<index>.svg` of a host that allows reading them, with `extra` files ({"/name": text}). */
export async function serveExportedLogos(extra = {}) {
  const files = Object.fromEntries(svgFixtures.EXPORTED_LOGOS.map(({ text }, index) => [`/${index}.svg`, { type: "image/svg+xml", body: text }]));
  for (const [name, text] of Object.entries(extra)) files[name] = { type: "image/svg+xml", body: text };
  return serveImages(files);
}

const TOLERANCE = 40;
const near = (pixel, colour) => colour.every((value, channel) => Math.abs(pixel[channel] - value) <= TOLERANCE);

/**
 * What of a logo's probes its drawing fails: `pixelAt(x, y)` answers the [r, g, b] shown at a
 * point of the logo's 64 x 64 view box, `pixels` every one shown. Empty when all hold.
 */
export function failedProbes(probes, pixelAt, pixels) {
  const failed = [];
  for (const probe of probes) {
    if ("share" in probe) {
      const share = pixels.filter((pixel) => near(pixel, probe.colour)).length / pixels.length;
      if (share < probe.share) failed.push(`${Math.round(share * 100)} % of the pixels in ${probe.colour}, not ${probe.share * 100} %`);
    } else {
      const pixel = pixelAt(probe.x, probe.y);
      if (near(pixel, probe.colour) === Boolean(probe.absent)) failed.push(`(${probe.x}, ${probe.y}) shows ${pixel}${probe.absent ? ", the colour it must not" : ""}`);
    }
  }
  return failed;
}
