#!/usr/bin/env bash
# Writes a release to dist/: the Debian packages zavelle, zavelle-tools and zavelle-server,
# the Windows installer, the web bundle's .zip (when it is built) and SHA256SUMS.
#   scripts/release.sh             everything
#   scripts/release.sh --desktop   only the desktop package (the reproducibility check)
# The release and windows presets' builds are reused when they are up to date. The files are
# reproducible: the same commit gives the same bytes in any folder (SOURCE_DATE_EPOCH is the
# commit's time; see CMakeLists.txt for the compiler's part).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
desktop_only=0
case "${1:-}" in
  "") ;;
  --desktop) desktop_only=1 ;;
  *) echo "usage: scripts/release.sh [--desktop]" >&2; exit 2 ;;
esac

version=$(sed -n 's/^project(zavelle VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release.sh: no version in CMakeLists.txt's project()" >&2; exit 1; }
# ZAVELLE_COMMIT names the commit of sources without their checkout (as the build's option).
commit=${ZAVELLE_COMMIT:-$(git rev-parse --short=12 HEAD 2>/dev/null || true)}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "release.sh: not a checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022
maintainer="Zavelle developers <zavelle@ovuno.com>"
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

for tool in dpkg-deb dpkg-shlibdeps help2man gzip strip; do
  command -v "$tool" >/dev/null || { echo "release.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

echo "== release $version${commit:+ (commit $commit)}, built as of $(date -d "@$SOURCE_DATE_EPOCH" -R)"
programs=(zavelle)
[ "$desktop_only" = 1 ] || programs+=(zavelle-sim zavelle-assets zavelle-server)
cmake --preset release ${ZAVELLE_COMMIT:+-DZAVELLE_COMMIT=$ZAVELLE_COMMIT} >/dev/null
cmake --build --preset release -j "$jobs" --target "${programs[@]}"
build=$root/build/release
if [ "$desktop_only" = 0 ]; then
  cmake --preset windows ${ZAVELLE_COMMIT:+-DZAVELLE_COMMIT=$ZAVELLE_COMMIT} >/dev/null
  # The installer's stripped program carries a time in its header, the build's unless
  # SOURCE_DATE_EPOCH is set: both are made again here (the program is not recompiled).
  rm -f build/windows/apps/zavelle/shipped/zavelle.exe build/windows/zavelle-setup.exe
  cmake --build --preset windows -j "$jobs" --target zavelle-installer
fi

dist=$root/dist
stage=$build/packages
rm -rf "$stage"
[ "$desktop_only" = 1 ] || rm -rf "$dist"
mkdir -p "$dist" "$stage"

# The Debian changelog of this release: the version, the commit and its date.
changelog() {
  {
    echo "zavelle ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version${commit:+, built from commit $commit}."
    echo
    echo " -- $maintainer  $(date -d "@$SOURCE_DATE_EPOCH" -R)"
  } | gzip -9n
}

# man page NAME.SECTION of program PROGRAM (help2man, from its --help and --version).
manpage() {
  local program=$1 section=$2 what=$3 into=$4
  mkdir -p "$into/usr/share/man/man$section"
  help2man --no-info --section="$section" --name="$what" --version-string="$version" \
    --include="$root/packaging/man/$program.h2m" "$into/usr/bin/$program" |
    gzip -9n >"$into/usr/share/man/man$section/$program.$section.gz"
}

# Strips the programs as Debian's tools do (the debugging information stays in the build).
strip_programs() {
  local f
  for f in "$1"/usr/bin/* "$1"/usr/games/*; do
    [ -f "$f" ] || continue
    strip --remove-section=.comment --remove-section=.note "$f"
  done
}

# Builds dist/NAME_VERSION_amd64.deb from the staged tree $stage/NAME: control file from
# packaging/debian/NAME.control with the libraries' packages (dpkg-shlibdeps) and the size,
# md5sums, fixed modes and times; dpkg-deb sorts the entries, gives them to root and clamps
# their times to SOURCE_DATE_EPOCH.
package() {
  local name=$1 tree=$stage/$1
  mkdir -p "$tree/usr/share/doc/$name" "$tree/DEBIAN"
  install -m 0644 packaging/debian/copyright "$tree/usr/share/doc/$name/copyright"
  changelog >"$tree/usr/share/doc/$name/changelog.gz"

  local shlibs work=$stage/shlibdeps-$name f programs=()
  for f in "$tree"/usr/bin/* "$tree"/usr/games/*; do
    if [ -f "$f" ]; then programs+=("-e$f"); fi
  done
  mkdir -p "$work/debian"
  printf 'Source: zavelle\n\nPackage: %s\nArchitecture: amd64\n' "$name" >"$work/debian/control"
  shlibs=$(cd "$work" && dpkg-shlibdeps -O "${programs[@]}" 2>"$work/log") ||
    { cat "$work/log" >&2; exit 1; }
  shlibs=${shlibs#shlibs:Depends=}

  find "$tree" -type d -exec chmod 0755 {} +
  find "$tree" -type f -exec chmod 0644 {} +
  chmod 0755 "$tree"/usr/bin/* "$tree"/usr/games/* "$tree"/DEBIAN/post* "$tree"/DEBIAN/pre* 2>/dev/null || true
  local size
  size=$(find "$tree" -path "$tree/DEBIAN" -prune -o -type f -printf '%s\n' |
         awk '{ s += int(($1 + 1023) / 1024) } END { print s + 0 }')
  sed -e "s|@VERSION@|$version|" -e "s|@MAINTAINER@|$maintainer|" \
      -e "s|@INSTALLED_SIZE@|$size|" -e "s|@SHLIBS@|$shlibs|" \
      "packaging/debian/$name.control" >"$tree/DEBIAN/control"
  (cd "$tree" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
     xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
  chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
  find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  local out=$dist/${name}_${version}_amd64.deb
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$out" >/dev/null
  echo "$out"
}

# zavelle: the desktop program, its menu entry, metainfo and icons (cmake --install), the
# how-to-play texts. A game's program is in /usr/games (Debian policy), on every user's PATH.
tree=$stage/zavelle
cmake --install "$build" --prefix "$tree/usr" --component Unspecified >/dev/null
strip_programs "$tree"
manpage zavelle 6 "arcade game of a busy bar evening" "$tree"
mkdir -p "$tree/usr/games"
mv "$tree/usr/bin/zavelle" "$tree/usr/games/zavelle"
rmdir "$tree/usr/bin"
mkdir -p "$tree/usr/share/doc/zavelle"
/usr/bin/python3 packaging/how-to-play.py "$tree/usr/share/doc/zavelle"
package zavelle

if [ "$desktop_only" = 0 ]; then
  tree=$stage/zavelle-tools
  cmake --install "$build" --prefix "$tree/usr" --component tools >/dev/null
  strip_programs "$tree"
  manpage zavelle-sim 1 "the Zavelle game on a headless backend, for tests and bug reports" "$tree"
  manpage zavelle-assets 1 "the Zavelle asset pipeline's tool" "$tree"
  package zavelle-tools

  tree=$stage/zavelle-server
  cmake --install "$build" --prefix "$tree/usr" --component server >/dev/null
  strip_programs "$tree"
  manpage zavelle-server 1 "score server, web server and redirect server of Zavelle" "$tree"
  install -D -m 0644 packaging/zavelle-server.service "$tree/lib/systemd/system/zavelle-server.service"
  install -D -m 0644 packaging/server.json "$tree/etc/zavelle/server.json"
  install -D -m 0644 packaging/zavelle-server.default "$tree/etc/default/zavelle-server"
  install -D -m 0644 packaging/zavelle-server.logrotate "$tree/etc/logrotate.d/zavelle-server"
  mkdir -p "$tree/DEBIAN"
  for script in postinst prerm postrm; do
    install -m 0755 "packaging/debian/zavelle-server.$script" "$tree/DEBIAN/$script"
  done
  printf '%s\n' /etc/default/zavelle-server /etc/logrotate.d/zavelle-server \
    /etc/zavelle/server.json >"$tree/DEBIAN/conffiles"
  package zavelle-server

  # The Windows installer, as the windows preset made it.
  cp "$root/build/windows/zavelle-setup.exe" "$dist/zavelle-setup-$version.exe"
  echo "$dist/zavelle-setup-$version.exe"

  # The browser edition's static files, when they are built (ZAVELLE_WEB_BUNDLE: its folder).
  web=${ZAVELLE_WEB_BUNDLE:-$root/build/emscripten/apps/zavelle-web/bundle}
  if [ -f "$web/index.html" ]; then
    command -v zip >/dev/null || { echo "release.sh: zip is missing" >&2; exit 1; }
    zipped=$dist/zavelle-web-$version.zip
    rm -f "$zipped"
    copy=$stage/zavelle-web-$version
    cp -r "$web" "$copy"
    find "$copy" -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
    find "$copy" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$stage" && find "zavelle-web-$version" -print | sort | zip -q -X -@ "$zipped")
    echo "$zipped"
  else
    echo "release.sh: no web bundle at $web (index.html): the browser edition is not built; no .zip"
  fi
fi

(cd "$dist" && rm -f SHA256SUMS && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' |
   sort | xargs sha256sum >SHA256SUMS)
echo "$dist/SHA256SUMS"
