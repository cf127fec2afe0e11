# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# The manifest, read back from the resources of both programs: per-monitor
# DPI awareness (v2, and the older entry for systems before it), the UTF-8
# code page, long paths, Windows 10 and 11 among the supported systems, the
# user's own rights. Then the window on a display of 144 dpi (150 %), in a
# Wine prefix of its own: opened at the size asked for in the display's own
# pixels, which the program sees at 144 dpi. A copy of the program whose DPI
# entries are renamed away, and whose SDL is told to leave it unaware, is
# measured too and reported: Windows would open its window at 1.5 times the
# size and stretch its bitmap; Wine 8 takes every program for per-monitor
# aware, with a manifest or without, and opens it as the aware one.
manifest_of() {
  python3 - "$1" <<'READ'
import struct, sys
exe = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", exe, 0x3C)[0]
assert exe[pe:pe + 4] == b"PE\0\0"
sections, optional = struct.unpack_from("<H12xH", exe, pe + 6)
table = pe + 24 + optional
plus = struct.unpack_from("<H", exe, pe + 24)[0] == 0x20B
rva = struct.unpack_from("<I", exe, pe + 24 + (112 if plus else 96) + 2 * 8)[0]  # the resource directory


def offset(address):
    for i in range(sections):
        size, start, raw_size, raw = struct.unpack_from("<IIII", exe, table + 40 * i + 8)
        if start <= address < start + max(size, raw_size):
            return raw + address - start
    sys.exit("no section holds %#x" % address)


base = offset(rva)


def entry(at, wanted):
    # The entry of the directory at `at` with the id `wanted` (the first, for None).
    named, ids = struct.unpack_from("<HH", exe, base + at + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", exe, base + at + 16 + 8 * i)
        if wanted is None or name == wanted:
            return target & 0x7FFFFFFF
    sys.exit("no manifest in the resources (resource 1 of type 24)")


language = entry(entry(entry(0, 24), 1), None)
address, size = struct.unpack_from("<II", exe, base + language)
sys.stdout.buffer.write(exe[offset(address):offset(address) + size])
READ
}

check_manifest() {
  local program=$1
  manifest_of "$program" >"$work/manifest.xml" || fail "$(basename "$program") has no manifest"
  python3 - "$(basename "$program")" "$work/manifest.xml" <<'CHECK' || fail "$(basename "$program")'s manifest lacks an entry (above)"
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[2]).getroot()
found = {element.tag.split("}")[-1]: element for element in root.iter()}
text = lambda name: (found[name].text or "").strip() if name in found else None
wanted = {
    "dpiAwareness": "PerMonitorV2, PerMonitor",
    "dpiAware": "true/pm",
    "activeCodePage": "UTF-8",
    "longPathAware": "true",
}
faults = [f"{name} is {text(name)!r}, not {value!r}" for name, value in wanted.items() if text(name) != value]
systems = {e.get("Id") for e in root.iter() if e.tag.endswith("}supportedOS")}
if "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" not in systems:
    faults.append("no supportedOS entry of Windows 10 and 11")
level = found.get("requestedExecutionLevel")
if level is None or level.get("level") != "asInvoker":
    faults.append("no requestedExecutionLevel asInvoker")
for fault in faults:
    print(f"{sys.argv[1]}: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
CHECK
}
check_manifest "$EXE"
check_manifest "${EXE%.exe}.com"
say "the manifest of tessarine.exe and tessarine.com: per-monitor v2 DPI, UTF-8, long paths, Windows 10 and 11, asInvoker"

# The window at 144 dpi. The program says its window's size in pixels and
# the display's dpi on --verbose; the X server says the window's size.
dpi="$work/dpi"
mkdir -p "$dpi/run"
WINEPREFIX="$dpi/prefix" wineboot -i >"$dpi/wineboot.log" 2>&1 || { cat "$dpi/wineboot.log" >&2; fail "wineboot -i failed"; }
WINEPREFIX="$dpi/prefix" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  >"$dpi/reg.log" 2>&1 || { cat "$dpi/reg.log" >&2; fail "could not set 144 dpi in the prefix"; }
WINEPREFIX="$dpi/prefix" wineserver -w
cp "$WEXE" "$dpi/run/tessarine.exe"
# The DPI entries renamed (same length, still a valid manifest): the same
# program, unaware of DPI.
python3 - "$WEXE" "$dpi/run/unaware.exe" <<'RENAME'
import sys
exe = open(sys.argv[1], "rb").read()
renamed = exe.replace(b"<dpiAware", b"<xpiAware").replace(b"</dpiAware", b"</xpiAware")
assert renamed.count(b"xpiAware") == 4
open(sys.argv[2], "wb").write(renamed)
RENAME
cp assets/sh.pcx assets/vortan_9.mod "$dpi/run/"
dpi_said() { grep -q '^tessarine: the window is ' < <(tr -d '\r' <"$dpi/stderr"); }
dpi_window() {
  dpi_id=$(xdotool search --all --onlyvisible --pid "$dpi_pid" --name '^tessarine$' 2>/dev/null | sed -n 1p)
  [ -n "$dpi_id" ]
}
# dpi_measure PROGRAM ARGS...: $dpi_seen (the program's line) and $dpi_x (the
# X window's WIDTHxHEIGHT).
dpi_measure() {
  local program=$1 awareness=
  shift
  # SDL's environment stands above the program's own hint.
  [ "$program" = tessarine.exe ] || awareness=unaware
  (cd "$dpi/run" && exec env WINEPREFIX="$dpi/prefix" ${awareness:+SDL_WINDOWS_DPI_AWARENESS=$awareness} \
    wine "$program" --no-config --verbose "$@" >/dev/null 2>"$dpi/stderr") &
  dpi_pid=$!
  await_for 120 "window line of $program --verbose" dpi_said
  await_for 120 "window of $program on the X server" dpi_window
  dpi_seen=$(tr -d '\r' <"$dpi/stderr" | sed -n 's/^tessarine: the window is //p')
  dpi_x=$(xwininfo -id "$dpi_id" | sed -n 's/^ *Width: //p;s/^ *Height: //p' | paste -sd x)
  kill "$dpi_pid" 2>/dev/null || true
  wait "$dpi_pid" 2>/dev/null || true
  WINEPREFIX="$dpi/prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$dpi/prefix" wineserver -w 2>/dev/null || true
}
dpi_measure tessarine.exe --window 960x720
[ "$dpi_seen" = "960x720 pixels, on a display of 144 dpi" ] \
  || fail "at 144 dpi tessarine.exe --window 960x720 says its window is $dpi_seen, not 960x720 pixels at 144 dpi"
[ "$dpi_x" = 960x720 ] || fail "at 144 dpi tessarine.exe --window 960x720 opened an X window of $dpi_x, not 960x720"
aware="$dpi_seen, X window $dpi_x"
dpi_measure tessarine.exe
aware_default="$dpi_seen, X window $dpi_x"
dpi_measure unaware.exe --window 960x720
unaware="$dpi_seen, X window $dpi_x"
dpi_measure unaware.exe
unaware_default="$dpi_seen, X window $dpi_x"
say "at 144 dpi, --window 960x720: $aware (without the DPI entries: $unaware);" \
  "the desktop's size: $aware_default (without: $unaware_default)"
rm -rf "$dpi"
