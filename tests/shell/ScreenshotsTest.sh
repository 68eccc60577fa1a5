#!/bin/sh
# tools/screenshots.py against the built program: both screenshots come out as real PNG pictures.
# usage: ScreenshotsTest.sh SCRIPT PROGRAM
set -u
. "$(dirname "$0")/../package/require.sh"
require python3
require Xvfb xvfb
require xwininfo x11-utils
require import imagemagick
require compare imagemagick

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 "$1" "$2" "$out" || exit 1
failures=0
for name in main-light.png main-dark.png; do
  file="$out/$name"
  if [ ! -f "$file" ]; then
    echo "missing $name"; failures=$((failures + 1)); continue
  fi
  # The eight bytes every PNG file starts with, and more than an empty window would take.
  if [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
    echo "$name is not a PNG file"; failures=$((failures + 1))
  fi
  if [ "$(wc -c <"$file")" -lt 20000 ]; then
    echo "$name is too small to show the window"; failures=$((failures + 1))
  fi
done
exit $failures
