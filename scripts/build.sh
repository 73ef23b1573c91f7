#!/usr/bin/env bash
# Configures and builds one preset (debug by default) with Ninja and ccache: every target, or
# only the targets named after the preset.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
# One compiler cache for every clone of the project: paths relative to the clone, and the
# compile folder left out of the hash (it only names where debug info says the build ran).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
shift || true
cmake --preset "$preset" >/dev/null
if (($#)); then
  cmake --build --preset "$preset" -j "$(nproc)" --target "$@"
else
  cmake --build --preset "$preset" -j "$(nproc)"
fi
