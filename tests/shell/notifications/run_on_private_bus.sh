#!/usr/bin/env bash
# Runs a test on a session bus and a virtual display of its own, so the notification service it
# starts serves only it. The bus reads service files from $ZEPHRIN_TEST_BUS_SERVICES, which starts
# empty: the machine's own notification daemons are not activatable there.
# Usage: run_on_private_bus.sh <test> [arguments...]. Exits 77 (skipped) when a tool is missing.
set -euo pipefail

for tool in Xvfb dbus-run-session dbus-monitor dunst dunstctl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/services"
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# Xvfb picks a free display number and writes it once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! read -r -t 30 display <"$work/display" || [[ -z $display ]]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export DISPLAY=":$display" ZEPHRIN_TEST_BUS_SERVICES="$work/services"
status=0
dbus-run-session --config-file="$work/session.conf" -- "$@" || status=$?
exit "$status"
