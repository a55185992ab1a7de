#!/usr/bin/env bash
# Runs a command on an X display of its own: Xvfb, openbox, a session bus, a tray host (trayer,
# the panel at the bottom) and a notification service (notification-daemon, top right), so that
# tray icons and notifications are seen. scripts/run.sh runs the program this way.
#   scripts/own-display.sh :78 command [arguments...]
# A display is taken while its lock file (/tmp/.X<n>-lock) or its socket (/tmp/.X11-unix/X<n>)
# is there, whoever made them: an X server started with -displayfd (the tests', this one's)
# writes no lock, and its abstract socket shows only in its own network namespace, while the
# lock and the file socket are seen from every one. Nothing here removes a lock or a socket that
# this run did not make. It ends when the command ends (with its status), or on Ctrl-C or TERM,
# ending the command first and the X server last.
set -euo pipefail

if (($# < 2)) || [[ ! $1 =~ ^:[0-9]+$ ]]; then
  echo "usage: $0 :<display number> command [arguments...]" >&2
  exit 2
fi
number=${1#:}
shift
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib/processes.sh
source "$here/lib/processes.sh"

lock_of() { echo "/tmp/.X$1-lock"; }
socket_of() { echo "/tmp/.X11-unix/X$1"; }
pid_in() { head -c 64 "$1" 2>/dev/null | tr -dc 0-9; }

# Each says why display $1 is taken, or fails.
lock_taken() {
  local lock pid
  lock=$(lock_of "$1")
  [[ -e $lock || -L $lock ]] || return 1
  pid=$(pid_in "$lock")
  if [[ -n $pid && -d /proc/$pid ]]; then
    echo "its lock $lock is held by process $pid ($(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null | head -c 100 | sed 's/ *$//'))"
  else
    echo "its lock $lock was left by process ${pid:-?}, which has ended (remove it, and" \
      "$(socket_of "$1") if there, once no X server uses :$1)"
  fi
}
socket_taken() {
  local socket
  socket=$(socket_of "$1")
  if [[ -e $socket || -L $socket ]]; then
    echo "its socket $socket is there: an X server without a lock file (started with -displayfd," \
      "maybe in another network namespace) or one that ended without removing it"
  elif grep -qE "[[:space:]]@$socket\$" /proc/net/unix 2>/dev/null; then
    echo "an X server of this network namespace listens on @$socket"
  else
    return 1
  fi
}
display_taken() { lock_taken "$1" || socket_taken "$1"; }

refuse_display() {
  local n
  for ((n = number + 1; n < number + 1000; n++)); do
    display_taken "$n" >/dev/null || break
  done
  echo "own-display: display :$number is taken: $1. The next free one is :$n" \
    "(DROVIKA_RUN_DISPLAY=:$n scripts/run.sh)." >&2
  exit 1
}

# The lock is made as an X server makes it (its pid, exclusively) before the socket is looked
# at, so that of two runs taking one display at once only one goes on.
lock=$(lock_of "$number")
if reason=$(display_taken "$number"); then refuse_display "$reason"; fi
if ! (set -o noclobber && printf '%10d\n' "$$" >"$lock") 2>/dev/null; then
  refuse_display "$(lock_taken "$number" || echo "another run took it just now")"
fi
work=""
after_helpers() {
  [[ $(pid_in "$lock") == "$$" ]] && rm -f "$lock"
  [[ -z $work ]] || rm -rf "$work"
}
if reason=$(socket_taken "$number"); then refuse_display "$reason"; fi
work=$(mktemp -d "${TMPDIR:-/tmp}/drovika-display.XXXXXX")

echo "Starting a display of its own, :$number, with openbox, trayer and a notification service" \
  "(take pictures: import -display :$number -window root shot.png; or see it through a VNC" \
  "server: apt-get install x11vnc, then x11vnc -display :$number -localhost)." >&2
ready="$work/display-ready"
# -noreset: the server would reset when its last client leaves and drop whoever connects then.
start_helper Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp -noreset -displayfd 3 3>"$ready"
xserver=$!
wait_until '[[ -s $ready ]] || ! kill -0 '"$xserver"' 2>/dev/null' 15 "Xvfb did not start on :$number"
if [[ ! -s $ready ]]; then
  echo "own-display: Xvfb could not take :$number." >&2
  exit 1
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
# No accessibility bus on a display nobody reads aloud (GTK would start one per program).
export NO_AT_BRIDGE=1

# A session bus of this display's own: the tray, the notifications, the single-instance name.
bus="$work/bus-address"
start_helper dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$bus"
wait_until '[[ -s $bus ]]' 15 "dbus-daemon did not start"
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$bus")"
export DBUS_SESSION_BUS_ADDRESS

# Openbox drops a window mapped while it starts (trayer's panel, say): the tray host starts once
# openbox manages a probe window. Every X tool is bounded: the X server now and then never
# answers a client that connected while openbox held the server.
start_helper openbox --sm-disable
start_helper xev -geometry 1x1+0+0 -name drovika-wm-probe >/dev/null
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
stop_helper "$probe"

start_helper trayer --SetDockType true --SetPartialStrut true --edge bottom --height 32
wait_until 'timeout 5 xwininfo -name panel 2>/dev/null | grep -q IsViewable' 30 "trayer did not show its panel"
start_helper /usr/lib/notification-daemon/notification-daemon
# The command starts once the service holds its name, so that its first notification is shown.
notifications_served() {
  timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.Notifications 2>/dev/null | grep -q "boolean true"
}
wait_until notifications_served 30 "notification-daemon did not take the notifications' name"

# Waited for in the background, so that a signal to this script ends it and all the rest.
start_helper "$@"
status=0
wait "$!" || status=$?
exit "$status"
