#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run again: it only
# calls apt when a package is missing. Run as root.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build ccache g++ pkg-config git
  # Qt 6.4 and the libraries the client and the local service use
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev libqt6svg6 libqt6sql6-sqlite
  qcoro-qt6-dev qtkeychain-qt6-dev libsodium-dev
  # QML modules are separate packages and do not pull each other in
  qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qttest
  # attachments: audio playback and the media backend
  qt6-multimedia-dev qml6-module-qtmultimedia gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # voice messages: recorded with GStreamer itself; -bad brings webrtcdsp (noise suppression, gain
  # control) and voaacenc (the m4a fallback)
  libgstreamer1.0-dev gstreamer1.0-plugins-bad
  # the room signalling protocol: its .proto files are generated at build time, compiled by protoc
  protobuf-compiler libprotobuf-dev
  # voice rooms: webrtcbin (in -bad) needs libnice's ICE elements; the engine builds against
  # webrtcbin's, SDP, RTP and app-sink headers and calls libnice itself (loopback addresses,
  # candidate checks)
  gstreamer1.0-nice libgstreamer-plugins-bad1.0-dev libgstreamer-plugins-base1.0-dev libnice-dev
  # the save dialog's own (non-native) implementation lists folders with it
  qml6-module-qt-labs-folderlistmodel
  # noise suppression: wasm2c 1.0.32 translates the pinned RNNoise WebAssembly build to C at build
  # time, and its runtime source (wasm-rt-impl.c) is compiled with our settings
  wabt
  # tests, benchmarks and screenshots
  libbenchmark-dev xvfb xauth libgl1-mesa-dri fonts-dejavu-core fonts-noto-color-emoji imagemagick procps
  curl
  # desktop notifications: the test runs dunst (with dunstctl) on a session bus of its own
  # (dbus-run-session, dbus-monitor, dbus-send)
  dunst dbus-daemon dbus-bin
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# The build generates the room protocol schema under Node, and the conformance tests run npm
# packages under it. A Node.js that came from elsewhere brings its own npm; only a machine
# without npm gets Debian's.
if ! command -v npm >/dev/null 2>&1; then
  for package in nodejs npm; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The local service's media server (localservice/media) runs on Node with the packages its lock
# file pins. They are installed here, once per lock file, not at build or run time.
media="$(cd "$(dirname "$0")/../localservice/media" && pwd)"
if ! cmp -s "$media/package-lock.json" "$media/node_modules/.installed-lock" 2>/dev/null; then
  echo "Installing the media server's npm packages"
  (cd "$media" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$media/package-lock.json" "$media/node_modules/.installed-lock"
fi
