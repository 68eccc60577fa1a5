#!/usr/bin/env bash
# Installs what the project needs, builds the release preset and starts the client.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/src/shell/ombrelirc ]; then
  exec build/release/src/shell/ombrelirc "$@"
fi
# The window arrives with the desktop application; until then the codec tool shows the build works.
exec build/release/tools/ombrelirc-codec --help
