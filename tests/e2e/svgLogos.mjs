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
 * What of a logo's probes its drawing fails, in `shown`: the pixels over the logo's square place
 * ({width, height, data, channels}: rows of `channels` bytes a pixel, red first), where a point of
 * its 64 x 64 view box is a point of the place. Empty when all hold.
 */
export function failedProbes(probes, { width, height, data, channels }) {
  const pixel = (i) => [data[channels * i], data[channels * i + 1], data[channels * i + 2]];
  const at = (x, y) => pixel(Math.min(height - 1, Math.floor((y / 64) * height)) * width + Math.min(width - 1, Math.floor((x / 64) * width)));
  const failed = [];
  for (const probe of probes) {
    if ("share" in probe) {
      let matching = 0;
      for (let i = 0; i < width * height; i += 1) if (near(pixel(i), probe.colour)) matching += 1;
      const share = matching / (width * height);
      if (share < probe.share) failed.push(`${Math.round(share * 100)} % of the pixels in ${probe.colour}, not ${probe.share * 100} %`);
    } else {
      const shown = at(probe.x, probe.y);
      if (near(shown, probe.colour) === Boolean(probe.absent)) failed.push(`(${probe.x}, ${probe.y}) shows ${shown}${probe.absent ? ", the colour it must not" : ""}`);
    }
  }
  return failed;
}
