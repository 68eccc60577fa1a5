#!/usr/bin/env bash
# Installs what the project needs, builds the release preset and starts the client.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/src/shell/ombrelirc "$@"
