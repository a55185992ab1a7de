# shellcheck shell=bash
# Helpers that a script starts and ends (sourced by scripts/run.sh and scripts/own-display.sh).
# Each helper runs in a session of its own, so that a Ctrl-C at the terminal reaches only the
# script. The script then ends them in the reverse order of their start, each once it has gone
# (a program before its session bus, every X client before the X server), so that none reports
# the loss of another as an error, and ends itself as an interrupted command does (a shell shows
# 130 for Ctrl-C, 143 for TERM, 129 for a closed terminal). A script that has more to undo once
# its helpers have gone defines after_helpers.

helpers=()
after_helpers() { :; }

# Starts a command in the background in a session of its own; $! is its pid.
start_helper() {
  setsid "$@" &
  helpers+=("$!")
}

# Every process's stat line; cat goes on past those that end meanwhile (awk would stop there).
all_stats() { cat /proc/[0-9]*/stat 2>/dev/null || true; }

# The processes of session $1: a helper and all it started, also those whose parent has gone.
session_members() {
  # After the command name (which may hold spaces), the fourth field is the session.
  all_stats | awk -v sid="$1" '{ pid = $1; sub(/^.*\) /, ""); if ($4 == sid) print pid }'
}

# Polls `check` (a command) every 100 ms for up to $2 seconds, until a helper is ready; fails the
# script with the text $3.
wait_until() {
  local check=$1 seconds=$2 what=$3 tries
  for ((tries = seconds * 10; tries > 0; tries--)); do
    if eval "$check"; then return 0; fi
    sleep 0.1
  done
  echo "${0##*/}: $what" >&2
  exit 1
}

# Waits until none of the pids runs any more, polling for at most $1 seconds.
await_end() {
  local seconds=$1 tries pid alive
  shift
  for ((tries = seconds * 20; tries > 0; tries--)); do
    alive=0
    for pid in "$@"; do
      if kill -0 "$pid" 2>/dev/null; then alive=1; fi
    done
    ((alive)) || return 0
    sleep 0.05
  done
  return 1
}

# The session of process $1 (empty once it has gone).
session_of() {
  local line sid
  read -r line 2>/dev/null <"/proc/$1/stat" || return 0
  read -r _ _ _ sid _ <<<"${line##*) }"
  echo "$sid"
}

# Every process below $1, whatever its session (the helpers of a helper that is a script).
descendants() {
  all_stats | awk -v root="$1" '{ pid = $1; sub(/^.*\) /, ""); parent[pid] = $2 }
    END {
      for (pid in parent) {
        for (up = parent[pid]; up > 1 && up != root; up = (up in parent) ? parent[up] : 0) {}
        if (up == root) print pid
      }
    }'
}

# Ends one helper with TERM, and then what it left behind in its session. A helper that has not
# ended within a bound that only a hang reaches is killed with all it started. A helper leads its
# session: a pid that does not has gone and been handed to another process, which is left alone.
stop_helper() {
  local pid=$1 left kept=() other
  for other in "${helpers[@]}"; do [[ $other == "$pid" ]] || kept+=("$other"); done
  helpers=("${kept[@]}")
  [[ $(session_of "$pid") == "$pid" ]] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  if ! await_end 60 "$pid"; then
    # shellcheck disable=SC2046
    kill -KILL "$pid" $(descendants "$pid") 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  # Left behind (a bus's activated services) go by themselves once what they served has gone.
  left=$(session_members "$pid")
  [[ -n $left ]] || return 0
  # shellcheck disable=SC2086
  await_end 2 $left && return 0
  # shellcheck disable=SC2086
  kill -TERM $left 2>/dev/null || true
  # shellcheck disable=SC2086
  await_end 5 $left || kill -KILL $left 2>/dev/null || true
}

finish() {
  local started=("${helpers[@]}") i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do stop_helper "${started[i]}"; done
  after_helpers
}

# On a signal everything is undone as on any way out, and the script then ends by that signal.
# A second Ctrl-C while the helpers end does not cut their ending short.
on_signal() {
  trap '' INT TERM HUP
  finish
  trap - "$1" EXIT
  kill -s "$1" "$$"
}
trap finish EXIT
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
trap 'on_signal HUP' HUP
