#!/usr/bin/env bash
# Builds the application and starts it against the local stand-in back end.
# Uses its own HOME and XDG folders under .run/, never the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/test-env.sh

build=build/run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

root="$PWD/.run"
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [[ -f tools/dev-backend/server.mjs ]]; then
  node tools/dev-backend/server.mjs &
  pids+=($!)
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: starting Xvfb on :77 (view it with a VNC server or take screenshots)." >&2
  Xvfb :77 -screen 0 1920x1080x24 -nolisten tcp &
  pids+=($!)
  export DISPLAY=:77
  sleep 1
  openbox &
  pids+=($!)
fi

"$build/desktop/drovika-merchant"
