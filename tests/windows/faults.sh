# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# What the user gets wrong, a table of cases each run in a folder of its own
# made the same way for both programs, with relative names so that the
# messages match word for word:
#   same NAME SETUP ARGS...     the Linux build's faults: the .exe under Wine
#                               ends with the Linux build's status and stderr
#   windows NAME STATUS MESSAGE SETUP ARGS...
#                               Windows' own: that status and stderr line
# SETUP is words that make the case's folder: d:NAME a folder, f:NAME a file
# "mine", s:NAME a settings file with a mistake on line 2, p:NAME a picture
# cut short. A refused run leaves the folder as it was made, nothing half.
# The video cases need an ffmpeg that lists its encoders: the video check's
# stand-in beside the .exe, and a script of the same answer for Linux.
[ -f "$place/ffmpeg.exe" ] || . tests/windows/video.sh
faults="$work/faults"
mkdir -p "$faults/bin" "$faults/config"
cat >"$faults/bin/ffmpeg" <<'ANSWERS'
#!/bin/sh
[ "$1" != -version ] || exec echo "ffmpeg version 6.1-stand-in"
echo " V....D ffv1"
echo " A....D flac"
ANSWERS
chmod +x "$faults/bin/ffmpeg"

make_case() {
  local folder=$1 word
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  for word in "$@"; do
    mkdir -p "$(dirname "$folder/${word#*:}")"
    case $word in
      d:*) mkdir -p "$folder/${word#d:}" ;;
      f:*) echo mine >"$folder/${word#f:}" ;;
      s:*) printf 'scale = integer\nwobble = 3\n' >"$folder/${word#s:}" ;;
      p:*) head -c 168 /dev/zero >"$folder/${word#p:}" ;;
      *) fail "faults: no such setup word: $word" ;;
    esac
  done
}

# Runs `native` or `wine` with ARGS in FOLDER: $status, $said (stderr in LF),
# and $changed empty when the folder holds what it held before.
run_in() {
  local program=$1 folder=$2 before
  shift 2
  before=$(cd "$folder" && find . -printf '%p %s\n' | sort)
  status=0
  if [ "$program" = native ]; then
    (cd "$folder" && env -u BLASTER -u ULTRASND -u DAC XDG_CONFIG_HOME="$faults/config" PATH="$faults/bin:$PATH" \
      "$NATIVE" "$@" >/dev/null 2>"$faults/stderr") || status=$?
  else
    (cd "$folder" && env -u BLASTER -u ULTRASND -u DAC wine "$WEXE" "$@" >/dev/null 2>"$faults/stderr") || status=$?
  fi
  said=$(tr -d '\r' <"$faults/stderr")
  changed=
  [ "$before" = "$(cd "$folder" && find . -printf '%p %s\n' | sort)" ] || changed=yes
}

cases=0
same() {
  local name=$1 setup=$2 linux_status linux_said linux_changed
  shift 2
  # shellcheck disable=SC2086 # the setup is its words, one each
  make_case "$faults/native/$name" $setup
  run_in native "$faults/native/$name" "$@"
  linux_status=$status linux_said=$said linux_changed=$changed
  # shellcheck disable=SC2086 # the setup is its words, one each
  make_case "$faults/wine/$name" $setup
  run_in wine "$faults/wine/$name" "$@"
  # shellcheck disable=SC2015 # fail unless every test holds
  [ "$status" = "$linux_status" ] && [ "$said" = "$linux_said" ] && [ "$changed" = "$linux_changed" ] \
    || fail "faults: $name: Linux said ($linux_status) '$linux_said'${linux_changed:+ and changed its folder}," \
      "Windows ($status) '$said'${changed:+ and changed its folder}"
  cases=$((cases + 1))
}

windows() {
  local name=$1 want_status=$2 want=$3 setup=$4
  shift 4
  # shellcheck disable=SC2086 # the setup is its words, one each
  make_case "$faults/wine/$name" $setup
  run_in wine "$faults/wine/$name" "$@"
  # shellcheck disable=SC2015 # fail unless every test holds
  [ "$status" = "$want_status" ] && [ "$said" = "$want" ] && [ -z "$changed" ] \
    || fail "faults: $name: ($status) '$said'${changed:+ and its folder changed}, not ($want_status) '$want'"
  cases=$((cases + 1))
}

started_faults=$SECONDS
# The command line.
same unknown-option "" --fs
same bad-scale "" --scale=bilinear
same bad-size "" --size 52
same bad-device "" --headless --device=sb16
same video-in-a-window "" --video x.mkv --fullscreen
same bad-part "" --headless --from=nope
same mistyped-part "" --headless --from=tunel
same video-extension "" --headless --video show.avi
same video-height "" --headless --video show.mkv --video-size 721
# The data.
same data-missing "" --headless --data none
same data-a-file "f:file" --headless --data file
same data-without-the-show "d:empty" --headless --device none --data empty
same picture-cut-short "p:data/sh.pcx" --headless --device none --data data
# The settings file.
same settings-missing "" --headless --config none.conf
same settings-a-folder "d:folder.conf" --headless --config folder.conf
same settings-mistake "s:bad.conf" --headless --config bad.conf
# The outputs.
same video-exists "f:kept.mkv" --headless --video kept.mkv
same video-not-a-video "f:kept.mkv" --headless --video kept.mkv --overwrite
same video-a-folder "d:folder.mkv" --headless --video folder.mkv --overwrite
same video-folder-missing "" --headless --video none/show.mkv
same capture-a-file "f:capture" --headless --capture capture
same capture-in-a-file "f:file" --headless --capture file/capture
same capture-holds-another-file "f:capture/notes.txt" --headless --capture capture
same capture-pictures-without-list "f:capture/000001.png" --headless --capture capture

# Windows' names: devices (in any part, with an extension, in any case) and
# the characters it does not allow.
reserved() { echo "\"$1\" is reserved on Windows for the device $2"; }
forbidden() { echo "\"$1\" holds \"$2\", which Windows does not allow in a name"; }
windows capture-nul 64 "tessarine: cannot create the capture folder NUL: $(reserved NUL NUL)" "" \
  --headless --capture NUL
windows capture-con-inside 64 "tessarine: cannot create the capture folder out/con/capture: $(reserved con CON)" "" \
  --headless --capture out/con/capture
windows capture-aux-mp4 64 "tessarine: cannot create the capture folder aux.mp4: $(reserved aux.mp4 AUX)" "" \
  --headless --capture aux.mp4
windows capture-lpt1-dot 64 "tessarine: cannot create the capture folder Lpt1.: $(reserved Lpt1. LPT1)" "" \
  --headless --capture Lpt1.
windows video-aux 64 "tessarine: cannot write the video aux.mkv: $(reserved aux.mkv AUX)" "" \
  --headless --video aux.mkv
windows video-com9-inside 64 "tessarine: cannot write the video COM9/show.mkv: $(reserved COM9 COM9)" "" \
  --headless --video COM9/show.mkv
windows settings-prn 64 "tessarine: settings file prn.conf: $(reserved prn.conf PRN)" "" \
  --headless --config prn.conf
windows save-settings-nul 64 "tessarine: settings file x/nul/t.conf: $(reserved nul NUL)" "" \
  --save-config --config x/nul/t.conf
n=0
for c in '<' '>' ':' '"' '|' '?' '*'; do
  n=$((n + 1))
  windows "video-with-character-$n" 64 "tessarine: cannot write the video show${c}1.mkv: $(forbidden "show${c}1.mkv" "$c")" "" \
    --headless --video "show${c}1.mkv"
done
windows capture-with-pipe 64 "tessarine: cannot create the capture folder x|y/c: $(forbidden 'x|y' '|')" "" \
  --headless --capture 'x|y/c'
tab=$'\t'
windows capture-with-tab 64 "tessarine: cannot create the capture folder a${tab}b: \"a${tab}b\" holds a control character, which Windows does not allow in a name" \
  "" --headless --capture "a${tab}b"

# A folder the user may not write: as on Linux (tests/test_faults.cpp's
# read-only capture folder), the file that cannot be made and why. Root
# writes everywhere, so there the folders are made immutable instead.
make_read_only() { if [ "$(id -u)" = 0 ]; then chattr +i "$@"; else chmod a-w "$@"; fi; }
make_writable() { if [ "$(id -u)" = 0 ]; then chattr -i "$@"; else chmod u+w "$@"; fi; }
make_case "$faults/wine/read-only" d:capture d:videos
# shellcheck disable=SC2015 # in the block too: fail unless every test holds
if make_read_only "$faults/wine/read-only/capture" "$faults/wine/read-only/videos" 2>/dev/null \
  || { make_writable "$faults/wine/read-only/capture" "$faults/wine/read-only/videos" 2>/dev/null; false; }; then
  run_in wine "$faults/wine/read-only" --headless --capture capture
  capture_status=$status capture_said=$said capture_changed=$changed
  run_in wine "$faults/wine/read-only" --headless --capture capture/inner
  inner_status=$status inner_said=$said inner_changed=$changed
  run_in wine "$faults/wine/read-only" --headless --video videos/show.mkv
  make_writable "$faults/wine/read-only/capture" "$faults/wine/read-only/videos"
  [ "$capture_status" = 64 ] && [ "$capture_said" = "tessarine: cannot write capture/frames.csv: Permission denied" ] \
    && [ -z "$capture_changed" ] || fail "faults: read-only capture folder: ($capture_status) '$capture_said'"
  [ "$inner_status" = 64 ] \
    && [ "$inner_said" = "tessarine: cannot create the capture folder capture/inner: Permission denied" ] \
    && [ -z "$inner_changed" ] || fail "faults: capture in a read-only folder: ($inner_status) '$inner_said'"
  [ "$status" = 64 ] && [ "$said" = "tessarine: cannot write the video videos/show.mkv: Permission denied" ] \
    && [ -z "$changed" ] || fail "faults: video in a read-only folder: ($status) '$said'"
  cases=$((cases + 3))
else
  say "faults: no read-only folder can be made here (chattr needs a file system that has it): not checked"
fi

# Past 260 characters: the capture (as Linux's, byte for byte) and the video
# (through the stand-in, put in place, its pieces' folder gone).
deep=$(printf 'folder-%02d-of-a-path-longer-than-windows-260/' $(seq 10))
make_case "$faults/wine/deep" "d:$deep"
make_case "$faults/native/deep" "d:$deep"
run_in wine "$faults/wine/deep" --headless --device none --from end --capture "${deep}capture"
[ "$status" = 0 ] || fail "faults: the capture into a deep folder ended with ($status) '$said'"
run_in native "$faults/native/deep" --headless --device none --from end --capture "${deep}capture"
diff -r "$faults/wine/deep/${deep}capture" "$faults/native/deep/${deep}capture" >&2 \
  || fail "faults: the capture into a deep folder differs from Linux's"
run_in wine "$faults/wine/deep" --headless --device none --from end --to end --video "${deep}end.mkv"
# shellcheck disable=SC2015 # fail unless every test holds
[ "$status" = 0 ] && [ -s "$faults/wine/deep/${deep}end.mkv" ] \
  || fail "faults: the video into a deep folder ended with ($status) '$said'"
[ "$(find "$faults/wine/deep" -name '*.pieces-*' | wc -l)" = 0 ] || fail "faults: the deep video left its pieces"
cases=$((cases + 2))
deepest="Z:$faults/wine/deep/${deep}end.mkv"
say "faults: $cases cases, the deep ones ${#deepest} characters long ($((SECONDS - started_faults)) s)"
