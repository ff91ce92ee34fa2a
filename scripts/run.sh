#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game: the desktop program when a
# display is there, otherwise the simulator playing a short demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -x build/release/apps/zavelle/zavelle ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/release/apps/zavelle/zavelle "$@"
fi
if [ -x build/release/apps/zavelle-sim/zavelle-sim ]; then
  echo "No display: running the simulator (frames in build/demo/)."
  mkdir -p build/demo
  exec build/release/apps/zavelle-sim/zavelle-sim --frames 500 --png build/demo --every 25 "$@"
fi
echo "Nothing to start yet: the programs have not been built." >&2
exit 1
