#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game: the desktop program when a
# display is there, otherwise the simulator playing a short demo.
# scripts/run.sh --server [serve options] starts zavelle-server instead (by default on
# 127.0.0.1:8080 with the SQLite file build/server/zavelle.sqlite).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ "${1:-}" = "--server" ]; then
  shift
  args=("$@")
  [[ " $* " == *" --listen "* ]] || args+=(--listen 127.0.0.1:8080)
  [[ " $* " == *" --database "* ]] || { mkdir -p build/server; args+=(--database sqlite:build/server/zavelle.sqlite); }
  echo "Point the game at it with --set scoreServer=HOST:PORT, webServer=HOST:PORT and redirectServer=HOST:PORT (README: Running the server)."
  exec build/release/apps/zavelle-server/zavelle-server serve "${args[@]}"
fi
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
