#!/bin/sh
# with-display.sh PROGRAM [ARGS...]: runs PROGRAM with an X server of its own (Xvfb on a
# display it picks itself), stopped afterwards. The Windows backend's window and dialog
# tests need one under Wine.
dir=$(mktemp -d)
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 200 ]; do
  sleep 0.05
  i=$((i + 1))
done
if [ ! -s "$dir/display" ]; then
  echo "with-display.sh: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
"$@"
