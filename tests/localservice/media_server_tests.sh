#!/usr/bin/env bash
# Runs the media server's own tests (node's test runner), the end-to-end one with this build's
# local service. Usage: media_server_tests.sh <zephrin-localservice binary>
set -euo pipefail
media="$(cd "$(dirname "$0")/../../localservice/media" && pwd)"
if [[ ! -d "$media/node_modules/werift" ]]; then
  echo "the media server's packages are not installed in $media: run scripts/deps.sh" >&2
  exit 1
fi
cd "$media"
ZEPHRIN_LOCALSERVICE="$1" exec node --test test/*.test.mjs
