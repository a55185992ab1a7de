#!/usr/bin/env bash
# The real executable, started where no window system is reachable, writes the
# build failure to standard error and ends with status 101, creating nothing.
set -uo pipefail
executable=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

errors=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" \
  XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home" \
  timeout 30 "$executable" 2>&1 >/dev/null)
status=$?

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $status -eq 101 ]] || fail "status $status, expected 101"
[[ $errors == "error while running Drovika merchant desktop: "* ]] || fail "standard error: $errors"
[[ ! -e $home/config/autostart ]] || fail "an autostart entry was written"
echo "ok: $errors"
