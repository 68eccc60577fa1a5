#!/bin/sh
# The application icon comes as a PNG at every size desktops ask for, each exactly that many pixels wide
# and high (the width and height in its IHDR header), beside the SVG.
# usage: IconSizesTest.sh DATA-FOLDER
set -u
data=$1
name=io.github.ombrelirc.OmbrelIRC
failures=0
[ -f "$data/$name.svg" ] || { echo "missing $name.svg"; failures=$((failures + 1)); }
# A big-endian 32-bit number at OFFSET of FILE.
number_at() {
  od -An -j "$2" -N 4 -tu1 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'
}
for size in 16 24 32 48 64 128 256 512; do
  file="$data/icons/hicolor/${size}x${size}/apps/$name.png"
  if [ ! -f "$file" ]; then
    echo "missing ${size}x${size}"; failures=$((failures + 1)); continue
  fi
  signature=$(head -c 16 "$file" | od -An -tx1 | tr -d ' \n')
  if [ "$signature" != "89504e470d0a1a0a0000000d49484452" ]; then
    echo "${size}x${size} is not a PNG file"; failures=$((failures + 1)); continue
  fi
  width=$(number_at "$file" 16)
  height=$(number_at "$file" 20)
  if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
    echo "${size}x${size} is ${width}x${height}"; failures=$((failures + 1))
  fi
done
exit $failures
