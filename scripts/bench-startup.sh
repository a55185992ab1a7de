#!/usr/bin/env bash
# Start-up, memory, idle and bundle figures of the shell beside MiniBrowser and Chromium
# (scripts/bench-startup.mjs; the README says what it prints). Needs a test build
# (DROVIKA_TEST_HOOKS=ON) in $DROVIKA_BUILD_DIR (default build/test) and dist/.
# BENCH_RUNS: repetitions per start-up figure (default 3, the median is printed);
# BENCH_IDLE_SECONDS: the idle window (default 60); BENCH_SHELL_ENV and BENCH_SHELL_EXECUTABLE add
# shell variants to the start-up figures (README).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/test-env.sh
export DROVIKA_BUILD_DIR="${DROVIKA_BUILD_DIR:-$PWD/build/test}"
node scripts/bench-startup.mjs bundle startup
# The idle run talks to the stand-in on the fixed loopback ports of the e2e tests: on a network
# of its own, so that it meets neither a test run nor scripts/run.sh.
scripts/own-network.sh node scripts/bench-startup.mjs idle
