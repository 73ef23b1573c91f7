#!/usr/bin/env bash
# Installs what is needed, builds, starts the local service with demo data on 127.0.0.1:5080 and
# runs the client against it. Sign in as "demo" with the password "demo-password".
# Without a display, the client runs in a virtual one (Xvfb :77).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh dev-release
build=build/dev-release

data="${ZEPHRIN_LOCALSERVICE_DATA:-$HOME/.local/share/zephrin-localservice}"
mkdir -p "$data"
"$build/localservice/zephrin-localservice" --port 5080 --data "$data" --seed demo &
service=$!
cleanup() { kill "$service" "${xvfb:-}" 2>/dev/null || true; }
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  Xvfb :77 -screen 0 1400x900x24 -nolisten tcp &
  xvfb=$!
  export DISPLAY=:77
  echo "No display found: the client runs in the virtual display :77 (import -display :77 -window root shot.png)."
fi

# The development build may keep the session tokens in an owner-only file when no keychain runs.
ZEPHRIN_DEV_TOKEN_FILE=1 "$build/shell/zephrin" "$@"
