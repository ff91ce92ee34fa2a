#!/bin/sh
# Listening aids: renders the music with FluidSynth (once, and the loop seam as
# the game plays it) and draws spectrograms of everything into OUTDIR.
#   render.sh RESOURCE_DIR OUTDIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
res=$1
out=$2
sf2=${SOUNDFONT:-/usr/share/sounds/sf2/default-GM.sf2}
py=${PYTHON:-/usr/bin/python3}
mkdir -p "$out"
fluidsynth -ni -q -F "$out/music.wav" -r 44100 "$sf2" "$res/402.mid" >/dev/null
PYTHONPATH="$here" "$py" -B "$here/double_loop.py" "$res/402.mid" "$out/loop.mid"
fluidsynth -ni -q -F "$out/loop.wav" -r 44100 "$sf2" "$out/loop.mid" >/dev/null
len=$(soxi -D "$out/music.wav")
sox "$out/music.wav" -n remix 1 spectrogram -x 1600 -y 300 -o "$out/music.png"
# 8 seconds either side of the loop point
sox "$out/loop.wav" "$out/seam.wav" trim "$(awk -v l="$len" "BEGIN {print l - 10}")" 16
sox "$out/seam.wav" -n remix 1 spectrogram -x 1200 -y 300 -o "$out/seam.png"
for f in "$res"/40[3-8].wav "$res"/412.wav; do
  sox "$f" -n spectrogram -x 600 -y 257 -o "$out/$(basename "$f" .wav).png"
  printf '%s ' "$(basename "$f")"; sox "$f" -n stat 2>&1 | awk '/Length|Maximum amp|RMS +amp/ {printf "%s ", $0} END {print ""}'
done
sox "$out/music.wav" -n stat 2>&1 | grep -E 'Length|Maximum amp|RMS +amp'
