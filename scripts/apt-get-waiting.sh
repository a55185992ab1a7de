#!/usr/bin/env bash
# apt-get that waits its turn: while another install holds the package manager (the dpkg locks,
# or the package lists' or the download folder's lock, which apt-get does not wait for), it says
# so and tries again, for up to DROVIKA_APT_WAIT_SECONDS (default 300), then gives up saying who
# holds it. A try that fails on a lock has changed nothing.
#   scripts/apt-get-waiting.sh install -y --no-install-recommends xvfb
set -euo pipefail

limit=${DROVIKA_APT_WAIT_SECONDS:-300}
if [[ ! $limit =~ ^[0-9]+$ ]]; then
  echo "apt-get-waiting: DROVIKA_APT_WAIT_SECONDS must be a number of seconds, not '$limit'." >&2
  exit 2
fi
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
deadline=$((SECONDS + limit))
waiting=""

# apt-get's own words name the lock and its holder; they are read in English.
held_lock() {
  grep -m1 -oE "Could not get lock .*|Unable to acquire the dpkg [a-z]+ lock .*is another process using it\?" "$errors"
}

while true; do
  # The first try sees a held dpkg lock at once, so that the wait is said; later ones let apt-get
  # wait on it itself.
  timeout=0
  [[ -z $waiting ]] || timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))
  status=0
  LC_ALL=C.UTF-8 apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2>"$errors" || status=$?
  if ((status == 0)) || ! lock=$(held_lock); then
    cat "$errors" >&2
    exit "$status"
  fi
  if ((SECONDS >= deadline)); then
    echo "apt-get-waiting: the package manager is still busy after $limit s ($lock)." \
      "Run the command again once that install has ended (DROVIKA_APT_WAIT_SECONDS sets the wait)." >&2
    exit "$status"
  fi
  if [[ -z $waiting ]]; then
    echo "apt-get-waiting: another install holds the package manager ($lock);" \
      "waiting for it, up to $limit s (DROVIKA_APT_WAIT_SECONDS)." >&2
    waiting=yes
  fi
  sleep 2
done
