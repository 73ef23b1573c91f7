#!/usr/bin/env bash
# The hub's first connection, ours next to the official SignalR JavaScript client, against one
# local service in one run: each measurement is a fresh process (so "first" means first), the
# two clients take turns, and the medians are printed.
# Usage: bench/hub/first_connection.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
build="$(cd "${1:-$root/build/dev-release}" && pwd)"
runs="${2:-15}"

# The pinned official client, installed as the conformance test installs it.
work="$build/bench/hub/official-client"
mkdir -p "$work"
cp "$root/tests/hub/conformance/package.json" "$root/tests/hub/conformance/package-lock.json" "$work/"
if ! cmp -s "$work/package-lock.json" "$work/node_modules/.installed-lock" 2>/dev/null; then
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$work/package-lock.json" "$work/node_modules/.installed-lock"
fi
cp "$here/first_connection.js" "$work/"

data="$(mktemp -d)"
"$build/localservice/zephrin-localservice" --port 0 --data "$data/db" --seed demo >"$data/out" 2>"$data/err" &
service=$!
trap 'kill $service 2>/dev/null || true; wait $service 2>/dev/null || true; rm -rf "$data"' EXIT
url=""
for _ in $(seq 300); do
  url="$(sed -n 's/^zephrin-localservice listening on //p' "$data/out")"
  [[ -n "$url" ]] && break
  sleep 0.1
done
[[ -n "$url" ]] || { cat "$data/err" >&2; exit 1; }

ours=()
official=()
for _ in $(seq "$runs"); do
  ours+=("$("$build/bench/hub/first_connection_bench" "$url" demo demo-password)")
  official+=("$(node "$work/first_connection.js" "$url" demo demo-password)")
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {
  local name="$1"; shift
  local connected ping
  connected="$(printf '%s\n' "$@" | awk '{ print $2 }' | median)"
  ping="$(printf '%s\n' "$@" | awk '{ print $4 }' | median)"
  printf '%-28s connected %7.1f ms   first Ping answered %7.1f ms\n' "$name" "$connected" "$ping"
}
echo "hub first connection, median of $runs fresh processes each:"
report "zephrin (C++)" "${ours[@]}"
report "official JavaScript client" "${official[@]}"
