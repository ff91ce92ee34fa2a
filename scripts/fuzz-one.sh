#!/usr/bin/env bash
# Runs one fuzz target for a bounded time with its corpus and seeds; the output goes to
# build/fuzz/logs/NAME.log and its closing lines to standard output.
set -uo pipefail
target=$1
seconds=$2
name=$(basename "$target")
corpus=build/fuzz/corpus/$name
log=build/fuzz/logs/$name.log
mkdir -p "$corpus" build/fuzz/logs
seeds=fuzz/seeds/${name#fuzz_}
[ -d "$seeds" ] || seeds=
"$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" $seeds >"$log" 2>&1
status=$?
{ echo "-- $name (exit $status)"; tail -n 12 "$log"; } | sed "s/^/[$name] /"
exit $status
