#!/usr/bin/env bash
# Regenerates the picture fixtures with netpbm's tools (scripts/setup.sh
# installs them). The pixel patterns are the ones tests/core/test_image.cpp
# expects: colour (x*60+10, y*80+20, (x+y)*30), alpha x*100+y*50, grey
# x*40+y*70 (16-bit: that times 257, plus x).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

colour() {  # colour W H
  echo "P3 $1 $2 255"
  for ((y = 0; y < $2; y++)); do
    for ((x = 0; x < $1; x++)); do echo "$((x * 60 + 10)) $((y * 80 + 20)) $(((x + y) * 30))"; done
  done
}
alpha() {  # alpha W H
  echo "P2 $1 $2 255"
  for ((y = 0; y < $2; y++)); do
    for ((x = 0; x < $1; x++)); do echo "$((x * 100 + y * 50))"; done
  done
}
grey() {  # grey W H MAXVAL
  echo "P2 $1 $2 $3"
  for ((y = 0; y < $2; y++)); do
    for ((x = 0; x < $1; x++)); do
      v=$((x * 40 + y * 70))
      if [ "$3" = 65535 ]; then v=$((v * 257 + x)); fi
      echo "$v"
    done
  done
}

colour 3 2 >"$tmp/c32.ppm"
alpha 3 2 >"$tmp/a32.pgm"
grey 3 2 255 >"$tmp/g32.pgm"
grey 3 2 65535 >"$tmp/g32_16.pgm"

ppmtoppm <"$tmp/c32.ppm" >rgb3x2.ppm                       # raw P6
pgmtopgm <"$tmp/g32.pgm" >grey3x2.pgm                      # raw P5
pnmtopng -force "$tmp/c32.ppm" >rgb3x2.png                  # truecolour
pnmtopng -force -alpha="$tmp/a32.pgm" "$tmp/c32.ppm" >rgba3x2.png
pnmtopng -force -interlace "$tmp/c32.ppm" >rgb3x2_interlaced.png
pnmtopng -palette="$tmp/c32.ppm" "$tmp/c32.ppm" >palette3x2.png
pnmtopng -force "$tmp/g32.pgm" >grey3x2.png
pnmtopng -force "$tmp/g32_16.pgm" >grey16_3x2.png
printf 'Comment [mip_max_alpha] before\n' >"$tmp/text"
pnmtopng -force -text="$tmp/text" "$tmp/c32.ppm" >text3x2.png
pnmtopng -force -transparent==rgb:0a/14/00 "$tmp/c32.ppm" >trns3x2.png

# A hand-made mip chain: level 0 (4x4) on top, level 1 (2x2, red) under it
# at the left, level 2 (1x1, green) at the top of the column right of level
# 1; the rest of that column (blue) is not part of the chain.
{
  echo "P3 4 6 255"
  for ((y = 0; y < 6; y++)); do
    for ((x = 0; x < 4; x++)); do
      if ((y < 4)); then echo "$((x * 60 + 10)) $((y * 60 + 10)) 200"
      elif ((x < 2)); then echo "255 0 0"
      elif ((y == 4 && x == 2)); then echo "0 255 0"
      else echo "0 0 255"; fi
    done
  done
} >"$tmp/custom.ppm"
printf 'Mip [mip_custom]\n' >"$tmp/custom_text"
pnmtopng -force -text="$tmp/custom_text" "$tmp/custom.ppm" >custom4x6.png
