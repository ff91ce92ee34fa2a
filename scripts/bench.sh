#!/usr/bin/env bash
# Builds the release tree and runs the benchmarks one after the other, each printing its
# figures against its reference (bench/README.md says what each compares):
#   scripts/bench.sh            the simulator, the blitter, the sound, the present
#   scripts/bench.sh --desktop  also the desktop program's CPU under Xvfb (some minutes)
# The machine is shared: figures are medians of paired rounds; run it on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
desktop=0
for arg in "$@"; do
  case $arg in
    --desktop) desktop=1 ;;
    *) echo "usage: scripts/bench.sh [--desktop]" >&2; exit 2 ;;
  esac
done
cmake --preset release >/dev/null
cmake --build --preset release -j 8
bin=build/release/bench
date -u '+== %Y-%m-%d %H:%M UTC, '"$(nproc)"' cores'
echo "== simulator"
"$bin/bench_sim"
echo "== blitter"
"$bin/bench_blit"
echo "== sound"
"$bin/bench_audio"
echo "== present"
"$bin/bench_present" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
if [ "$desktop" = 1 ]; then
  echo "== desktop program CPU"
  /usr/bin/python3 bench/desktop_cpu.py --zavelle build/release/apps/zavelle/zavelle
fi
