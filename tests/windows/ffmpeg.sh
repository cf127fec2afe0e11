# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $NATIVE: scripts/test-windows sets them, then sources this
# Then a real ffmpeg.exe: FFmpeg 4.1 for Windows from npm (@ffmpeg-installer/win32-x64,
# pinned in tests/windows/package.json; scripts/test-windows installs it),
# which has -vsync where newer ones have -fps_mode. The tunnel-to-tumbling
# stretch as an .mkv and an .mp4 at 720 lines, made by the .exe with it and
# by the Linux build with Debian's ffmpeg: the lossless .mkv's pictures and
# sound the same frame for frame, each .mp4 against those pictures (ffmpeg's
# ssim filter, frame by frame) as close as the Linux one. FFMPEG_RANGE
# changes the stretch ("--from tunnel --to tumbling").
# First what is no ffmpeg the program can drive, before the show: another
# program under the name, one that prints no version, one that fails at
# once, an ffmpeg older than 4.1, each the Linux build's line and status 64
# with nothing made; a file that is no program, one line and 64.
cat >"$work/not-ffmpeg.cpp" <<'STANDIN'
#include <cstdio>
#include <cstdlib>
#include <cstring>
int main() {
  const char* is = std::getenv("STAND_IN_IS");
  if (is == nullptr) is = "";
  if (std::strcmp(is, "another") == 0) {
    std::printf("usage: convert [options] input output\n");
    return 1;
  }
  if (std::strcmp(is, "old") == 0) std::printf("ffmpeg version 4.0.2 Copyright (c) 2000-2018 the FFmpeg developers\n");
  return std::strcmp(is, "failing") == 0 ? 3 : 0;
}
STANDIN
[ ! -f "$place/ffmpeg.exe" ] || mv "$place/ffmpeg.exe" "$work/ffmpeg.exe.before-real"
x86_64-w64-mingw32-g++-posix -O2 -static -o "$place/ffmpeg.exe" "$work/not-ffmpeg.cpp" \
  || fail "cannot build the stand-in that is no ffmpeg"
mkdir -p "$work/not-ffmpeg/bin"
cat >"$work/not-ffmpeg/bin/ffmpeg" <<'LINUX'
#!/bin/sh
case $STAND_IN_IS in
  another) echo "usage: convert [options] input output"; exit 1 ;;
  old) echo "ffmpeg version 4.0.2 Copyright (c) 2000-2018 the FFmpeg developers" ;;
  failing) exit 3 ;;
esac
LINUX
chmod +x "$work/not-ffmpeg/bin/ffmpeg"
for is in another silent failing old; do
  rm -rf "$work/not-ffmpeg/out"
  mkdir "$work/not-ffmpeg/out"
  linux_status=0
  (cd "$work/not-ffmpeg/out" && STAND_IN_IS=$is PATH="$work/not-ffmpeg/bin:$PATH" "$NATIVE" --headless \
    --video show.mkv >/dev/null 2>"$work/stderr") || linux_status=$?
  linux_said=$(cat "$work/stderr")
  status=0
  (cd "$work/not-ffmpeg/out" && STAND_IN_IS=$is wine "$WEXE" --headless --video show.mkv >/dev/null \
    2>"$work/stderr") || status=$?
  said=$(tr -d '\r' <"$work/stderr")
  # shellcheck disable=SC2015 # fail unless every test holds
  [ "$linux_status" -eq 64 ] && [ "$status" -eq 64 ] && [ "$said" = "$linux_said" ] \
    && [ "$(wc -l <"$work/stderr")" -eq 1 ] && [ -z "$(ls -A "$work/not-ffmpeg/out")" ] \
    || fail "ffmpeg.exe that is $is: Linux said ($linux_status) '$linux_said', Windows ($status) '$said'"
done
printf 'not a program\r\n' >"$place/ffmpeg.exe"
status=0
(cd "$work/not-ffmpeg/out" && wine "$WEXE" --headless --video show.mkv >/dev/null 2>"$work/stderr") || status=$?
# shellcheck disable=SC2015 # fail unless every test holds
[ "$status" -eq 64 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -q "cannot run ffmpeg" "$work/stderr" \
  || fail "an ffmpeg.exe that is no program: status $status, '$(cat "$work/stderr")'"
say "ffmpeg: one that is another program, prints no version, fails at once or is 4.0: the Linux build's line and 64; no program: '$(tr -d '\r' <"$work/stderr")'"
rm -rf "$work/not-ffmpeg"

real_ffmpeg=tests/windows/node_modules/@ffmpeg-installer/win32-x64/ffmpeg.exe
[ -f "$real_ffmpeg" ] || fail "no $real_ffmpeg: scripts/test-windows installs it with npm ci"
read -r -a ffmpeg_range <<<"${FFMPEG_RANGE:---from tunnel --to tumbling}"
cp "$real_ffmpeg" "$place/ffmpeg.exe"
real="$work/real"
rm -rf "$real"
mkdir -p "$real/linux" "$real/windows"
found=$(wine "$place/ffmpeg.exe" -version 2>/dev/null | head -n 1 | tr -d '\r')

for kind in mkv mp4; do
  status=0
  (cd "$real/linux" && "$NATIVE" --headless --device none "${ffmpeg_range[@]}" --video-size 720 \
    --video "stretch.$kind" >/dev/null 2>"$work/stderr") || status=$?
  [ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "the Linux build's .$kind ended with status $status"; }
  started_kind=$SECONDS
  status=0
  (cd "$real/windows" && wine "$WEXE" --headless --device none "${ffmpeg_range[@]}" --video-size 720 \
    --video "stretch.$kind" >/dev/null 2>"$work/stderr") || status=$?
  [ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "the .$kind with FFmpeg 4.1's ffmpeg.exe ended with status $status"; }
  say "FFmpeg 4.1's .$kind made in $((SECONDS - started_kind)) s (load $(cut -d' ' -f1 /proc/loadavg))"
done

# Each frame's digest (the stream's own pixel format), in order.
digests() { ffmpeg -v error -i "$1" -map "0:$2" -f framemd5 - | grep -v '^#' | awk -F', *' '{ print $2 "," $NF }'; }
for stream in v a; do
  digests "$real/linux/stretch.mkv" "$stream" >"$real/linux.$stream"
  digests "$real/windows/stretch.mkv" "$stream" >"$real/windows.$stream"
  [ -s "$real/linux.$stream" ] || fail "no frames in the Linux build's .mkv"
  cmp -s "$real/linux.$stream" "$real/windows.$stream" \
    || fail "the .mkv's $stream frames differ: $(diff "$real/linux.$stream" "$real/windows.$stream" | grep -c '^>') of $(wc -l <"$real/linux.$stream") (as ffmpeg decodes them)"
done
mkv_frames=$(wc -l <"$real/linux.v")

# SSIM of each .mp4's frames against the lossless pictures: "min mean
# frames". Both are numbered afresh, since the filter pairs frames by time
# and the two files keep their times in other units.
ssim() {
  ffmpeg -v error -i "$1" -i "$real/linux/stretch.mkv" \
    -lavfi "[0:v]settb=AVTB,setpts=N,format=yuv420p[a];[1:v]settb=AVTB,setpts=N,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[b];[a][b]ssim=stats_file=$real/ssim.log:shortest=1" -f null - \
    || return 1
  awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { v = substr($i, 5); s += v; n++; if (n == 1 || v < m) m = v } }
       END { printf "%.4f %.4f %d\n", m, s / n, n }' "$real/ssim.log"
}
read -r linux_min linux_mean _ < <(ssim "$real/linux/stretch.mp4")
read -r windows_min windows_mean windows_frames < <(ssim "$real/windows/stretch.mp4")
frames() { ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
for made in linux windows; do
  [ "$(frames "$real/$made/stretch.mp4")" = "$mkv_frames" ] \
    || fail "the $made .mp4 has $(frames "$real/$made/stretch.mp4") frames, the .mkv $mkv_frames"
done
[ "$windows_frames" -eq "$mkv_frames" ] || fail "SSIM compared $windows_frames frames of $mkv_frames"
# A torn picture is far below (0.44 was seen); two builds of x264 on the same
# pictures are not. (The lossless pictures are RGB, turned to 4:2:0 here by
# another filter than the program's: every figure is a little lower for it.)
awk -v w="$windows_min" -v l="$linux_min" -v wm="$windows_mean" -v lm="$linux_mean" \
  'BEGIN { exit !(w >= l - 0.01 && wm >= lm - 0.005) }' \
  || fail "the .mp4 of FFmpeg 4.1 has frames of SSIM $windows_min (mean $windows_mean) against the pictures, Linux's $linux_min ($linux_mean)"

# What made each .mp4 (its muxer's tag) and how large it is.
made_by() {
  printf '%s, %s bytes' "$(ffprobe -v error -show_entries format_tags=encoder -of csv=p=0 "$1")" "$(stat -c %s "$1")"
}
say "ffmpeg: the .mp4s: Windows' $(made_by "$real/windows/stretch.mp4"), Linux's $(made_by "$real/linux/stretch.mp4")"
rm -f "$place/ffmpeg.exe"
[ ! -f "$work/ffmpeg.exe.before-real" ] || mv "$work/ffmpeg.exe.before-real" "$place/ffmpeg.exe"
rm -rf "$real"
say "ffmpeg: with '$found', the .mkv's $mkv_frames frames and its sound equal the Linux build's; the .mp4's SSIM against them: lowest $windows_min, mean $windows_mean (Linux's with $(ffmpeg -version | head -n 1 | cut -d' ' -f1-3): $linux_min, $linux_mean)"
