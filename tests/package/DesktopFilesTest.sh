#!/usr/bin/env bash
# Validates the desktop entry in the data folder ($1) and the AppStream description configured from it
# in the build's data folder ($2) as the desktop and software centres read them.
set -u
source "$(dirname "$0")/require.sh"
require desktop-file-validate desktop-file-utils
require appstreamcli appstream
data=$1
built=$2
failures=0
desktop-file-validate "$data/io.github.ombrelirc.OmbrelIRC.desktop" || failures=$((failures + 1))
appstreamcli validate --no-net "$built/io.github.ombrelirc.OmbrelIRC.metainfo.xml" || failures=$((failures + 1))
exit $((failures > 0))
