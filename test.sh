#!/usr/bin/env bash
# Installs what the project needs, checks the source style, builds, and runs every test: the debug build's,
# the same tests again under the address and undefined-behaviour sanitizers, and a short smoke run of every
# fuzz target. In CI (CI=true, as .ci/run sets it) a skipped test fails the run; elsewhere a skip is shown
# with its reason.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/check-format.sh
jobs=$(nproc)
status=0

# The tests CTest's summary lists under "did not run" (skipped or disabled), one a line.
tests_not_run() {
  awk '/^The following tests did not run:/ { listing = 1; next }
       listing && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+/, ""); print; next }
       { listing = 0 }' "$1"
}

# Why each skipped case was skipped, from CTest's log of the last run.
skip_reasons() {
  grep -h -A1 -E ': Skipped$|^SKIP   :' "build/$1/Testing/Temporary/LastTest.log" | grep -v -E '^--$' || true
}

for preset in debug asan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log" || status=1
  not_run=$(tests_not_run "$log")
  rm -f "$log"
  if [ -n "$not_run" ]; then
    if [ "${CI:-}" = true ]; then
      echo "test.sh: in CI every test must run, but the $preset run did not run these:" >&2
      status=1
    else
      echo "test.sh: the $preset run skipped these (in CI they would fail the run):" >&2
    fi
    sed 's/^/  /' <<<"$not_run" >&2
    skip_reasons "$preset" | sed 's/^/    /' >&2
  fi
done
exit $status
