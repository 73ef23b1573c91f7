#!/usr/bin/env bash
# Copies a pinned npm project into a work folder and installs it there, once per lock file.
# Usage: npm_ci_once.sh <source folder> <work folder> <file>... (package.json and
# package-lock.json are always copied)
set -euo pipefail
source_dir="$1"
work="$2"
shift 2

mkdir -p "$work"
for file in package.json package-lock.json "$@"; do
  cp "$source_dir/$file" "$work/"
done
if ! cmp -s "$source_dir/package-lock.json" "$work/node_modules/.installed-lock" 2>/dev/null; then
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$source_dir/package-lock.json" "$work/node_modules/.installed-lock"
fi
