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

# Windows' own words: the saved file's lines end in CR LF, as Notepad writes
# them; a file saved by Notepad as "UTF-8 with BOM" is read; --help names the
# places Windows looks in, not the XDG ones.
lines="$(wc -l <"$conf")"
crlf="$(grep -c $'\r$' "$conf" || true)"
if [ "$lines" -le 2 ] || [ "$crlf" -ne "$lines" ]; then
  od -c "$conf" | head -5 >&2
  fail "$crlf of the saved file's $lines lines end in CR LF"
fi
bom="$work/réglages ÿ/bom.conf"
printf '\357\273\277# saved by Notepad\r\nheap = 524288\r\nscale = integer\r\n' >"$bom"
status=0
(cd "$work/empty" && wine "$WEXE" --config "$(winepath -w "$bom")" --data "$wplace" --headless --keys Esc \
  >/dev/null 2>"$work/stderr") || status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "a settings file with a byte order mark ended with status $status"; }
status=0
help="$(cd "$work" && wine "$EXE" --help 2>"$work/stderr")" || status=$?
help="${help//$'\r'/}"
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "tessarine.exe --help ended with status $status"; }
grep -qF '%APPDATA%\tessarine\tessarine.conf' <<<"$help" || fail "--help does not name %APPDATA%\\tessarine\\tessarine.conf"
grep -qF 'the folder of tessarine.exe itself' <<<"$help" || fail "--help does not name the .exe's folder"
if grep -qE '[~]/\.config|XDG_|/usr/local/share|\.\./share' <<<"$help"; then
  fail "--help names Linux's places on Windows"
fi
say "settings: saved in CR LF lines, read with a byte order mark; --help names Windows' places"
