#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine in the prefix
# PREFIX (the build's own, never the user's ~/.wine). The first call makes the prefix.
#
# A wineserver, and the system processes Wine starts with it, keep the standard streams of
# the program that started them; ctest and the build wait for those pipes to close. So the
# server is started here with no streams, kept for a while after the last program, and the
# system processes are brought up by a silent first program.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$prefix"
# The lock's descriptor is closed for what Wine starts: a process keeping it would hold the
# lock for as long as it runs.
(
  flock 9
  if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  else
    # 2: a wineserver of this prefix is running already.
    [ $? -eq 2 ]
  fi
) 9>"$prefix.lock"
exec wine "$@"
