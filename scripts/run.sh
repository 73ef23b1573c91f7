#!/usr/bin/env bash
# Installs what is needed, builds, starts the local service with demo data on 127.0.0.1:5080 and
# runs the client against it. Sign in as "demo" with the password "demo-password".
# Without a display, the client runs in a virtual one (Xvfb :77).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Only what running needs: the client and the local service (the test command builds the rest).
bash scripts/build.sh dev-release zephrin zephrin-localservice
build=build/dev-release

# True once something accepts connections on 127.0.0.1:5080 (bash's /dev/tcp; no curl needed).
port_answers() { (exec 3<>/dev/tcp/127.0.0.1/5080) 2>/dev/null; }

if port_answers; then
  echo "run.sh: 127.0.0.1:5080 is already in use; stop whatever listens there and try again." >&2
  exit 1
fi

data="${ZEPHRIN_LOCALSERVICE_DATA:-$HOME/.local/share/zephrin-localservice}"
mkdir -p "$data"
"$build/localservice/zephrin-localservice" --port 5080 --data "$data" --seed demo &
service=$!
cleanup() { kill "$service" ${xvfb:+"$xvfb"} 2>/dev/null || true; }
trap cleanup EXIT

# The client must not start before the service listens, nor against a service that failed.
for _ in $(seq 300); do
  port_answers && break
  if ! kill -0 "$service" 2>/dev/null; then
    echo "run.sh: zephrin-localservice stopped before it listened on 127.0.0.1:5080." >&2
    exit 1
  fi
  sleep 0.1
done
port_answers || { echo "run.sh: zephrin-localservice did not listen within 30 s." >&2; exit 1; }

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # -displayfd makes Xvfb print the display number once it accepts clients; the client aborts
  # if it starts before that.
  coproc XVFB { exec Xvfb :77 -screen 0 1400x900x24 -nolisten tcp -displayfd 1; }
  xvfb=$XVFB_PID
  if ! read -r -t 30 -u "${XVFB[0]}" _; then
    echo "run.sh: Xvfb could not start on :77 (is another X server using that display?)." >&2
    exit 1
  fi
  export DISPLAY=:77
  echo "No display found: the client runs in the virtual display :77 (import -display :77 -window root shot.png)."
fi

# The development build may keep the session tokens in an owner-only file when no keychain runs.
ZEPHRIN_DEV_TOKEN_FILE=1 "$build/shell/zephrin" "$@"
