#!/bin/sh
# Draws the application icons (a bird in flight on a sky tile) into icons/.
# Run by hand when the mark changes; the results are committed.
set -eu
cd "$(dirname "$0")/.."
IM=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Master drawing at 1024 px: rounded sky tile, a bird with raised wings.
$IM -size 1024x1024 xc:none \
  -fill 'gradient:#5fa8e8-#1f4f8f' -draw 'roundrectangle 64,64 960,960 180,180' \
  "$tmp/tile.png"
$IM -size 1024x1024 gradient:'#7fc0f4'-'#1d4a86' "$tmp/grad.png"
$IM -size 1024x1024 xc:none -fill white -draw 'roundrectangle 64,64 960,960 180,180' "$tmp/mask.png"
$IM "$tmp/grad.png" "$tmp/mask.png" -alpha off -compose CopyOpacity -composite "$tmp/tile.png"
$IM "$tmp/tile.png" -fill white -stroke white -strokewidth 6 \
  -draw 'path "M 200,430 Q 360,300 512,560 Q 664,300 824,430 Q 680,400 560,640 L 512,700 L 464,640 Q 344,400 200,430 Z"' \
  -draw 'circle 512,560 512,600' \
  "$tmp/master.png"

$IM "$tmp/master.png" -resize 32x32 icons/32x32.png
$IM "$tmp/master.png" -resize 128x128 icons/128x128.png
$IM "$tmp/master.png" -resize 256x256 icons/128x128@2x.png
$IM "$tmp/master.png" -define icon:auto-resize=256,128,64,48,32,16 icons/icon.ico
$IM icons/32x32.png -depth 8 rgba:icons/32x32.rgba

# icns: the 'icns' header, then PNG entries 'ic07' (128 px) and 'ic08' (256 px).
python3 - <<'PY'
import struct
entries = [(b"ic07", open("icons/128x128.png", "rb").read()),
           (b"ic08", open("icons/128x128@2x.png", "rb").read())]
body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
open("icons/icon.icns", "wb").write(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY
