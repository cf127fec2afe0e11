# shellcheck shell=bash disable=SC2154 # $work, $place, $version: scripts/test-windows sets them, then sources this
# The unit tests that run on Windows (scripts/build-windows --tests makes
# them), from a folder of their own under the non-ASCII $place that holds the
# show's files and the reference digests they compare with.
units_exe="$(dirname "$EXE")/tests/tessarine_tests_windows.exe"
[ -f "$units_exe" ] || fail "no $units_exe: scripts/build-windows --tests makes it"
units="$place/units"
mkdir -p "$units/assets" "$units/reference"
cp "$units_exe" "$units/"
cp assets/sh.pcx assets/vortan_9.mod "$units/assets/"
cp tests/reference/show_digest.txt tests/reference/sound_digest.txt "$units/reference/"
units_status=0
(cd "$units" && wine tessarine_tests_windows.exe --gtest_color=no) >"$work/units.log" 2>&1 || units_status=$?
units_passed="$(sed -n -E 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$work/units.log")"
units_failed="$(sed -n -E 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:.*/\1/p' "$work/units.log")"
say "units: ${units_passed:-0} passed, ${units_failed:-0} failed"
if [ "$units_status" -ne 0 ] || [ -n "$units_failed" ] || [ -z "$units_passed" ]; then
  # Each failure's message, then the list of failed tests (or the end of a
  # run that did not get that far).
  { grep -A6 'Failure$' "$work/units.log" | head -n 80 || true; tail -n 25 "$work/units.log"; } >&2
  fail "the unit tests failed under Wine (status $units_status)"
fi
rm -rf "$units"
