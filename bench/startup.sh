#!/usr/bin/env bash
# Start-up of the whole application: the time from exec to the first rendered frame and the
# resident memory 3 s after start, as medians of several runs; then, signed in against a local
# service with the demo data, the time from the sign-in answer to the main page's first frames
# and the resident memory with that data loaded (bench/main_page), then a signed-in restart with
# #general opened at once: its first frame with the newest page, and the memory after scrolling
# through its whole history. Runs under Xvfb (OpenGL through Mesa) unless
# ZEPHRIN_BENCH_PLATFORM=offscreen (set QT_QUICK_BACKEND=software for the software renderer).
#   bench/startup.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev-release}"
runs="${2:-7}"
platform="${ZEPHRIN_BENCH_PLATFORM:-xcb}"

work=$(mktemp -d)
cleanup() { kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
if [[ "$platform" == xcb ]]; then
  Xvfb :78 -screen 0 1400x900x24 -nolisten tcp &
  xvfb=$!
  export DISPLAY=:78
  sleep 1
fi

frames=() rss=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  XDG_DATA_HOME="$work/data$i" ZEPHRIN_STARTUP_PROBE=1 ZEPHRIN_DEV_TOKEN_FILE=1 QT_QPA_PLATFORM="$platform" \
    "$build/shell/zephrin" >"$work/out$i" 2>/dev/null &
  pid=$!
  sleep 3
  rss+=($(awk '/VmRSS/ {print $2}' "/proc/$pid/status"))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  frame=$(awk '/zephrin-first-frame-ns/ {print $2; exit}' "$work/out$i")
  frames+=($(( (frame - start) / 1000000 )))
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "platform $platform, $runs runs"
echo "first frame: median $(median "${frames[@]}") ms (runs: ${frames[*]})"
echo "resident after 3 s: median $(( $(median "${rss[@]}") / 1024 )) MiB"

signed_in="$build/bench/main_page/main_page_bench"
[[ -x "$signed_in" ]] || exit 0
workspace=() first_server=() loaded_rss=() restart=() general_rss=() scrolled_rss=()
for ((i = 0; i < runs; i++)); do
  QT_QPA_PLATFORM="$platform" QT_LOGGING_RULES="*.debug=false" "$signed_in" >"$work/signed$i" 2>/dev/null
  workspace+=($(awk -F': ' '/workspace frame/ {print int($2)}' "$work/signed$i"))
  first_server+=($(awk -F': ' '/first server frame/ {print int($2)}' "$work/signed$i"))
  loaded_rss+=($(awk -F': ' '/resident with the demo data/ {print int($2)}' "$work/signed$i"))
  restart+=($(awk -F': ' '/restart to #general frame/ {print int($2)}' "$work/signed$i"))
  general_rss+=($(awk -F': ' '/resident with #general open/ {print int($2)}' "$work/signed$i"))
  scrolled_rss+=($(awk -F': ' '/resident after scrolling/ {print int($2)}' "$work/signed$i"))
done
echo "signed in, $(awk '/^servers/ {print $2}' "$work/signed0") demo servers:"
echo "sign-in → workspace frame: median $(median "${workspace[@]}") ms (runs: ${workspace[*]})"
echo "sign-in → first server frame: median $(median "${first_server[@]}") ms (runs: ${first_server[*]})"
echo "resident with the demo data: median $(( $(median "${loaded_rss[@]}") / 1024 )) MiB"
echo "signed-in restart → first frame with #general's newest 50 drawn: median $(median "${restart[@]}") ms (runs: ${restart[*]})"
echo "resident with #general open: median $(( $(median "${general_rss[@]}") / 1024 )) MiB"
echo "resident after scrolling all of #general and back: median $(( $(median "${scrolled_rss[@]}") / 1024 )) MiB"
