#!/bin/sh
# Renders the bundle icons in icons/ (a bird in flight on a sky tile) from the one drawing,
# icons/app.plumora.Plumora.svg. Run by hand when the drawing changes; the results are committed.
# (The installed hicolor icons are rendered from the same drawing at build time.)
set -eu
cd "$(dirname "$0")/.."
IM=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rsvg-convert --width=1024 --height=1024 --output="$tmp/master.png" icons/app.plumora.Plumora.svg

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
