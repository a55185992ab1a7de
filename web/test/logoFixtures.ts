/// <reference types="node" />
// Logo files for the branding tests: a 1 x 1 PNG, and the same file claiming 20,000 x 20,000 pixels.
export const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

export const BOMB_PNG = Buffer.from(PNG);
BOMB_PNG.writeUInt32BE(20000, 16);
BOMB_PNG.writeUInt32BE(20000, 20);
