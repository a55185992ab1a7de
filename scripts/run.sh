#!/usr/bin/env bash
# Builds the application and starts it against the local stand-in back end (README, "The two
# commands"). Uses its own HOME and XDG folders under .run/, never the user's own.
#   scripts/run.sh                          on $DISPLAY, your desktop; without one on :77
#   DROVIKA_RUN_DISPLAY=:78 scripts/run.sh  on a display of its own, :78
# On a display of its own it also starts a window manager, a session bus, a tray host and a
# notification service, so that the tray icon and the order notifications are seen.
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

pids=()
# A process and everything it started (the web engine's helpers, a bus's activated services).
tree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do tree "$child"; done
  echo "$1"
}
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    # shellcheck disable=SC2046
    kill $(tree "${pids[i]}") 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls `check` (a command) every 100 ms for up to $2 seconds; fails with the text $3.
wait_until() {
  local check=$1 seconds=$2 what=$3
  for ((tries = seconds * 10; tries > 0; tries--)); do
    if eval "$check"; then return 0; fi
    sleep 0.1
  done
  echo "run.sh: $what" >&2
  exit 1
}

# The stand-in: production and staging back ends, and dist/ for a browser. It prints its
# addresses once it listens on all of them.
standin_log="$root/stand-in.log"
node tools/dev-backend/server.mjs >"$standin_log" 2>&1 &
pids+=($!)
backend=$!
wait_until 'grep -q "^simulation" "$standin_log" || ! kill -0 '"$backend"' 2>/dev/null' 30 "the stand-in did not start"
if ! kill -0 "$backend" 2>/dev/null; then
  grep -m1 -E "Error" "$standin_log" >&2 || tail -n 5 "$standin_log" >&2
  echo "run.sh: the stand-in could not start; its ports (47810-47812) may be taken: another" \
    "scripts/run.sh or npm run backend runs, or an end-to-end run on the machine's own network." >&2
  exit 1
fi
cat "$standin_log" >&2

if [[ -n "${DROVIKA_RUN_DISPLAY:-}" || (-z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}") ]]; then
  display="${DROVIKA_RUN_DISPLAY:-:77}"
  number="${display#:}"
  if [[ ! $number =~ ^[0-9]+$ ]]; then
    echo "run.sh: DROVIKA_RUN_DISPLAY must name a local display such as :78, not '$display'." >&2
    exit 1
  fi
  lock="/tmp/.X$number-lock"
  if [[ -e $lock ]] && kill -0 "$(tr -dc 0-9 <"$lock")" 2>/dev/null; then
    echo "run.sh: display :$number is taken (X server process $(tr -dc 0-9 <"$lock"))." \
      "Pick another one: DROVIKA_RUN_DISPLAY=:$((number + 1)) scripts/run.sh" >&2
    exit 1
  fi
  echo "Starting a display of its own, :$number, with openbox, trayer and a notification service" \
    "(take pictures: import -display :$number -window root shot.png; or see it through a VNC" \
    "server: apt-get install x11vnc, then x11vnc -display :$number -localhost)." >&2
  ready="$root/display-ready"
  rm -f "$ready"
  # -noreset: the server would reset when its last client leaves and drop whoever connects then.
  Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp -noreset -displayfd 3 3>"$ready" &
  pids+=($!)
  xserver=$!
  wait_until '[[ -s $ready ]] || ! kill -0 '"$xserver"' 2>/dev/null' 15 "Xvfb did not start on :$number"
  if [[ ! -s $ready ]]; then
    echo "run.sh: Xvfb could not take :$number. Pick another one: DROVIKA_RUN_DISPLAY=:$((number + 1)) scripts/run.sh" >&2
    exit 1
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
  # No accessibility bus on a display nobody reads aloud (GTK would start one per program).
  export NO_AT_BRIDGE=1

  # A session bus of this display's own: the tray, the notifications, the single-instance name.
  bus="$root/bus-address"
  rm -f "$bus"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$bus" &
  pids+=($!)
  wait_until '[[ -s $bus ]]' 15 "dbus-daemon did not start"
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$bus")"
  export DBUS_SESSION_BUS_ADDRESS

  # Openbox drops a window mapped while it starts (trayer's panel, say): the tray host starts
  # once openbox manages a probe window. Every X tool is bounded: the X server now and then
  # never answers a client that connected while openbox held the server.
  openbox --sm-disable &
  pids+=($!)
  xev -geometry 1x1+0+0 -name drovika-wm-probe >/dev/null &
  probe=$!
  managed() {
    local id
    id=$(timeout 5 xwininfo -name drovika-wm-probe 2>/dev/null | awk '/Window id/ {print $4}') || return 1
    [[ -n $id ]] || return 1
    timeout 5 xprop -id "$id" WM_STATE 2>/dev/null | grep -q "window state" && return 0
    timeout 5 xdotool windowmap "$id" 2>/dev/null || true
    return 1
  }
  wait_until managed 30 "openbox did not manage the display"
  kill "$probe" 2>/dev/null || true

  trayer --SetDockType true --SetPartialStrut true --edge bottom --height 32 &
  pids+=($!)
  wait_until 'timeout 5 xwininfo -name panel 2>/dev/null | grep -q IsViewable' 30 "trayer did not show its panel"
  /usr/lib/notification-daemon/notification-daemon &
  pids+=($!)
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
"$build/desktop/drovika-merchant" &
pids+=($!)
wait $!
