#!/usr/bin/env bash
# Fails when a client library includes a header of a library above it (or of a sibling on its
# own floor). The floors, lowest first; each line may use its own and every lower line's folders.
set -euo pipefail
cd "$(dirname "$0")/../client"

floors=(
  "core"
  "i18n"
  "state"
  "net"
  "hub"
  "account"
  "community"
  "notifications voice messaging links"
  "frame"
  "session"
)

allowed=""
status=0
for floor in "${floors[@]}"; do
  below="$allowed"
  for folder in $floor; do
    [[ -d "$folder" ]] || continue
    mine="$below $folder"
    while IFS=: read -r file line include; do
      target="${include#*\"}"
      target="${target%%/*}"
      [[ -d "$target" ]] || continue # a header beside the file, or a generated one
      if [[ " $mine " != *" $target "* ]]; then
        echo "client/$file:$line: '$folder' may not include '$target' (${include//[[:space:]]/ })"
        status=1
      fi
    done < <(grep -rn --include='*.h' --include='*.cpp' -E '^#include "[a-z_]+/' "$folder" || true)
    # Its views import the view modules of the same floors (Zephrin.Community is community/qml),
    # plus the shared look.
    while IFS=: read -r file line import; do
      module="${import#import Zephrin.}"
      module="${module,,}"
      if [[ " $mine ui " != *" $module "* ]]; then
        echo "client/$file:$line: the views of '$folder' may not import Zephrin.${import#import Zephrin.}"
        status=1
      fi
    done < <(grep -rn --include='*.qml' -E '^import Zephrin\.[A-Za-z]+$' "$folder" 2>/dev/null || true)
  done
  allowed="$allowed $floor"
done

# The shared look sits below every view module and uses none of them.
if grep -rn -E '^import Zephrin\.' ui/qml | grep -v 'import Zephrin.Ui$'; then
  echo "client/ui/qml may import only itself"
  status=1
fi

if ((status == 0)); then
  echo "layers: every include points down"
fi
exit $status
