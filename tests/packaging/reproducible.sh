#!/usr/bin/env bash
# The desktop package is reproducible: scripts/release.sh --desktop on a copy of these
# sources in another folder (a fresh build) gives the bytes of dist/zavelle_*_amd64.deb.
#   tests/packaging/reproducible.sh
# The copy has the checkout's files as they are now (committed or not), so a tree with
# changes is compared with itself; the commit and its time are given to the copy as the
# checkout has them.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
first=$(ls dist/zavelle_*_amd64.deb)
copy=$(mktemp -d /tmp/zavelle-reproducible.XXXXXX)
trap 'rm -rf "$copy"' EXIT
git ls-files -z -co --exclude-standard | tar --null -T - -c | tar -x -C "$copy"
commit=$(git rev-parse --short=12 HEAD)
epoch=$(git log -1 --format=%ct)
echo "reproducible: building the desktop package again in $copy"
(cd "$copy" && ZAVELLE_COMMIT=$commit SOURCE_DATE_EPOCH=$epoch \
   scripts/release.sh --desktop >"$copy/release.log" 2>&1) ||
  { tail -30 "$copy/release.log" >&2; echo "reproducible: the second build failed" >&2; exit 1; }
second=$copy/dist/$(basename "$first")
if cmp -s "$first" "$second"; then
  echo "reproducible: $(basename "$first") is byte-identical ($(sha256sum <"$first" | cut -c1-16))"
  exit 0
fi
echo "reproducible: $(basename "$first") differs between $root and $copy:" >&2
if command -v diffoscope >/dev/null; then
  diffoscope --text - "$first" "$second" | head -60 >&2 || true
else
  mkdir -p "$copy/a" "$copy/b"
  dpkg-deb -R "$first" "$copy/a"
  dpkg-deb -R "$second" "$copy/b"
  diff -r "$copy/a" "$copy/b" >&2 || true
fi
exit 1
