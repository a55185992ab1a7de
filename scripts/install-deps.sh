#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root), then the npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libsodium-dev libpng-dev
  libcurl4-openssl-dev zlib1g-dev libnotify-dev libcpp-httplib-dev libgtest-dev libgmock-dev
  dpkg-dev file desktop-file-utils appstream openssl
  xvfb xauth openbox x11-utils xdotool dbus dbus-x11 notification-daemon trayer iproute2
  chromium minisign fonts-noto-core imagemagick librsvg2-bin
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm may come from outside Debian; only install them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
# Whether a route leaves this machine (a network of its own, scripts/own-network.sh, has only its
# loopback); where the kernel does not tell, the package manager tries.
has_network() {
  local tables=() table
  for table in /proc/net/route /proc/net/ipv6_route; do [[ -r $table ]] && tables+=("$table"); done
  ((${#tables[@]})) || return 0
  awk 'FILENAME ~ /ipv6/ { if ($10 != "lo") found = 1; next }
       FNR > 1 && $1 != "lo" { found = 1 }
       END { exit !found }' "${tables[@]}"
}
missing_npm=""
if [[ ! -d node_modules ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then missing_npm=yes; fi

# What is missing but cannot be installed here is named, with the command that installs it.
blocked=""
if ! has_network; then
  blocked="no network: no route leaves this machine"
  [[ ${DROVIKA_OWN_NETWORK:-} != namespace ]] || blocked="no network: this runs on a network of its own, scripts/own-network.sh"
elif ((${#missing[@]})) && [[ $(id -u) != 0 || ! -w /var/lib/dpkg ]]; then
  blocked="not root: Debian packages are installed as root"
fi
if [[ -n $blocked ]] && { ((${#missing[@]})) || [[ -n $missing_npm ]]; }; then
  {
    echo "install-deps: what the build and the tests need is missing and cannot be installed here ($blocked):"
    if ((${#missing[@]})); then echo "  Debian packages: ${missing[*]}"; fi
    if [[ -n $missing_npm ]]; then echo "  the npm packages (node_modules/, from package-lock.json)"; fi
    echo "Install them first, as root on the machine's own network: scripts/install-deps.sh"
    if ((${#missing[@]})); then echo "  (the Debian packages alone: apt-get install --no-install-recommends ${missing[*]})"; fi
  } >&2
  exit 1
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  scripts/apt-get-waiting.sh update -qq
  scripts/apt-get-waiting.sh install -y -qq --no-install-recommends "${missing[@]}"
fi

# Vite needs Node.js 20.19 or newer (Debian 12's own nodejs is 18).
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "Node.js 20.19 or newer is needed; found $(node --version 2>/dev/null || echo none)." >&2
  exit 1
fi

if [[ -n $missing_npm ]]; then
  echo "Installing the npm packages into node_modules/ (npm ci): under a minute when npm's cache" \
    "holds them, longer where it must download them."
  npm ci --no-audit --no-fund
fi
