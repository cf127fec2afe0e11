# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# Every sound device the Linux build lists (DEVICES="a b" for fewer).
if [ -n "${DEVICES:-}" ]; then
  read -r -a devices <<<"$DEVICES"
else
  mapfile -t devices < <("$NATIVE" --list-devices | awk '{print $1}')
fi
[ "${#devices[@]}" -gt 0 ] || fail "the Linux build lists no sound device"
for device in "${devices[@]}"; do
  started=$SECONDS
  rm -rf "$work/elsewhere/windows" "$work/linux"
  status=0
  (cd "$work/elsewhere" && env -u BLASTER -u ULTRASND -u DAC wine "$WEXE" --headless --device "$device" --verbose \
    --capture windows >/dev/null 2>"$work/stderr") || status=$?
  [ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "the capture with $device ended with status $status"; }
  grep -qF "data folder $(winepath -w "$place" 2>/dev/null)" <(tr -d '\r' <"$work/stderr") \
    || { cat "$work/stderr" >&2; fail "the data folder beside the .exe was not the one used"; }
  env -u BLASTER -u ULTRASND -u DAC "$NATIVE" --headless --device "$device" --data assets \
    --capture "$work/linux" >/dev/null 2>&1 || fail "the Linux build's capture with $device failed"
  diff -rq "$work/elsewhere/windows" "$work/linux" >&2 || fail "the captures with $device differ"
  say "capture with $device: $(find "$work/linux" -type f | wc -l) files, byte for byte as on Linux ($((SECONDS - started)) s)"
done

