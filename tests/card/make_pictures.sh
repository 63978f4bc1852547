#!/usr/bin/env bash
# make_pictures.sh DIR: a small folder of pictures for a card, one format each,
# flat colours so the layout can be read back: a 500 x 400 blue BMP border, a
# red PNG page 1, a green TIFF page 2 and a yellow JPEG page 3, each 200 x 300.
set -euo pipefail
mkdir -p "$1"
convert -size 500x400 xc:'#0000ff' -type truecolor "BMP3:$1/border.bmp"
convert -size 200x300 xc:'#ff0000' "PNG24:$1/page1.png"
convert -size 200x300 xc:'#00ff00' -compress none "$1/page2.tif"
convert -size 200x300 xc:'#ffff00' -quality 95 "$1/Page3.JPG" 2>/dev/null || true
mv "$1/Page3.JPG" "$1/page3.JPG"
