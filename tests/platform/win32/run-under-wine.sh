#!/bin/sh
# run-under-wine.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine in the prefix
# PREFIX with an X server of its own (Xvfb on a display it picks itself); the Windows
# backend's window and dialog tests need one. Afterwards the prefix's wineserver and the X
# server are ended, so that no Wine process is left tied to a display that is gone.
here=$(dirname "$0")
prefix=$1
shift
dir=$(mktemp -d)
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
finish() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 200 ]; do
  sleep 0.05
  i=$((i + 1))
done
if [ ! -s "$dir/display" ]; then
  echo "run-under-wine.sh: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
# A wineserver left by an earlier run belongs to another display.
WINEPREFIX="$prefix" wineserver -k 2>/dev/null
"$here/../../../cmake/wine-run.sh" "$prefix" "$@"
