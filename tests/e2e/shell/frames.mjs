// Where the shell must put its floating windows, worked out from the window
// system's own work area. Logical pixels in, screen pixels out.

export const MARGIN = 16;
export const NUDGE_STEP = 28;

// Each kind's preferred size, default place and minimum size.
export const DEFAULTS = {
  create: { width: 560, height: 760, x: 188, y: 90, minWidth: 420, minHeight: 360 },
  active: { width: 460, height: 660, x: 188, y: 120, minWidth: 360, minHeight: 320 },
  details: { width: 460, height: 660, x: 188, y: 140, minWidth: 360, minHeight: 320 },
  launcher: { width: 132, height: 300, x: 32, y: 180, minWidth: 132, minHeight: 300 },
  "phone-keypad": { width: 228, height: 318, x: 758, y: 404, minWidth: 228, minHeight: 318 },
};

// The work area in logical pixels at `scale`.
export function logicalArea(area, scale = 1) {
  return { x: area.x / scale, y: area.y / scale, width: area.width / scale, height: area.height / scale };
}

// The frame of a window of `kind` requested at `requested`: its preferred
// size within the area less the margins, pulled inside the margins.
export function framed(area, kind, requested = DEFAULTS[kind]) {
  const { width, height, minWidth, minHeight } = DEFAULTS[kind];
  const axis = (origin, extent, preferred, minimum, want) => {
    const max = Math.max(extent - 2 * MARGIN, minimum);
    const size = Math.max(Math.min(preferred, max), minimum);
    const lo = origin + MARGIN;
    const hi = origin + extent - MARGIN - size;
    return { size, max, place: hi < lo ? lo : Math.min(Math.max(want, lo), hi) };
  };
  const h = axis(area.x, area.width, width, minWidth, requested.x);
  const v = axis(area.y, area.height, height, minHeight, requested.y);
  return { x: h.place, y: v.place, width: h.size, height: v.size, maxWidth: h.max, maxHeight: v.max };
}

// Where a preset puts a window of `kind`, before the frame clamp.
export function presetPlace(area, kind, preset) {
  const { width, height } = DEFAULTS[kind];
  const left = area.x + MARGIN;
  const right = area.x + area.width - MARGIN - width;
  const middleX = area.x + (area.width - width) * 0.5;
  const top = area.y + MARGIN;
  const bottom = area.y + area.height - MARGIN - height;
  const middleY = area.y + (area.height - height) * 0.5;
  const places = {
    top: { x: middleX, y: top },
    left: { x: left, y: middleY },
    right: { x: right, y: middleY },
    center: { x: middleX, y: middleY },
    "bottom-left": { x: left, y: bottom },
    "bottom-right": { x: right, y: bottom },
  };
  return places[preset] ?? { x: left, y: top };
}

// A logical frame as the X server shows it (whole logical pixels times the scale).
export function onScreen({ x, y, width, height }, scale = 1) {
  const px = (value) => Math.round(value) * scale;
  return { x: px(x), y: px(y), width: px(width), height: px(height) };
}
