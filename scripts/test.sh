#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/test-env.sh

build=build/test
jobs=${DROVIKA_JOBS:-$(nproc)}
echo "Building the pages, the program and its tests into $build, $jobs jobs at a time (DROVIKA_JOBS):" \
  "the first time some 20 minutes of processor time, then only what changed."
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROVIKA_TEST_HOOKS=ON
cmake --build "$build" -j "$jobs"

status=0
echo "== C++ tests, $jobs at a time (DROVIKA_JOBS)"
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=1
echo "== page tests"
npm test || status=1
echo "== end-to-end tests"
DROVIKA_BUILD_DIR="$PWD/$build" npm run test:e2e || status=1
echo "== benchmark script, once (its figures are printed, never checked)"
BENCH_RUNS=1 BENCH_IDLE_SECONDS=5 DROVIKA_BUILD_DIR="$PWD/$build" scripts/bench-startup.sh || status=1
exit $status
