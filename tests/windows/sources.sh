# Sourced by scripts/test-windows (see there for what it provides).
# shellcheck shell=bash disable=SC2154 # $work: scripts/test-windows sets it, then sources this
# scripts/build-windows fetches its source packages through an apt
# configuration of its cache's own: into an empty cache, every one of them,
# with /etc/apt as it was, file for file. Where it can (as root, in a mount
# namespace of its own), it runs on a copy of /etc/apt as Debian installs it,
# with no deb-src entry, which is where a build that added its own would.
apt_state() {
  find "$1" -printf '%P %y %s %m %T@\n' 2>/dev/null | sort
  find "$1" -type f -exec sha256sum {} + 2>/dev/null | sed "s|  $1/|  |" | sort
}
# The machine's deb-src entries taken out of a copy of /etc/apt: the deb822
# files that hold only such entries, and such lines of the one-line lists.
without_deb_src() {
  local f
  cp -a /etc/apt "$1"
  for f in "$1"/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    grep -q '^Types:' "$f" && ! grep '^Types:' "$f" | grep -qv '^Types:[[:space:]]*deb-src[[:space:]]*$' && rm "$f"
  done
  for f in "$1"/sources.list "$1"/sources.list.d/*.list; do
    [ -e "$f" ] && sed -i -E '/^[[:space:]]*deb-src[[:space:]]/d' "$f"
  done
  return 0
}
sources_cache="$work/sources-cache"
machine_before="$(apt_state /etc/apt)"
copy=
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  copy="$work/etc-apt"
  without_deb_src "$copy"
  copy_before="$(apt_state "$copy")"
  status=0
  # shellcheck disable=SC2016 # expanded by the namespace's shell
  unshare -m sh -c 'mount --bind "$1" /etc/apt && shift && exec "$@"' sh "$copy" \
    env TESSARINE_WINDOWS_CACHE="$sources_cache" scripts/build-windows --sources 2>"$work/sources.log" || status=$?
else
  status=0
  TESSARINE_WINDOWS_CACHE="$sources_cache" scripts/build-windows --sources 2>"$work/sources.log" || status=$?
fi
if [ "$status" -ne 0 ]; then
  cat "$work/sources.log" >&2
  fail "scripts/build-windows --sources ended with status $status"
fi
[ "$(apt_state /etc/apt)" = "$machine_before" ] ||
  fail "scripts/build-windows changed /etc/apt: $(diff <(echo "$machine_before") <(apt_state /etc/apt) | head -n 5)"
if [ -n "$copy" ]; then
  [ "$(apt_state "$copy")" = "$copy_before" ] ||
    fail "scripts/build-windows changed an /etc/apt without deb-src entries: $(diff <(echo "$copy_before") \
      <(apt_state "$copy") | head -n 5)"
fi
fetched="$(find "$sources_cache/sources" -maxdepth 1 -name '*.dsc' | wc -l)"
# One for each library of its table of source packages.
expected="$(sed -n '/^declare -A SOURCE=/,/)$/p' scripts/build-windows | grep -oE '\[[a-z0-9]+\]=' | wc -l)"
[ "$fetched" -eq "$expected" ] || fail "scripts/build-windows --sources fetched $fetched source packages of $expected"
say "sources: $fetched source packages fetched through the cache's own apt configuration, /etc/apt unchanged${copy:+ (and a copy without deb-src entries)}"
