# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# A console program's stdout is in text mode: its lines end in CR LF.
status=0
out="$(cd "$work" && wine "$EXE" --version 2>"$work/stderr")" || status=$?
out="${out//$'\r'/}"
if [ "$status" -ne 0 ]; then
  cat "$work/stderr" >&2
  fail "tessarine.exe --version ended with status $status"
fi
first="${out%%$'\n'*}"
[ "$first" = "tessarine $version" ] || fail "tessarine.exe --version printed '$first', not 'tessarine $version'"
say "tessarine.exe --version: $first"


# The icon Explorer shows: every size of the .ico drawn beside the build is in
# the program's resources, PNG for PNG.
ico="$(dirname "$EXE")/generated/tessarine.ico"
[ -f "$ico" ] || fail "no $ico beside the build"
python3 - "$ico" "$EXE" <<'ICON' || fail "the program's resources do not hold its icon"
import struct, sys
ico, exe = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
count = struct.unpack_from("<H", ico, 4)[0]
assert count == 4, count
for i in range(count):
    size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
    assert ico[offset:offset + size] in exe, i
ICON
say "tessarine.exe holds its icon ($(stat -c %s "$ico") bytes, 4 sizes)"

# Who made it, as Explorer's properties show: the version resource's
# CompanyName and LegalCopyright, those of CMakeLists.txt.
vendor="$(sed -n -E 's/^set\(TESSARINE_VENDOR "(.*)"\)$/\1/p' CMakeLists.txt)"
copyright="$(sed -n -E 's/^set\(TESSARINE_COPYRIGHT "(.*)"\)$/\1/p' CMakeLists.txt)"
if [ -z "$vendor" ] || [ -z "$copyright" ]; then
  fail "no TESSARINE_VENDOR or TESSARINE_COPYRIGHT in CMakeLists.txt"
fi
python3 - "$EXE" "CompanyName=$vendor" "LegalCopyright=$copyright" <<'STRINGS' || fail "the version resource lacks its maker"
import sys
exe = open(sys.argv[1], "rb").read()
for pair in sys.argv[2:]:
    key, value = pair.split("=", 1)
    # A String of the StringFileInfo block: its key, zeros to a 32-bit
    # boundary, its value, each in UTF-16 ending in a zero.
    start = exe.find(key.encode("utf-16-le") + b"\0\0")
    got = None
    if start >= 0:
        begin = start + 2 * len(key) + 2
        while exe[begin:begin + 2] == b"\0\0":
            begin += 2
        end = begin
        while exe[end:end + 2] != b"\0\0":
            end += 2
        got = exe[begin:end].decode("utf-16-le")
    if got != value:
        sys.exit(f"{key}: {got!r}, not {value!r}")
STRINGS
say "tessarine.exe names its maker: $vendor, $copyright"
