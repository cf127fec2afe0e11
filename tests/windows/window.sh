# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# The window, driven as a user would: each build started on the X server from
# a working folder of its own, keys typed into its window by xdotool (through
# XTEST, as from a keyboard), F12 and Shift+F12 on the device menu and again
# on a card's settings menu after a digit and two arrows, then Esc, Esc to
# leave. The menus wait for a key, so their pictures are the same whenever
# they are taken: the Windows build's screenshots must be the Linux build's,
# byte for byte. Every wait polls for what it waits for, up to a deadline.
command -v xdotool >/dev/null || fail "xdotool is not installed: scripts/build-windows installs it"
command -v import >/dev/null || fail "ImageMagick's import is not installed: scripts/build-windows installs it"

window_size=960x720
window_deadline=120  # seconds; Wine's first window on a loaded machine is slow
window_pid=
window_id=
window_log=

# Ends the run's program, if it is still there, before failing.
window_fail() {
  if [ -n "$window_pid" ]; then
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    window_pid=
  fi
  [ -s "$window_log" ] && tail -n 5 "$window_log" >&2
  fail "$@"
}

# await WHAT COMMAND...: polls COMMAND until it succeeds; fails after the
# deadline, or at once when the program has ended.
await() {
  local what=$1 until=$((SECONDS + window_deadline))
  shift
  until "$@"; do
    [ -n "$window_pid" ] && ! kill -0 "$window_pid" 2>/dev/null && window_fail "$window_name ended while waiting for $what"
    [ "$SECONDS" -lt "$until" ] || window_fail "$window_name: no $what after ${window_deadline} s"
    sleep 0.1
  done
}

# The program's window, focused and showing its first picture (the device
# menu: the show waits for nothing before it). Found anew each time: SDL may
# make the window again while it opens it (a renderer on OpenGL does). A
# window not yet drawn into holds one colour, or the two of the server's
# background; the scaled text screen holds hundreds.
window_shown() {
  window_id=$(xdotool search --all --onlyvisible --pid "$window_pid" --name '^tessarine$' 2>/dev/null | sed -n 1p)
  [ -n "$window_id" ] || return 1
  xdotool windowfocus "$window_id" 2>/dev/null || return 1
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window_id" ] || return 1
  [ "$(import -window "$window_id" -format %k info:- 2>/dev/null || echo 0)" -gt 2 ]
}
# The window's pixels as the X server has them, once two looks agree (a
# picture being put into the window is not taken half).
window_picture() {
  local before now
  before=$(import -window "$window_id" rgb:- 2>/dev/null | md5sum)
  for _ in $(seq 50); do
    now=$(import -window "$window_id" rgb:- 2>/dev/null | md5sum)
    [ "$now" = "$before" ] && break
    before=$now
  done
  printf '%s' "$now"
}
window_changed() { [ "$(window_picture)" != "$1" ]; }
# A key the show reads; returns once the window shows its effect.
menu_key() {
  local shown
  shown=$(window_picture)
  xdotool key "$1"
  await "change of the picture after $1" window_changed "$shown"
}
# The logs are searched from a process substitution, not a pipe: grep -q
# ends at its match, and under pipefail the writer's broken pipe would fail it.
screenshot_written() { grep -q "^tessarine: screenshot (.*tessarine-$1\.png\$" < <(tr -d '\r' <"$window_log"); }
# F12 and Shift+F12: as seen, and raw; each awaited in the log, which names
# the file once it is written.
screenshots() {
  xdotool key F12
  await "tessarine-$1.png" screenshot_written "$1"
  xdotool key shift+F12
  await "tessarine-$2.png" screenshot_written "$2"
}

# window_session NAME FOLDER PROGRAM...: runs the program in the window from
# FOLDER through the keys; its screenshots stay in FOLDER.
window_session() {
  window_name=$1
  local folder=$2 status=0
  shift 2
  rm -rf "$folder"
  mkdir -p "$folder"
  window_log="$folder.log"
  # The machine's card and a user's settings would change the menus.
  (cd "$folder" && exec env -u BLASTER -u ULTRASND -u DAC "$@" --no-config --window "$window_size" \
    >"$folder.out" 2>"$window_log") &
  window_pid=$!
  await "window with the device menu and the keyboard's focus" window_shown
  screenshots 0001 0002
  # The Sound Blaster's settings, the interrupt chosen and changed.
  menu_key 5
  menu_key Down
  menu_key Right
  screenshots 0003 0004
  # Back to the device menu, and out of it.
  menu_key Escape
  xdotool key Escape
  local until=$((SECONDS + window_deadline))
  while kill -0 "$window_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$until" ] || window_fail "$window_name did not end after Esc in the device menu"
    sleep 0.1
  done
  wait "$window_pid" || status=$?
  window_pid=
  [ "$status" -eq 0 ] || window_fail "$window_name ended with status $status after Esc in the device menu, not 0"
}

# The working folders are named with non-ASCII characters too: F12 writes
# into the folder the program started in, by a wide name on Windows.
windows_folder="$work/window-windows/fenêtre ÿ"
linux_folder="$work/window-linux/fenêtre ÿ"
rm -rf "$work/window-windows" "$work/window-linux"
window_session tessarine.exe "$windows_folder" wine "$WEXE"
# Its Wine processes (and their X clients) gone, within Wine's few seconds
# of keeping the server.
timeout "$window_deadline" wineserver -w || fail "Wine's processes did not end after the window"
window_session "the Linux build" "$linux_folder" "$NATIVE"

# Each file's kind and size, as the log says them.
kinds() { tr -d '\r' <"$1" | sed -n 's/^tessarine: screenshot (\([^)]*\)) .*\(tessarine-[0-9]*\.png\)$/\2 \1/p'; }
[ "$(kinds "$windows_folder.log")" = "$(kinds "$linux_folder.log")" ] \
  || fail "the screenshots' kinds differ: $(kinds "$windows_folder.log" | paste -sd,) against $(kinds "$linux_folder.log" | paste -sd,)"
grep -qx "tessarine-0001.png as seen $window_size" < <(kinds "$linux_folder.log") \
  || fail "F12 did not save the picture as seen at $window_size: $(kinds "$linux_folder.log" | head -n 1)"
# Where tessarine.exe says it wrote them: the folder it started in.
for n in 0001 0002 0003 0004; do
  expected="$(winepath -w "$windows_folder/tessarine-$n.png" 2>/dev/null)"
  grep -qF ") $expected" < <(tr -d '\r' <"$windows_folder.log") || fail "tessarine.exe did not say it wrote $expected"
done
diff -rq "$windows_folder" "$linux_folder" >&2 || fail "the screenshots differ from the Linux build's"
# The last text screen left on stdout, as on Linux but for the console's CR LF.
tr -d '\r' <"$windows_folder.out" | cmp -s - "$linux_folder.out" \
  || fail "tessarine.exe left another last screen on stdout than the Linux build"
say "window: 5, Down, Right, Esc, Esc typed (status 0); F12 and Shift+F12 on two menus ($(kinds "$linux_folder.log" | cut -d' ' -f2- | sort -u | paste -sd, | sed 's/,/, /')), byte for byte as on Linux"
