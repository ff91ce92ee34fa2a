#!/bin/sh
# Regenerates every built file in resources/ from its sources under resources/src/:
# the pictures, palettes and icon (tools/pictures) and the sounds and music
# (tools/audio). Deterministic: the same sources give byte-identical files.
# Needs rsvg-convert, libimagequant, Debian's python3 with PIL and numpy, espeak-ng.
# Previews of every screen go to $BUILD/previews (default build-pictures/previews).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-pictures}
# The container packer is the project's own zavelle-assets.
cmake -S "$root" -B "$build/tool" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/tool" --target zavelle-assets -j8 >/dev/null
/usr/bin/python3 "$root/tools/pictures/build.py" --out "$root/resources" --work "$build" \
  --assets "$build/tool/apps/zavelle-assets/zavelle-assets" "$@"
if [ -x "$root/tools/audio/build.sh" ]; then
  "$root/tools/audio/build.sh" "$root/resources"
fi
# The installer's picture, from the title screen as the simulator draws it with the new files.
cmake --build "$build/tool" --target zavelle-sim -j8 >/dev/null
rm -rf "$build/title" && mkdir -p "$build/title"
"$build/tool/apps/zavelle-sim/zavelle-sim" --seed 7 --frames 30 --png "$build/title" --every 29 \
  >/dev/null
/usr/bin/python3 "$root/tools/pictures/installer_picture.py" "$build/title/frame-000029.png" \
  "$root/resources/installer-finish.bmp"
