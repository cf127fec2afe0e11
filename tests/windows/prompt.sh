# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# The command prompt and Explorer. tessarine.exe is a program of the window
# subsystem (a double-click opens no console), which a prompt does not wait
# for; tessarine.com, its twin of the console subsystem, is what `tessarine`
# runs at a prompt: it waits, its messages come before the next prompt, its
# status is %ERRORLEVEL%, and Ctrl+C at its console stops the show. Started
# with no console (as from Explorer), a line that ends the run is shown in a
# message box too, which the checks have written to a file instead.
subsystem() { python3 -c 'import struct, sys
exe = open(sys.argv[1], "rb").read()
print(struct.unpack_from("<H", exe, struct.unpack_from("<I", exe, 0x3C)[0] + 4 + 20 + 68)[0])' "$1"; }
[ "$(subsystem "$WEXE")" = 2 ] || fail "tessarine.exe is not a program of the window subsystem"
[ "$(subsystem "$WPROMPT")" = 3 ] || fail "tessarine.com is not a program of the console subsystem"

prompt="$work/prompt"
mkdir -p "$prompt"
# What the Linux build says on stderr, and its status, for ARGS.
linux_says() {
  linux_status=0
  (cd "$work/elsewhere" && env -u BLASTER -u ULTRASND -u DAC "$NATIVE" "$@" >/dev/null 2>"$prompt/linux") \
    || linux_status=$?
  linux_said=$(cat "$prompt/linux")
}

# An interactive cmd in the program's folder, each line typed once the
# prompt is back (cmd reads its input line by line only as it asks for it).
rm -f "$prompt/in"
mkfifo "$prompt/in"
(cd "$place" && exec env -u BLASTER -u ULTRASND -u DAC wine cmd <"$prompt/in" >"$prompt/out" 2>&1) &
prompt_pid=$!
exec {prompt_fd}>"$prompt/in"
prompts=0
prompted() { [ "$(tail -c 1 "$prompt/out")" = ">" ] && [ "$(tr -cd '>' <"$prompt/out" | wc -c)" -gt "$prompts" ]; }
type_line() {
  await_for 120 "prompt of cmd before '$1'" prompted
  prompts=$(tr -cd '>' <"$prompt/out" | wc -c)
  printf '%s\r\n' "$1" >&"$prompt_fd"
}
type_line "tessarine --fs"
type_line "echo status %ERRORLEVEL%"
type_line "tessarine --data none"
type_line "echo status %ERRORLEVEL%"
type_line "tessarine --version"
type_line "echo status %ERRORLEVEL%"
type_line "exit"
exec {prompt_fd}>&-
cmd_ended() { ! kill -0 "$prompt_pid" 2>/dev/null; }
await_for 120 "end of cmd after exit" cmd_ended
wait "$prompt_pid" || fail "cmd ended with status $?"
# What each command printed before the next prompt: the text between prompts.
python3 - "$prompt/out" "$prompt/answers" <<'SPLIT'
import re, sys
out = open(sys.argv[1], "rb").read().decode("utf-8", "replace").replace("\r", "")
prompt = re.search(r"\n([^\n]*>)", out).group(1)
answers = [part.strip("\n") for part in out.split(prompt)[1:-1]]
open(sys.argv[2], "w").write("\0".join(answers))
SPLIT
mapfile -d '' -t answers <"$prompt/answers"
[ "${#answers[@]}" -eq 6 ] || fail "cmd gave ${#answers[@]} answers to 6 lines: $(tr -d '\r' <"$prompt/out")"
linux_says --fs
[ "${answers[0]}" = "$linux_said" ] || fail "'tessarine --fs' at a prompt said '${answers[0]}' before the next prompt, not '$linux_said'"
[ "${answers[1]}" = "status $linux_status" ] || fail "'tessarine --fs' at a prompt: %ERRORLEVEL% ${answers[1]}, not $linux_status"
linux_says --data none
[ "${answers[2]}" = "$linux_said" ] || fail "'tessarine --data none' at a prompt said '${answers[2]}', not '$linux_said'"
[ "${answers[3]}" = "status $linux_status" ] || fail "'tessarine --data none' at a prompt: ${answers[3]}, not $linux_status"
[ "${answers[4]%%$'\n'*}" = "tessarine $version" ] || fail "'tessarine --version' at a prompt said '${answers[4]}'"
[ "${answers[5]}" = "status 0" ] || fail "'tessarine --version' at a prompt: ${answers[5]}, not 0"
say "at cmd's prompt, 'tessarine' runs tessarine.com: --fs and --data none said before the next prompt," \
  "%ERRORLEVEL% 64; --version printed, 0"

# The twin passes its command line on as given: what tessarine.exe makes of
# these arguments (a blank, a quote, a backslash before a quote, a name that
# is not ASCII, an empty one) is the same through it.
twin_cases=0
for value in 'with blank ÿ.conf' 'a "quoted" name.conf' "ends in\\" 'back\"slash.conf' ''; do
  for program in "$WEXE" "$WPROMPT"; do
    status=0
    (cd "$work/elsewhere" && wine "$program" --headless --config "$value" >/dev/null 2>"$prompt/stderr") \
      || status=$?
    said=$(tr -d '\r' <"$prompt/stderr")
    if [ "$program" = "$WEXE" ]; then
      alone="($status) $said"
    else
      [ "($status) $said" = "$alone" ] \
        || fail "--config '$value' through tessarine.com: ($status) '$said', tessarine.exe alone: $alone"
    fi
  done
  twin_cases=$((twin_cases + 1))
done
say "tessarine.com passes $twin_cases awkward arguments on as tessarine.exe reads them alone"

# The twin alone, without the program beside it: one line and 70.
mkdir -p "$prompt/alone"
cp "$WPROMPT" "$prompt/alone/"
status=0
(cd "$prompt/alone" && wine "$prompt/alone/tessarine.com" --version >/dev/null 2>"$prompt/stderr") || status=$?
said=$(tr -d '\r' <"$prompt/stderr")
# shellcheck disable=SC2015 # fail unless every test holds
[ "$status" -eq 70 ] && [[ $said == "tessarine: cannot start "*'\tessarine.exe: '* ]] \
  || fail "tessarine.com without tessarine.exe: ($status) '$said', not 70 and the line that names it"
say "tessarine.com without tessarine.exe: 70, '$said'"

# A video through the twin: tessarine.exe's job for ffmpeg.exe (the video
# check's stand-in) inside the twin's job for tessarine.exe, the same bytes
# as without the twin.
[ -f "$place/ffmpeg.exe" ] || . tests/windows/video.sh
rm -f "$work/elsewhere/twin.mkv" "$work/elsewhere/alone.mkv"
for how in twin alone; do
  program=$WPROMPT
  [ "$how" = twin ] || program=$WEXE
  status=0
  (cd "$work/elsewhere" && wine "$program" --headless --device none --to cube --video "$how.mkv" \
    >/dev/null 2>"$prompt/stderr") || status=$?
  # shellcheck disable=SC2015 # fail unless every test holds
  [ "$status" -eq 0 ] && [ -s "$work/elsewhere/$how.mkv" ] \
    || { cat "$prompt/stderr" >&2; fail "--video through $(basename "$program") ended with status $status"; }
done
cmp -s "$work/elsewhere/twin.mkv" "$work/elsewhere/alone.mkv" \
  || fail "the video through tessarine.com differs from tessarine.exe's own"
rm -f "$work/elsewhere/twin.mkv" "$work/elsewhere/alone.mkv"
say "--video through tessarine.com: status 0, the bytes of tessarine.exe's own"

# Ctrl+C typed at the twin's console (a terminal of its own, whose ^C Wine's
# console hands to both programs): the show stops and finishes its files.
rm -rf "$prompt/stopped" "$prompt/keys"
mkfifo "$prompt/keys"
(cd "$prompt" && exec script -qfec "wine '$WPROMPT' --headless --device none --capture stopped" /dev/null \
  <"$prompt/keys" >"$prompt/terminal" 2>&1) &
terminal_pid=$!
exec {keys_fd}>"$prompt/keys"
stopped_rows() { [ -f "$prompt/stopped/frames.csv" ] && [ "$(wc -l <"$prompt/stopped/frames.csv")" -gt 200 ]; }
await_for 300 "200 rows of the capture through tessarine.com" stopped_rows
printf '\003' >&"$keys_fd"
terminal_ended() { ! kill -0 "$terminal_pid" 2>/dev/null; }
await_for 120 "end of tessarine.com after Ctrl+C" terminal_ended
exec {keys_fd}>&-
status=0
wait "$terminal_pid" || status=$?
[ "$status" -eq 130 ] || fail "tessarine.com stopped by Ctrl+C ended with status $status, not 130"
rows=$(wc -l <"$prompt/stopped/frames.csv")
[ "$rows" -lt 5000 ] || fail "tessarine.com's show ran to its end ($rows rows) after Ctrl+C"
size=$(stat -c %s "$prompt/stopped/audio.wav")
said=$(od -An -tu4 -j40 -N4 "$prompt/stopped/audio.wav" | tr -d ' ')
[ "$said" -eq $((size - 44)) ] || fail "the stopped run's audio.wav says $said bytes of sound, holds $((size - 44))"
say "Ctrl+C at tessarine.com's console: status 130, the capture finished ($rows rows)"

# No console, as from Explorer or a shortcut: `start` gives the program no
# standard handles (and /d its working folder). Each case in a folder of
# its own; the box's text is what the Linux build writes to stderr before
# the show (its lines of "tessarine: ", without that), the status is its
# status.
box="$prompt/box.txt"
wbox="$(winepath -w "$box" 2>/dev/null)"
boxed() {
  local name=$1 setup=$2 folder="$prompt/boxed/$1" status=0
  shift 2
  rm -rf "$folder" "$box"
  mkdir -p "$folder"
  case $setup in
    settings) printf 'scale = integer\nwobble = 3\n' >"$folder/bad.conf" ;;
    empty) mkdir -p "$folder/empty" ;;
  esac
  (cd "$folder" && env -u BLASTER -u ULTRASND -u DAC TESSARINE_MESSAGE_BOX_FILE="$wbox" \
    wine start /wait /d "$(winepath -w "$folder" 2>/dev/null)" /unix "$WEXE" "$@" >"$prompt/start.out" 2>&1) \
    || status=$?
  linux_status=0
  (cd "$folder" && env -u BLASTER -u ULTRASND -u DAC "$NATIVE" "$@" >/dev/null 2>"$prompt/linux") \
    || linux_status=$?
  local want shown
  want=$(sed -n 's/^tessarine: //p' "$prompt/linux")
  shown=$(cat "$box" 2>/dev/null || echo "(no box)")
  [ "$status" = "$linux_status" ] || fail "$name without a console ended with status $status, not $linux_status"
  [ "$shown" = "$want" ] || fail "$name without a console showed '$shown' in its box, not '$want'"
}
boxed option "" --fs
boxed settings settings --config bad.conf
boxed data-missing "" --data none
boxed data-without-the-show empty --headless --device none --data empty
# With a console (the twin's standard handles), the line goes there alone.
rm -f "$box"
status=0
(cd "$work/elsewhere" && TESSARINE_MESSAGE_BOX_FILE="$wbox" wine "$WPROMPT" --fs >/dev/null 2>"$prompt/stderr") \
  || status=$?
linux_says --fs
# shellcheck disable=SC2015 # fail unless every test holds
[ "$status" = 64 ] && [ "$(tr -d '\r' <"$prompt/stderr")" = "$linux_said" ] \
  || fail "tessarine.com --fs: ($status) '$(cat "$prompt/stderr")', not (64) '$linux_said'"
[ ! -e "$box" ] || fail "tessarine.com --fs, on a console, showed a box too: $(cat "$box")"
say "without a console: a bad option, a settings file's mistake, a missing data folder and the show's" \
  "files missing shown in a box, the Linux build's statuses; with one, no box"

# The zip carries the twin, and its README says which to type.
zip_file="$(dirname "$EXE")/tessarine-$version-windows-x86_64.zip"
[ -f "$zip_file" ] || fail "no $zip_file: scripts/build-windows makes it"
python3 - "$zip_file" "tessarine-$version-windows-x86_64" "$WPROMPT" <<'ZIP' || fail "the zip lacks the twin (above)"
import sys, zipfile
release, folder, built = zipfile.ZipFile(sys.argv[1]), sys.argv[2], sys.argv[3]
names = set(release.namelist())
faults = [f"no {m}" for m in ("tessarine.exe", "tessarine.com", "README.txt") if f"{folder}/{m}" not in names]
if not faults:
    if b"tessarine.com" not in release.read(f"{folder}/README.txt"):
        faults.append("README.txt does not name tessarine.com")
    if release.read(f"{folder}/tessarine.com") != open(built, "rb").read():
        faults.append("its tessarine.com is not the one built")
for fault in faults:
    print(f"the zip: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
ZIP
say "the zip holds tessarine.com beside tessarine.exe, and its README names it"
rm -rf "$prompt"
