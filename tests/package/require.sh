# Sourced by the package tests: require PROGRAM [DEBIAN-PACKAGE] skips the test (exit 77) when the program
# is missing, or fails it in CI, where every test program must be installed.
require() {
    command -v "$1" >/dev/null && return
    echo "missing $1 (Debian: ${2:-$1})"
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
}
