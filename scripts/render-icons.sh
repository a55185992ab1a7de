#!/usr/bin/env bash
# Renders the application icons and the web logos from their SVG sources in
# desktop/icons/source/ (needs rsvg-convert, ImageMagick, python3 and the Noto
# fonts). The rendered files are committed; run this after editing a source.
set -euo pipefail
cd "$(dirname "$0")/.."

source_dir=desktop/icons/source
icons=desktop/icons
public=web/public
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$icons" "$public"

render() { # <svg> <width> <height> <png>
  rsvg-convert --width "$2" --height "$3" "$1" --output "$4"
}

for size in 16 24 32 48 64 128 256 512 1024; do
  render "$source_dir/icon.svg" "$size" "$size" "$work/icon-$size.png"
done

cp "$work/icon-32.png" "$icons/32x32.png"
cp "$work/icon-128.png" "$icons/128x128.png"
cp "$work/icon-256.png" "$icons/128x128@2x.png"

# Windows icon: six images, 32 first (the one shown by default).
convert "$work"/icon-{32,16,24,48,64,256}.png -type TrueColorAlpha "$icons/icon.ico"

# macOS icon: an "icns" container of PNG images, each entry a four-letter
# type, its length (big endian, header included) and the PNG bytes.
python3 - "$work" "$icons/icon.icns" <<'PY'
import struct, sys
work, target = sys.argv[1], sys.argv[2]
entries = [("icp4", 16), ("icp5", 32), ("ic07", 128), ("ic08", 256), ("ic09", 512), ("ic10", 1024)]
body = b""
for kind, size in entries:
    png = open(f"{work}/icon-{size}.png", "rb").read()
    body += kind.encode() + struct.pack(">I", len(png) + 8) + png
open(target, "wb").write(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY

# The logos embed the mark by reference, so render them from the source folder.
cp "$work/icon-1024.png" "$public/logo-icon.png"
render "$source_dir/logo-latin-horizontal.svg" 1150 375 "$public/logo-latin-horizontal.png"
render "$source_dir/logo-arabic-horizontal.svg" 1085 375 "$public/logo-arabic-horizontal.png"

identify "$icons"/*.png "$icons/icon.ico" "$public"/logo-*.png
