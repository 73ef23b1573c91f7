#!/usr/bin/env bash
# Captures the upload forms the shell posts and has busboy parse them; fails when busboy reads
# anything other than what was sent.
# Usage: run_multipart_check.sh <capture_forms binary> <work folder>
set -euo pipefail
capture_bin="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"

# The pinned parser is installed once per lock file, into the build tree.
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/parse_form.js" "$work/"
if ! cmp -s "$here/package-lock.json" "$work/node_modules/.installed-lock" 2>/dev/null; then
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$work/node_modules/.installed-lock"
fi

forms="$work/forms"
rm -rf "$forms"
"$capture_bin" "$forms" >"$work/cases.txt"
[[ -s "$work/cases.txt" ]] || { echo "no forms were captured" >&2; exit 1; }

while read -r name; do
  node "$work/parse_form.js" "$forms/$name.body" "$(cat "$forms/$name.type")" >"$forms/$name.parsed.json"
  node -e '
    const assert = require("assert");
    const [parsed, expected] = process.argv.slice(1).map((f) => JSON.parse(require("fs").readFileSync(f, "utf8")));
    assert.deepStrictEqual(parsed, expected);
  ' "$forms/$name.parsed.json" "$forms/$name.expected.json"
  echo "$name: busboy read what was sent"
done <"$work/cases.txt"
