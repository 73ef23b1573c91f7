#!/usr/bin/env bash
# Configures and builds one preset (debug by default) with Ninja and ccache: every target, or
# only the targets named after the preset.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
shift || true
cmake --preset "$preset" >/dev/null
if (($#)); then
  cmake --build --preset "$preset" -j "$(nproc)" --target "$@"
else
  cmake --build --preset "$preset" -j "$(nproc)"
fi
