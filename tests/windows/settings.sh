# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# The settings file under a folder that is not ASCII, naming a data folder
# that is not ASCII: --save-config writes them as UTF-8 and the next run reads
# them back (the show's files are found through the saved --data).
conf="$work/réglages ÿ/tessarine.conf"
mkdir -p "$work/réglages ÿ" "$work/empty"
: >"$conf"  # --config names a file that is there
wplace="$(winepath -w "$place")"
wconf="$(winepath -w "$conf")"
status=0
(cd "$work/empty" && wine "$WEXE" --config "$wconf" --data "$wplace" --device none --save-config \
  >/dev/null 2>"$work/stderr") || status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "--save-config ended with status $status"; }
grep -qxF "data = $wplace" <(tr -d '\r' <"$conf") || { cat "$conf" >&2; fail "the saved settings do not name $wplace"; }
status=0
(cd "$work/empty" && wine "$WEXE" --config "$wconf" --headless --verbose --keys Esc >/dev/null 2>"$work/stderr") \
  || status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "the run with the saved settings ended with status $status"; }
grep -qF "data folder $wplace" <(tr -d '\r' <"$work/stderr") \
  || { cat "$work/stderr" >&2; fail "the run with the saved settings did not use $wplace"; }
say "settings: saved and read back under non-ASCII names"
