#!/usr/bin/env bash
# Draws the application icons into desktop/icons/: a rounded square with the
# accent gradient (135 degrees, #f59e0b to #ea580c) and a white lightning bolt.
# A one-off tool (needs ImageMagick's convert); the results are committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/desktop/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size=1024
radius=284          # the logo's 20 px corners on 72 px
glyph_scale=26.67   # the 24-unit glyph box drawn 640 px wide
glyph_offset=192    # centred: (1024 - 640) / 2

# Top-left to bottom-right, as a 135-degree CSS gradient on a square.
convert -size ${size}x${size} -define gradient:direction=SouthEast gradient:'#f59e0b-#ea580c' "$work/fill.png"
convert -size ${size}x${size} xc:black -fill white \
    -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $radius,$radius" "$work/mask.png"
convert "$work/fill.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite \
    -fill white -stroke none \
    -draw "translate $glyph_offset,$glyph_offset scale $glyph_scale,$glyph_scale path 'M13 2L3 14h9l-1 8 10-12h-9l1-8z'" \
    "$work/master.png"

png() { convert "$work/master.png" -filter Lanczos -resize "$1x$1" -strip PNG32:"$2"; }
png 32 "$out/32x32.png"
png 128 "$out/128x128.png"
png 256 "$out/128x128@2x.png"
for s in 16 32 48 64 128 256; do png "$s" "$work/ico-$s.png"; done
convert "$work"/ico-{16,32,48,64,128,256}.png "$out/icon.ico"
# ImageMagick writes no ICNS container; it is a short list of typed PNG entries.
png 128 "$work/ic07.png"
png 256 "$work/ic08.png"
png 512 "$work/ic09.png"
png 1024 "$work/ic10.png"
python3 - "$work" "$out/icon.icns" <<'PY'
import struct, sys
work, target = sys.argv[1], sys.argv[2]
entries = b""
for kind in ("ic07", "ic08", "ic09", "ic10"):
    data = open(f"{work}/{kind}.png", "rb").read()
    entries += kind.encode() + struct.pack(">I", len(data) + 8) + data
open(target, "wb").write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)
PY
