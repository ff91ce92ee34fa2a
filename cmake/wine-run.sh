#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine in the prefix
# PREFIX (the build's own, never the user's ~/.wine). The first call makes the prefix. A
# wineserver started here with no standard streams stays a while after the last program,
# so that no program's wineserver holds the caller's pipes open (ctest and the build wait
# for those to close).
set -e
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$prefix"
# The lock's descriptor is closed for what Wine starts here: a wineserver keeping it would
# hold the lock for as long as it runs.
(
  flock 9
  # 2: a wineserver of this prefix is running already.
  wineserver -p60 </dev/null >/dev/null 2>&1 9>&- || [ $? -eq 2 ]
  if [ ! -f "$prefix/.made" ]; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    touch "$prefix/.made"
  fi
) 9>"$prefix.lock"
exec wine "$@"
