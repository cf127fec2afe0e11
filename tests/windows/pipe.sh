# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $NATIVE: scripts/test-windows sets them, then sources this
# The pipe to ffmpeg.exe keeps every byte once and in order, however slowly
# and unevenly ffmpeg reads: a stand-in ffmpeg.exe that reads in uneven
# pieces with pauses of 150 to 400 ms (longer than any one wait of the
# program's writer) keeps what each picture encoder received, and the same
# stretch made by the Linux build, whose stand-in keeps its streams as they
# come, must have given the same bytes, stream for stream. Its pictures
# (800x600 RGB, 1.4 MB) are larger than the pipe holds, so that every write
# waits on the reader. PIPE_RUNS (default 1) runs the Windows side that many
# times; PIPE_FROM, PIPE_TO and PIPE_SIZE change the stretch and the height.
pipe_range=(--from "${PIPE_FROM:-fade}" --to "${PIPE_TO:-end}")
pipe_size=${PIPE_SIZE:-600}
pipe_jobs=${PIPE_JOBS:-4}

cat >"$work/slow.cpp" <<'STANDIN'
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>
// ffmpeg's answers to -version and -encoders; a picture encoder (its input
// "pipe:0") keeps what it reads as $STAND_IN_KEEP\NAME, NAME being its
// output's name, reading slowly and unevenly; every run writes its output
// as a Matroska file's first bytes.
int wmain(int argc, wchar_t** argv) {
  bool piped = false;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"-version") == 0) {
      std::printf("ffmpeg version 6.1-stand-in Copyright (c) the stand-in\n");
      std::printf("libavutil      58. 29.100 / 58. 29.100\n");
      return 0;
    }
    if (std::wcscmp(argv[i], L"-encoders") == 0) {
      std::printf(" V....D ffv1\n V....D libx264\n A....D flac\n A....D aac\n");
      return 0;
    }
    piped = piped || std::wcscmp(argv[i], L"pipe:0") == 0;
  }
  _setmode(0, _O_BINARY);
  const std::wstring output = argv[argc - 1];
  const std::wstring name = output.substr(output.find_last_of(L"/\\") + 1);
  std::FILE* kept = nullptr;
  if (piped) {
    const wchar_t* keep = _wgetenv(L"STAND_IN_KEEP");
    if (keep == nullptr || (kept = _wfopen((std::wstring(keep) + L"\\" + name).c_str(), L"wb")) == nullptr) return 1;
  }
  // The same uneven reads each run, for each piece its own.
  uint32_t random = 12345;
  for (wchar_t c : name) random = random * 31 + static_cast<uint32_t>(c);
  const auto next = [&random](uint32_t below) {
    random = random * 1664525u + 1013904223u;
    return (random >> 8) % below;
  };
  std::vector<char> buffer(256 << 10);
  for (int got; (got = _read(0, buffer.data(), 1 + next(static_cast<uint32_t>(buffer.size())))) > 0;) {
    if (kept != nullptr && std::fwrite(buffer.data(), 1, static_cast<size_t>(got), kept) != static_cast<size_t>(got))
      return 1;
    if (piped && next(6) == 0) Sleep(150 + next(251));
  }
  if (kept != nullptr && std::fclose(kept) != 0) return 1;
  std::FILE* out = _wfopen(output.c_str(), L"wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "%c%c%c%c stand-in\n", 0x1A, 0x45, 0xDF, 0xA3);
  return std::fclose(out) == 0 ? 0 : 1;
}
STANDIN
pipe_bin="$work/pipe-bin"
mkdir -p "$pipe_bin"
x86_64-w64-mingw32-g++-posix -O2 -static -municode -o "$pipe_bin/ffmpeg.exe" "$work/slow.cpp" \
  || fail "cannot build the slow ffmpeg stand-in"

# The Linux build's streams, kept as they come.
cat >"$pipe_bin/ffmpeg" <<'LINUX'
#!/bin/sh
piped=
for a in "$@"; do
  case "$a" in
    -version) printf 'ffmpeg version 6.1-stand-in\nlibavutil      58. 29.100 / 58. 29.100\n'; exit 0 ;;
    -encoders) printf ' V....D ffv1\n V....D libx264\n A....D flac\n A....D aac\n'; exit 0 ;;
    pipe:0) piped=1 ;;
  esac
  last=$a
done
if [ -n "$piped" ]; then cat >"$STAND_IN_KEEP/${last##*/}" || exit 1; else cat >/dev/null; fi
printf '\032\105\337\243 stand-in\n' >"$last"
LINUX
chmod +x "$pipe_bin/ffmpeg"
rm -rf "$work/pipe-linux" "$work/pipe-out"
mkdir -p "$work/pipe-linux" "$work/pipe-out"
status=0
(cd "$work/pipe-out" && PATH="$pipe_bin:$PATH" STAND_IN_KEEP="$work/pipe-linux" "$NATIVE" --headless --device none \
  "${pipe_range[@]}" --video-size "$pipe_size" --video-jobs "$pipe_jobs" --video linux.mkv >/dev/null \
  2>"$work/stderr") || status=$?
[ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "the Linux build with the stand-in ended with status $status"; }
pipe_pieces=$(find "$work/pipe-linux" -type f | wc -l)
pipe_bytes=$(cat "$work/pipe-linux"/* | wc -c)
[ "$pipe_pieces" -gt 1 ] || fail "the Linux build's stand-in kept $pipe_pieces streams"

# The stand-in beside the .exe, for this check alone.
[ ! -f "$place/ffmpeg.exe" ] || mv "$place/ffmpeg.exe" "$work/ffmpeg.exe.before-pipe"
cp "$pipe_bin/ffmpeg.exe" "$place/ffmpeg.exe"
pipe_whole=0
pipe_runs=${PIPE_RUNS:-1}
for run in $(seq "$pipe_runs"); do
  rm -rf "$work/pipe-windows" "$work/pipe-out"
  mkdir -p "$work/pipe-windows" "$work/pipe-out"
  status=0
  started_run=$SECONDS
  # Wine hands the variable on as it is: a Windows path of the folder.
  (cd "$work/pipe-out" && STAND_IN_KEEP="$(winepath -w "$work/pipe-windows")" WINEDEBUG=-all wine "$WEXE" \
    --headless --device none "${pipe_range[@]}" --video-size "$pipe_size" --video-jobs "$pipe_jobs" \
    --video windows.mkv >/dev/null 2>"$work/stderr") || status=$?
  [ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "run $run: the slow stand-in's run ended with status $status"; }
  torn=()
  for stream in "$work/pipe-linux"/*; do
    got="$work/pipe-windows/${stream##*/}"
    if ! cmp -s "$stream" "$got"; then
      torn+=("${stream##*/}: $(cmp "$stream" "$got" 2>&1 | head -n 1 | sed 's/.*differ: //')," \
        "$(stat -c %s "$got" 2>/dev/null || echo none) bytes of $(stat -c %s "$stream")")
    fi
  done
  if [ "${#torn[@]}" -ne 0 ]; then
    say "run $run: the streams through the pipe differ from the Linux build's in $((SECONDS - started_run)) s (load $(cut -d' ' -f1 /proc/loadavg)): ${torn[*]}"
  else
    pipe_whole=$((pipe_whole + 1))
    say "run $run: $pipe_pieces streams, $pipe_bytes bytes, whole, in $((SECONDS - started_run)) s (load $(cut -d' ' -f1 /proc/loadavg))"
  fi
done
rm -f "$place/ffmpeg.exe"
[ ! -f "$work/ffmpeg.exe.before-pipe" ] || mv "$work/ffmpeg.exe.before-pipe" "$place/ffmpeg.exe"
rm -rf "$work/pipe-linux" "$work/pipe-windows" "$work/pipe-out" "$pipe_bin"
[ "$pipe_whole" -eq "$pipe_runs" ] || fail "the pipe gave ffmpeg.exe other bytes than the Linux build's in $((pipe_runs - pipe_whole)) of $pipe_runs runs"
say "pipe: a slow, uneven reader got the Linux build's $pipe_pieces streams ($pipe_bytes bytes) byte for byte in $pipe_runs of $pipe_runs runs"
