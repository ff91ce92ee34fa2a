#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game: the desktop program when a
# display is there, otherwise zavelle-server serving the browser program at
# http://127.0.0.1:8080/play/.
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
# No display here: the browser program, served by zavelle-server at /play/, to open from a
# browser on this machine (or through a tunnel to its port 8080).
if [ -x build/release/apps/zavelle-server/zavelle-server ]; then
  cmake --preset emscripten >/dev/null
  NODE_PATH=/usr/share/nodejs cmake --build --preset emscripten -j "$(nproc)"
  mkdir -p build/server
  printf '{"playBundle": "%s", "publicUrl": "http://127.0.0.1:8080"}\n' \
    "$PWD/build/emscripten/apps/zavelle-web/bundle" > build/server/play.json
  # This build's module is an official build here: its registrations are verified.
  build/release/apps/zavelle-server/zavelle-server build accept \
    build/emscripten/apps/zavelle-web/bundle/zavelle-core.*.wasm \
    --database sqlite:build/server/zavelle.sqlite >/dev/null
  echo "No display: serving the game for a browser. Open http://127.0.0.1:8080/play/"
  exec build/release/apps/zavelle-server/zavelle-server serve --listen 127.0.0.1:8080 \
    --database sqlite:build/server/zavelle.sqlite --config build/server/play.json
fi
echo "Nothing to start yet: the programs have not been built." >&2
exit 1
