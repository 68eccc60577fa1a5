#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it, naming the files.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.inl' '*.c')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run -Werror "${files[@]}" 2>"$report"; then
  grep -oE '^[^ :]+:[0-9]+:[0-9]+: error' "$report" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
  echo "Run: git ls-files '*.cpp' '*.h' '*.inl' '*.c' | xargs clang-format -i" >&2
  exit 1
fi
