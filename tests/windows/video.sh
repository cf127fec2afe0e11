# Sourced by scripts/test-windows (see there for what it provides).
# --video: without ffmpeg.exe the refusal of Linux; with one beside the .exe
# (a stand-in that reads its input to the end and writes what it got as the
# file it is told), the video goes through the pipe and into place.
status=0
(cd "$work/elsewhere" && wine "$WEXE" --headless --device none --video none.mkv >/dev/null 2>"$work/stderr") || status=$?
[ "$status" -eq 64 ] && grep -q "the ffmpeg program was not found" "$work/stderr" \
  || { cat "$work/stderr" >&2; fail "without ffmpeg.exe, --video ended with status $status"; }
cat >"$work/stand-in.cpp" <<'STANDIN'
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstring>
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-encoders") == 0) {
      std::printf(" V....D ffv1\n A....D flac\n");
      return 0;
    }
  _setmode(0, _O_BINARY);
  static char buffer[1 << 16];
  long long total = 0;
  for (int got; (got = _read(0, buffer, sizeof buffer)) > 0;) total += got;
  std::FILE* out = std::fopen(argv[argc - 1], "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "%c%c%c%c %lld\n", 0x1A, 0x45, 0xDF, 0xA3, total);
  std::fprintf(stderr, "stand-in read %lld bytes\n", total);
  return std::fclose(out) == 0 ? 0 : 1;
}
STANDIN
x86_64-w64-mingw32-g++-posix -O2 -static -o "$place/ffmpeg.exe" "$work/stand-in.cpp" || fail "cannot build the ffmpeg stand-in"
status=0
(cd "$work/elsewhere" && wine "$WEXE" --headless --device none --from tunnel --to tunnel --video tunnel.mkv \
  >/dev/null 2>"$work/stderr") || status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "--video with the stand-in ended with status $status"; }
# The joiner reads its pieces from files; the encoder of the pictures read the pipe.
piped=$(tr -d '\r' <"$work/stderr" | sed -n 's/^stand-in read \([0-9]*\) bytes$/\1/p' | sort -n | tail -1)
[ -s "$work/elsewhere/tunnel.mkv" ] || fail "--video with the stand-in left no tunnel.mkv"
[ "${piped:-0}" -gt 1000000 ] || fail "the stand-in got $piped bytes through the pipe"
say "--video: no ffmpeg.exe is status 64; the one beside the .exe took $piped bytes through the pipe"
