#!/usr/bin/env bash
# Captures the upload forms the shell posts and has busboy parse them; fails when busboy reads
# anything other than what was sent.
# Usage: run_multipart_check.sh <capture_forms binary> <work folder>
set -euo pipefail
capture_bin="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"

# The pinned parser is installed once per lock file, into the build tree.
"$here/../../support/npm_ci_once.sh" "$here" "$work" parse_form.js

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
