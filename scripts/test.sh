#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite. No display needed: the tests
# use Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${ZEPHRIN_TEST_PRESET:-debug}"
bash scripts/deps.sh
bash scripts/build.sh "$preset"
ctest --preset "$preset" -j 2
