#!/bin/sh
# Regenerates the sound effects and the music into OUTDIR:
#   403.wav 404.wav 405.wav 406.wav 407.wav 408.wav 412.wav 402.mid
# Needs Debian's python3 with numpy, and espeak-ng and flite for the voices.
# The bytes are reproducible with the same versions of those (Debian 12).
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../resources/src/audio" && pwd)
out=$1
mkdir -p "$out"
py=${PYTHON:-/usr/bin/python3}
PYTHONPATH="$here:$src" PYTHONHASHSEED=0 "$py" -B "$here/make_effects.py" "$out"
PYTHONHASHSEED=0 "$py" -B "$here/make_music.py" "$src/music.score" "$out/402.mid"
