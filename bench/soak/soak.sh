#!/usr/bin/env bash
# Soak: the real client (offscreen), signed in as demo against a local service with the demo
# data, while soak_driver makes one change a second (another member's presence and name, a
# server rename, a hub drop every minute). Samples the client's PSS every 30 s and prints the
# growth per hour after a warm-up, as the slope of a least-squares line through the samples.
#   bench/soak/soak.sh [build-dir] [minutes]
# The debug and dev-release builds talk to 127.0.0.1:5080, so that port must be free.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build/dev-release}" && pwd)"
minutes="${2:-60}"
warmup_s=$(( minutes >= 10 ? 300 : 60 ))

work="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

if (exec 3<>/dev/tcp/127.0.0.1/5080) 2>/dev/null; then
  echo "soak: 127.0.0.1:5080 is in use" >&2; exit 1
fi
"$build/localservice/zephrin-localservice" --port 5080 --data "$work/service" --seed demo --test-controls \
  >"$work/service.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do (exec 3<>/dev/tcp/127.0.0.1/5080) 2>/dev/null && break; sleep 0.1; done
url=http://127.0.0.1:5080

export XDG_DATA_HOME="$work/client"
"$build/bench/soak/soak_driver" prepare "$url" "$XDG_DATA_HOME/Zephrin"
ZEPHRIN_OBJECT_PROBE=1 ZEPHRIN_DEV_TOKEN_FILE=1 QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/shell/zephrin" \
  >"$work/client.out" 2>&1 &
client=$!
pids+=("$client")
sleep 5
"$build/bench/soak/soak_driver" drive "$url" "$minutes" >"$work/driver.out" 2>&1 &
pids+=($!)

echo "seconds pss_kib live_objects"
start=$(date +%s)
while (( $(date +%s) - start < minutes * 60 )); do
  kill -0 "$client" 2>/dev/null || { echo "soak: the client stopped" >&2; cat "$work/client.out" >&2; exit 1; }
  pss=$(awk '/^Pss:/ { print $2 }' "/proc/$client/smaps_rollup")
  objects=$(awk '/^zephrin-live-objects/ { n = $2 } END { print n }' "$work/client.out")
  echo "$(( $(date +%s) - start )) $pss $objects" | tee -a "$work/samples"
  sleep 30
done

# The client was signed in and followed the drops: one hub connection a minute or so.
echo "hub connections the client opened: $(grep -c 'of "demo" open' "$work/service.out" || true)"
awk -v warmup="$warmup_s" '
  $1 >= warmup { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
  END {
    if (n < 2) { print "soak: too few samples after the warm-up"; exit 1 }
    slope = (n * sxy - sx * sy) / (n * sxx - sx * sx)   # KiB per second
    printf "PSS growth after %d s of warm-up: %.3f MiB per hour (%d samples)\n", warmup, slope * 3600 / 1024, n
    printf "live objects: %d at the end of the warm-up, %d at the end\n", first, last
  }
  $1 >= warmup && !seen { first = $3; seen = 1 }
  { last = $3 }' "$work/samples"
