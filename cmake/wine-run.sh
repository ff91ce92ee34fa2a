#!/usr/bin/env bash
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
# What Wine starts lives as long as the wineserver, so it gets no descriptor beyond the
# standard ones: ctest passes on some of its own (its log, a pipe), and a Wine process
# keeping one made a test wait until the wineserver ended. Nor the lock's (it would hold
# the lock). 255 is the shell's own, reading this script.
for fd in /proc/self/fd/*; do
  fd=${fd##*/}
  case $fd in 0 | 1 | 2 | 255) ;; *) eval "exec $fd>&-" 2>/dev/null || true ;; esac
done
# A start that goes wrong is said on standard error and the program runs all the same (Wine
# then starts what it needs itself). The server's messages go to a file: a pipe would be
# held by the server.
(
  flock 9
  err=$(mktemp)
  trap 'rm -f "$err"' EXIT
  status=0
  wineserver -p30 </dev/null >/dev/null 2>"$err" 9>&- || status=$?
  case $status in
    2) ;; # a wineserver of this prefix is running already
    0) wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- ||
      echo "wine-run.sh: Wine's first program in $prefix failed" >&2 ;;
    *) echo "wine-run.sh: wineserver exited with $status: $(cat "$err")" >&2 ;;
  esac
) 9>"$prefix.lock"
exec wine "$@"
