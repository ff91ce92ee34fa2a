#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the WebAssembly build's simulator
# and browser program (tested in the release suite), the test suite (release build),
# the Windows build's suite under Wine with the cross-platform comparison, the release's
# packages (scripts/release.sh on those two builds: lintian, installed, used and purged on
# this machine, the desktop package reproducible), the same suite under AddressSanitizer +
# UndefinedBehaviorSanitizer, and each fuzz target for a bounded time (FUZZ_SECONDS,
# default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# 60 s a target, or 30 s on a machine of fewer than 4 cores (the targets run a core each).
if [ "$jobs" -ge 4 ]; then fuzz_seconds=${FUZZ_SECONDS:-60}; else fuzz_seconds=${FUZZ_SECONDS:-30}; fi

echo "== WebAssembly build: the simulator for node and the browser program"
# Its simulator and its page are tested with the release suite (label web): the simulator
# against the Linux one, the page in headless Chromium driven by playwright-core.
cmake --preset emscripten >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build --preset emscripten -j "$jobs"
# npm comes with node where node is not Debian's (and conflicts with Debian's npm there).
if ! command -v npm >/dev/null; then
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 npm
fi
mkdir -p build/web-tests
cp tests/web/package.json tests/web/package-lock.json build/web-tests/
(cd build/web-tests && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)

echo "== release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs" -LE desktop
# The desktop cases drive a real window under Xvfb; one that fails is run once more, so a
# stall of the X server or the accessibility bus is told apart from a fault (a fault fails twice).
# A label with no tests is an error: a missing tool must not skip a whole suite unseen.
ctest --preset release -L desktop --repeat until-pass:2 --no-tests=error

echo "== Windows build and tests under Wine"
# The build's Wine prefix keeps a wineserver for a while after the last program: end it.
trap 'WINEPREFIX="$PWD/build/windows/wine-prefix" wineserver -k 2>/dev/null || true' EXIT
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# Now and then Wine ends a test program before it starts, in a few milliseconds and without a
# word; a failed case is run once more, so that is told apart from a fault (a fault fails twice).
ctest --preset windows -j "$jobs" -LE windows-desktop --repeat until-pass:2
# The desktop program under Wine and Xvfb, driven like a user; like the Linux desktop cases,
# a failure is run once more to tell a stall of the X server or Wine from a fault.
ctest --preset windows -L windows-desktop --repeat until-pass:2 --no-tests=error

echo "== release packages: lintian, installed and purged, reproducible"
# Reuses the two builds above. Installing the packages changes this machine: they are purged
# again whatever happens (packages_check.py does it too, this is for an interrupted run).
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
purge_packages() {
  "${sudo_cmd[@]}" dpkg --purge zavelle zavelle-tools zavelle-server >/dev/null 2>&1 || true
}
trap 'purge_packages; WINEPREFIX="$PWD/build/windows/wine-prefix" wineserver -k 2>/dev/null || true' EXIT
bash scripts/release.sh
"${sudo_cmd[@]}" /usr/bin/python3 tests/packaging/packages_check.py dist
# The desktop package built again in another folder: the same bytes.
bash tests/packaging/reproducible.sh
trap 'WINEPREFIX="$PWD/build/windows/wine-prefix" wineserver -k 2>/dev/null || true' EXIT

echo "== sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs" -LE desktop
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -L desktop --repeat until-pass:2 --no-tests=error

echo "== fuzzing, ${fuzz_seconds} s a target"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# The targets run side by side, one a core; any finding fails the run.
find build/fuzz/fuzz -maxdepth 1 -name 'fuzz_*' -type f -executable | sort |
  xargs -r -P "$jobs" -I{} bash scripts/fuzz-one.sh {} "$fuzz_seconds"
echo "== all tests passed"
