#!/usr/bin/env bash
# Builds the release configuration (no test hooks) and its Debian package.
#   scripts/package.sh [extra cmake -D settings...]
# The folder is build/release unless DROVIKA_RELEASE_DIR names another; the package lands in it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DROVIKA_RELEASE_DIR:-build/release}
# The pages are built afresh (into the shared dist/) with the environment's back-end addresses,
# unless the caller passes -DDROVIKA_BUILD_WEB=OFF to embed dist/ as it is.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDROVIKA_TEST_HOOKS=OFF -DDROVIKA_DEV_SERVER=OFF \
  -DDROVIKA_BUILD_WEB=ON "$@"
cmake --build "$build" --target drovika-merchant -j "${DROVIKA_JOBS:-4}"
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
