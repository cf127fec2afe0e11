# Sourced by scripts/test-windows (see there for what it provides).
# Ctrl+C: the show stops at its next wait and finishes its files. Wine hands
# the terminal's SIGINT to the console's handler only in a program of the
# console subsystem, so the check runs a copy marked as one (the PE header's
# Subsystem field, 2 for a window, 3 for a console); the code is the same.
python3 - "$WEXE" "$place/tessarine-console.exe" <<'PATCH'
import struct, sys
exe = bytearray(open(sys.argv[1], "rb").read())
header = struct.unpack_from("<I", exe, 0x3C)[0]
assert exe[header:header + 4] == b"PE\0\0"
struct.pack_into("<H", exe, header + 4 + 20 + 68, 3)
open(sys.argv[2], "wb").write(exe)
PATCH
rm -rf "$work/elsewhere/stopped"
(cd "$work/elsewhere" && exec wine "$place/tessarine-console.exe" --headless --device none --capture stopped >/dev/null 2>&1) &
child=$!
for _ in $(seq 100); do
  [ -f "$work/elsewhere/stopped/frames.csv" ] && [ "$(wc -l <"$work/elsewhere/stopped/frames.csv")" -gt 200 ] && break
  sleep 0.1
done
kill -INT "$child"
status=0
wait "$child" || status=$?
[ "$status" -eq 130 ] || fail "the stopped run ended with status $status, not 130"
# The WAV's header says exactly how much sound follows it.
size=$(stat -c %s "$work/elsewhere/stopped/audio.wav")
said=$(od -An -tu4 -j40 -N4 "$work/elsewhere/stopped/audio.wav" | tr -d ' ')
[ "$said" -eq $((size - 44)) ] || fail "the stopped run's audio.wav says $said bytes of sound, holds $((size - 44))"
say "Ctrl+C: status 130, the capture finished"

