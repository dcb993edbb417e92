#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks that the installed tree
# is whole and runs: the programs from its bin/, the desktop entry, icons and
# manual pages. Then builds the Debian package and checks its fields and that
# it holds the same files. Nothing outside the temporary folder is touched.
#   check-install.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$tmp/root/usr"
sizes="16 22 24 32 48 64 128 256"
expected="bin/orvik-develop bin/orvik-mkraw bin/orvikraw share/applications/orvik-raw.desktop
share/mime/packages/orvik-raw.xml share/man/man1/orvik-develop.1.gz share/man/man1/orvik-mkraw.1.gz
share/man/man1/orvikraw.1.gz"
for s in $sizes; do expected+=" share/icons/hicolor/${s}x${s}/apps/orvik-raw.png"; done
for f in $expected; do [ -f "$usr/$f" ] || fail "not installed: /usr/$f"; done
installed=$(cd "$tmp/root" && find . -type f | sed 's|^\.||' | LC_ALL=C sort)

# The programs, from the installed bin/ alone, with a home of their own.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$tmp/work"
PATH="$usr/bin:$PATH"
orvik-develop --help | grep -q '^usage: orvik-develop' || fail "orvik-develop --help"
[ "$(orvik-develop --version)" = "orvik-develop $version" ] || fail "orvik-develop --version: $(orvik-develop --version)"
[ "$(orvik-mkraw --version)" = "orvik-mkraw $version" ] || fail "orvik-mkraw --version: $(orvik-mkraw --version)"
[ "$(orvikraw --version 2>/dev/null)" = "orvikraw $version" ] || fail "orvikraw --version: $(orvikraw --version 2>&1)"
orvik-mkraw --chart -o "$tmp/work/chart.crw" >/dev/null
orvik-develop -q "$tmp/work/chart.crw" >/dev/null
file -b "$tmp/work/chart.TIF" | grep -q '^TIFF image data' || fail "chart.TIF: $(file -b "$tmp/work/chart.TIF")"

# The desktop entry validates and starts a program that was installed.
desktop="$usr/share/applications/orvik-raw.desktop"
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
! grep -qE 'error:|warning:' <<<"$report" || fail "desktop-file-validate: $report"
exec=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$usr/bin/${exec%% *}" ] || fail "the desktop entry runs \"$exec\", which is not in the installed bin/"
for s in $sizes; do
  png="$usr/share/icons/hicolor/${s}x${s}/apps/orvik-raw.png"
  file -b "$png" | grep -q "^PNG image data, $s x $s," || fail "$png: $(file -b "$png")"
done
for page in "$usr"/share/man/man1/*.1.gz; do
  MANWIDTH=80 man -l "$page" 2>&1 >/dev/null | grep . && fail "man -l $page reports the above"
  MANWIDTH=80 man -l "$page" | grep -q '^NAME' || fail "man -l $page shows no NAME section"
done
echo "check-install: the installed tree (prefix /usr) is whole and runs"

# The package: its fields, and the same files as the installed tree.
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; }
deb=$(ls "$tmp"/pkg/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = orvik-raw ] || fail "$deb: package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version $(dpkg-deb -f "$deb" Version), not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$deb: no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for d in libc6 libstdc++6 libjpeg62-turbo libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -qxF "$d" <<<"$names" || fail "$deb does not depend on $d: $depends"
done
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | LC_ALL=C sort)
[ "$packaged" = "$installed" ] || fail "$deb holds other files than the install: $(diff <(echo "$packaged") <(echo "$installed"))"
echo "check-install: $(basename "$deb") (Depends: $depends)"
