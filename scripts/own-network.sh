#!/usr/bin/env bash
# Runs a command on a loopback network of its own (a network namespace), so that the fixed
# loopback ports of the stand-in back end (47810-47812, scripts/test-env.sh) meet neither
# another test run nor a running scripts/run.sh.
#   scripts/own-network.sh node --test tests/e2e/shell/tray.test.mjs
# As root it makes the namespace itself; otherwise it tries a user namespace. Where neither is
# allowed, the command runs on the machine's own loopback, one such run at a time
# (/tmp/drovika-e2e.lock), and says so.
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi
# Already inside (a script started by a script): nothing more to isolate or to lock.
if [[ -n "${DROVIKA_OWN_NETWORK:-}" ]]; then exec "$@"; fi

ip_tool=$(PATH="$PATH:/usr/sbin:/sbin" command -v ip || true)
# Inside the new namespace the loopback device starts down. The stand-in's ports lie in the
# range the kernel hands out to outgoing connections: after a few thousand connections one of
# them leaves from 47812, and its TIME_WAIT keeps the stand-in from listening there for a
# minute. Reserved, they are never handed out.
inside='"$0" link set lo up || exit 1
{ echo 47810-47812 >/proc/sys/net/ipv4/ip_local_reserved_ports; } 2>/dev/null
exec "$@"'
if [[ -n $ip_tool ]]; then
  for flags in "--net" "--map-root-user --net"; do
    # shellcheck disable=SC2086
    if unshare $flags "$ip_tool" link set lo up 2>/dev/null; then
      export DROVIKA_OWN_NETWORK=namespace
      # shellcheck disable=SC2086
      exec unshare $flags sh -c "$inside" "$ip_tool" "$@"
    fi
  done
fi

reason="unshare was refused"
[[ -n $ip_tool ]] || reason="the ip tool (iproute2) is missing"
echo "own-network: no network namespace can be made here ($reason);" \
  "running on the machine's loopback, one run at a time (/tmp/drovika-e2e.lock)." \
  "The stand-in's ports 47810-47812 must be free: stop scripts/run.sh meanwhile." >&2
export DROVIKA_OWN_NETWORK=shared
exec flock /tmp/drovika-e2e.lock "$@"
