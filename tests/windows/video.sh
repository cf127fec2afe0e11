# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# --video: without ffmpeg.exe the refusal of Linux; with one beside the .exe
# (a stand-in that reads its input to the end and writes what it got as the
# file it is told), the video goes through the pipe and into place, under a
# name that is not ASCII; when the stand-in fails, the run ends with the
# Linux status of an output not written whole and nothing is left of the
# video; when it takes nothing, Ctrl+C still ends the run, with nothing left.
status=0
(cd "$work/elsewhere" && wine "$WEXE" --headless --device none --video none.mkv >/dev/null 2>"$work/stderr") || status=$?
# shellcheck disable=SC2015 # fail unless every test holds
[ "$status" -eq 64 ] && grep -q "the ffmpeg program was not found" "$work/stderr" \
  || { cat "$work/stderr" >&2; fail "without ffmpeg.exe, --video ended with status $status"; }
cat >"$work/stand-in.cpp" <<'STANDIN'
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
// Its arguments wide, as ffmpeg takes them, so that a name need not be ASCII.
int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"-version") == 0) {
      std::printf("ffmpeg version 6.1-stand-in Copyright (c) the stand-in\n");
      return 0;
    }
    if (std::wcscmp(argv[i], L"-encoders") == 0) {
      std::printf(" V....D ffv1\n A....D flac\n");
      return 0;
    }
  }
  if (std::getenv("STAND_IN_STALLS") != nullptr) {
    std::fprintf(stderr, "stand-in stalls\n");
    std::fflush(stderr);
    Sleep(INFINITE);
  }
  _setmode(0, _O_BINARY);
  static char buffer[1 << 16];
  long long total = 0;
  const bool fails = std::getenv("STAND_IN_FAILS") != nullptr;
  for (int got; (!fails || total < 100000) && (got = _read(0, buffer, sizeof buffer)) > 0;) total += got;
  if (fails) return 1;
  std::FILE* out = _wfopen(argv[argc - 1], L"wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "%c%c%c%c %lld\n", 0x1A, 0x45, 0xDF, 0xA3, total);
  std::fprintf(stderr, "stand-in read %lld bytes\n", total);
  return std::fclose(out) == 0 ? 0 : 1;
}
STANDIN
x86_64-w64-mingw32-g++-posix -O2 -static -municode -o "$place/ffmpeg.exe" "$work/stand-in.cpp" || fail "cannot build the ffmpeg stand-in"
status=0
(cd "$work/elsewhere" && wine "$WEXE" --headless --device none --from tunnel --to tunnel --video "tunnel ÿ.mkv" \
  >/dev/null 2>"$work/stderr") || status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "--video with the stand-in ended with status $status"; }
# The joiner reads its pieces from files; the encoder of the pictures read the pipe.
piped=$(tr -d '\r' <"$work/stderr" | sed -n 's/^stand-in read \([0-9]*\) bytes$/\1/p' | sort -n | tail -1)
[ -s "$work/elsewhere/tunnel ÿ.mkv" ] || fail "--video with the stand-in left no 'tunnel ÿ.mkv'"
[ "${piped:-0}" -gt 1000000 ] || fail "the stand-in got $piped bytes through the pipe"

# An encoder that fails, the one encoder's or a piece's: status 74, the line
# that says so, and no video or pieces left.
for range in "--to intro" "--from fade --video-jobs 2"; do
  rm -rf "$work/failed"
  mkdir "$work/failed"
  status=0
  # shellcheck disable=SC2086 # the range is two or four words
  (cd "$work/failed" && STAND_IN_FAILS=1 wine "$WEXE" --headless --device none $range --video failed.mkv \
    >/dev/null 2>"$work/stderr") || status=$?
  # shellcheck disable=SC2015 # fail unless every test holds
  [ "$status" -eq 74 ] && grep -q "not written" "$work/stderr" \
    || { cat "$work/stderr" >&2; fail "with a failing ffmpeg.exe ($range) --video ended with status $status"; }
  [ -z "$(ls -A "$work/failed")" ] || fail "a failing ffmpeg.exe ($range) left $(ls -A "$work/failed")"
done

# A stalled encoder: the pipe's write waits, gives up and looks at the stop.
# Ctrl+C once an encoder has said that it stalls.
rm -rf "$work/stalled"
mkdir "$work/stalled"
(cd "$work/stalled" && STAND_IN_STALLS=1 exec wine "$WCONSOLE" --headless --device none \
  --video stalled.mkv >/dev/null 2>"$work/stderr") &
child=$!
stand_in_stalls() { grep -q "^stand-in stalls" < <(tr -d '\r' <"$work/stderr"); }
await_for 300 "stalled encoder" stand_in_stalls
compgen -G "$work/stalled/stalled.mkv.pieces-*" >/dev/null || fail "the stalled run made no pieces folder"
kill -INT "$child"
status=0
# It gives up 3 s after the stop; far more is allowed for Wine on a loaded machine.
deadline=$((SECONDS + 120))
while kill -0 "$child" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
  sleep 0.1
done
if kill -0 "$child" 2>/dev/null; then
  kill -KILL "$child"
  fail "the run with a stalled encoder did not end within 120 s of Ctrl+C"
fi
wait "$child" || status=$?
[ "$status" -eq 130 ] || { cat "$work/stderr" >&2; fail "the run with a stalled encoder ended with status $status, not 130"; }
[ -z "$(ls -A "$work/stalled")" ] || fail "the run with a stalled encoder left $(ls -A "$work/stalled")"
# Wine ends a killed process a moment later; only this prefix's count.
ours() {
  local pid
  for pid in $(pgrep -f 'ffmpeg\.exe'); do
    # Read whole (no pipe into grep -q, whose early end would fail it under pipefail).
    grep -qxF "WINEPREFIX=$WINEPREFIX" < <({ tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null) && echo "$pid"
  done
  return 0
}
none_of_ours() { [ -z "$(ours)" ]; }
await_for 120 "end of the stalled encoders (they were left running)" none_of_ours
say "--video: no ffmpeg.exe is status 64; the one beside the .exe took $piped bytes through the pipe; a failing one is status 74 with nothing left; a stalled one is ended on Ctrl+C"
