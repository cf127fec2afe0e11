# Sourced by scripts/test-windows (see there for what it provides).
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

