#!/bin/sh
# Regenerates the pictures from resources/src/pictures into a temporary directory and
# compares them byte for byte with the committed files. Skips (77) without the
# pipeline's tools: rsvg-convert, libimagequant, Debian's python3 with PIL.
# usage: check_pictures.sh ZAVELLE_ASSETS
set -u
assets=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v rsvg-convert >/dev/null 2>&1 || { echo "rsvg-convert missing: skipped"; exit 77; }
pkg-config --exists imagequant 2>/dev/null || { echo "libimagequant missing: skipped"; exit 77; }
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "python3-pil missing: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 "$root/tools/pictures/build.py" --out "$tmp/out" --work "$tmp/work" \
  --assets "$assets" --no-previews >/dev/null || { echo "the pipeline failed"; exit 1; }
status=0
for f in 246.rle 249.rle 388.rle 392.rle 397.rle 398.rle 399.rle 401.rle 410.rle \
         389.bmp 390.bmp 391.bmp 341.ico 341.png; do
  cmp -s "$tmp/out/$f" "$root/resources/$f" || { echo "resources/$f differs from its sources"; status=1; }
done
(cd "$tmp/out" && find icons -type f | sort) > "$tmp/icons.list"
while read -r f; do
  cmp -s "$tmp/out/$f" "$root/resources/$f" || { echo "resources/$f differs from its sources"; status=1; }
done < "$tmp/icons.list"
[ $status -eq 0 ] && echo "pictures reproduce the committed files"
exit $status
