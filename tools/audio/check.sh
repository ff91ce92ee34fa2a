#!/bin/sh
# Regenerates the audio into a scratch folder and compares it byte for byte with
# the committed files. Exit 77 (skipped) when a tool the generators need is missing.
#   check.sh RESOURCE_DIR SCRATCH_DIR
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 RESOURCE_DIR SCRATCH_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
py=${PYTHON:-/usr/bin/python3}
if ! "$py" -c "import numpy" 2>/dev/null; then
  echo "SKIP: $py with numpy is needed to regenerate the audio (apt-get install python3-numpy)"
  exit 77
fi
for tool in espeak-ng flite; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIP: $tool is needed to regenerate the voices (apt-get install $tool)"
    exit 77
  fi
done
rm -rf "$2"
"$here/build.sh" "$2" || exit 1
status=0
for f in 402.mid 403.wav 404.wav 405.wav 406.wav 407.wav 408.wav 412.wav; do
  if ! cmp -s "$1/$f" "$2/$f"; then
    echo "DIFFERS: $f regenerated from the sources is not the committed file"
    status=1
  fi
done
[ $status -eq 0 ] && echo "all audio reproduced from the sources"
exit $status
