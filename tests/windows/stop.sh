# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# Ctrl+C: the show stops at its next wait and finishes its files. Wine hands
# the terminal's SIGINT only to a program of the console subsystem, so the
# check runs $WCONSOLE, the same program marked as one.
rm -rf "$work/elsewhere/stopped"
(cd "$work/elsewhere" && exec wine "$WCONSOLE" --headless --device none --capture stopped >/dev/null 2>&1) &
child=$!
stopped_rows() { [ -f "$work/elsewhere/stopped/frames.csv" ] && [ "$(wc -l <"$work/elsewhere/stopped/frames.csv")" -gt 200 ]; }
await_for 300 "200 rows of the capture to stop" stopped_rows
kill -INT "$child"
status=0
wait "$child" || status=$?
[ "$status" -eq 130 ] || fail "the stopped run ended with status $status, not 130"
# The WAV's header says exactly how much sound follows it.
size=$(stat -c %s "$work/elsewhere/stopped/audio.wav")
said=$(od -An -tu4 -j40 -N4 "$work/elsewhere/stopped/audio.wav" | tr -d ' ')
[ "$said" -eq $((size - 44)) ] || fail "the stopped run's audio.wav says $said bytes of sound, holds $((size - 44))"
say "Ctrl+C: status 130, the capture finished"

