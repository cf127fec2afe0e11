#!/usr/bin/env bash
# Installs the build into a folder of its own and checks what lands there:
# every file in its place, the desktop entry, the AppStream description, the
# manual page and the icon valid, and the installed program finding its data
# from an unrelated folder.
#   check_install.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/tessarine-install-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/root" >/dev/null
cd "$work/root"
for f in bin/tessarine share/tessarine/sh.pcx share/tessarine/vortan_9.mod share/man/man6/tessarine.6.gz \
         share/applications/org.example.Tessarine.desktop \
         share/icons/hicolor/scalable/apps/org.example.Tessarine.svg \
         share/icons/hicolor/16x16/apps/org.example.Tessarine.png \
         share/icons/hicolor/32x32/apps/org.example.Tessarine.png \
         share/icons/hicolor/48x48/apps/org.example.Tessarine.png \
         share/metainfo/org.example.Tessarine.metainfo.xml; do
  [ -f "$f" ] || fail "$f is not installed"
done
[ -x bin/tessarine ] || fail "bin/tessarine is not executable"

desktop-file-validate share/applications/org.example.Tessarine.desktop
appstreamcli validate --no-net share/metainfo/org.example.Tessarine.metainfo.xml
grep -qx 'Exec=tessarine' share/applications/org.example.Tessarine.desktop || fail "the desktop entry does not start tessarine"
# The window's class, which the program sets, names the entry.
grep -qx 'StartupWMClass=org.example.Tessarine' share/applications/org.example.Tessarine.desktop \
  || fail "the desktop entry does not name the window's class"
grep -q "<release version=\"$version\"" share/metainfo/org.example.Tessarine.metainfo.xml || fail "metainfo is not of $version"
# The manual page formats without a warning, and carries the version.
warnings="$(zcat share/man/man6/tessarine.6.gz | groff -man -ww -z 2>&1)"
[ -z "$warnings" ] || fail "the manual page: $warnings"
zgrep -q "tessarine $version" share/man/man6/tessarine.6.gz || fail "the manual page is not of $version"
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg" or r.get("viewBox") != "0 0 256 256")' \
  share/icons/hicolor/scalable/apps/org.example.Tessarine.svg || fail "the icon is not a square SVG"
# Each small icon is a PNG of its folder's size.
for size in 16 32 48; do
  python3 -c 'import sys, struct; d = open(sys.argv[1], "rb").read(24); n = int(sys.argv[2]); sys.exit(d[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", d[16:24]) != (n, n))' \
    "share/icons/hicolor/${size}x${size}/apps/org.example.Tessarine.png" "$size" || fail "the ${size}x${size} icon is not a PNG of that size"
done

# The installed program, started elsewhere with no XDG folder holding its
# data, finds them beside itself; so does the whole tree moved elsewhere.
mkdir "$work/elsewhere" "$work/home" "$work/nothing"
cd "$work/elsewhere"
# Read whole: its first line is compared, its status its own.
shown="$("$work/root/bin/tessarine" --version)" || fail "--version ended with status $?"
[ "${shown%%$'\n'*}" = "tessarine $version" ] || fail "--version is not $version: $shown"
for prefix in "$work/root" "$work/moved/tree"; do
  if [ "$prefix" != "$work/root" ]; then mkdir -p "$(dirname "$prefix")" && mv "$work/root" "$prefix"; fi
  status=0
  env -u BLASTER -u ULTRASND -u DAC HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home" \
    XDG_DATA_DIRS="$work/nothing" "$prefix/bin/tessarine" --headless --verbose --keys Esc </dev/null >"$work/out" 2>"$work/err" \
    || status=$?
  [ "$status" -eq 0 ] || fail "the installed program ended with $status: $(cat "$work/err")"
  grep -qx "tessarine: data folder $prefix/share/tessarine" "$work/err" || fail "data folder: $(cat "$work/err")"
  grep -q "left" "$work/out" || fail "the device menu was not reached: $(cat "$work/out")"
done
echo "check_install: every file in place and valid; the installed program found its data"
