#!/usr/bin/env bash
# Runs the official SignalR JavaScript client against a fresh local service.
# Usage: run_conformance.sh <zephrin-localservice binary> <work folder>
set -euo pipefail
service_bin="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"

# The pinned client is installed once per lock file, into the build tree.
"$here/../../support/npm_ci_once.sh" "$here" "$work" conformance.js

data="$(mktemp -d)"
service_out="$data/service.out"
"$service_bin" --port 0 --data "$data/db" --seed demo --test-controls >"$service_out" 2>"$data/service.err" &
service=$!
cleanup() {
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT

url=""
for _ in $(seq 600); do
  url="$(sed -n 's/^zephrin-localservice listening on //p' "$service_out")"
  [[ -n "$url" ]] && break
  kill -0 "$service" 2>/dev/null || { cat "$data/service.err" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$url" ]] || { echo "the local service did not start" >&2; exit 1; }

node "$work/conformance.js" "$url"
