#!/usr/bin/env bash
# Builds the application and starts it against the local stand-in back end (README, "The two
# commands"). Uses its own HOME and XDG folders under .run/, never the user's own.
#   scripts/run.sh                          on $DISPLAY, your desktop; without one on :77
#   DROVIKA_RUN_DISPLAY=:78 scripts/run.sh  on a display of its own, :78 (scripts/own-display.sh:
#                                           a window manager, a session bus, a tray host and a
#                                           notification service)
# Ctrl-C or a TERM ends the program, then its display and the stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/test-env.sh

build=build/run
jobs=${DROVIKA_JOBS:-$(nproc)}
echo "Building the pages and the program into $build, $jobs jobs at a time (DROVIKA_JOBS): the first" \
  "time some 10 minutes of processor time (1.5 minutes with 8 jobs on 8 cores), then only what changed." >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program and the pages it embeds, nothing else: the tests are scripts/test.sh's.
cmake --build "$build" --target drovika-merchant -j "$jobs"

root="$PWD/.run"
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"

# shellcheck source=scripts/lib/processes.sh
source scripts/lib/processes.sh

# The stand-in: production and staging back ends, and dist/ for a browser; it keeps its sessions
# and orders in .run/stand-in/, as a real back end would across the program's restarts. It prints
# its addresses once it listens on all of them.
standin_log="$root/stand-in.log"
start_helper env DROVIKA_STANDIN_DATA_DIR="$root/stand-in" node tools/dev-backend/server.mjs >"$standin_log" 2>&1
backend=$!
wait_until 'grep -q "^simulation" "$standin_log" || ! kill -0 '"$backend"' 2>/dev/null' 30 "the stand-in did not start"
if ! kill -0 "$backend" 2>/dev/null; then
  grep -m1 -E "Error" "$standin_log" >&2 || tail -n 5 "$standin_log" >&2
  echo "run.sh: the stand-in could not start; its ports (47810-47812) may be taken: another" \
    "scripts/run.sh or npm run backend runs, or an end-to-end run on the machine's own network." >&2
  exit 1
fi
cat "$standin_log" >&2

program=("$build/desktop/drovika-merchant")
if [[ -n "${DROVIKA_RUN_DISPLAY:-}" || (-z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}") ]]; then
  display="${DROVIKA_RUN_DISPLAY:-:77}"
  if [[ ! $display =~ ^:[0-9]+$ ]]; then
    echo "run.sh: DROVIKA_RUN_DISPLAY must name a local display such as :78, not '$display'." >&2
    exit 1
  fi
  program=(scripts/own-display.sh "$display" "${program[@]}")
fi

# Told from the stand-in's own line, "simulation every <n> ms" or "simulation off".
simulation=$(awk '/^simulation/ { print ($2 == "every") ? "every " $3 / 1000 " s" : "off"; exit }' "$standin_log")
if [[ $simulation == off ]]; then
  moves="The stand-in's simulation is off (DROVIKA_SIMULATE=0): orders move only through its controls"
else
  moves="The stand-in moves orders along $simulation; its controls"
fi
echo "Sign in with 20000001 / drovika-demo. $moves: tools/dev-backend/README.md, \"Test controls\"." >&2
# Waited for in the background, so that a signal to this script ends it and all the rest.
start_helper "${program[@]}"
status=0
wait "$!" || status=$?
exit "$status"
