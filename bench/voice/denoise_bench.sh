#!/usr/bin/env bash
# RNNoise per 480-sample frame, translated to C (denoise_bench) and in Node's engine on the same
# pinned module and fixture, then the real-time stage's cost per 128-sample block.
# Usage: bench/voice/denoise_bench.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
build="$(cd "${1:-$root/build/dev-release}" && pwd)"

"$build/bench/voice/denoise_bench" --benchmark_filter=BM_DenoiserFrame
node "$here/rnnoise_node_bench.js" "$build/client/voice/denoise/rnnoise.wasm" \
  "$root/tests/voice/denoise/fixtures/noisy_white_5db.wav"
"$build/bench/voice/denoise_bench" --benchmark_filter=BM_StageBlock128
