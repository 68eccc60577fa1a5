#!/usr/bin/env bash
# Builds the Debian package from the build folder ($1) into a temporary folder and checks what it holds:
# its control fields, its files where the program looks for them, no path into the build tree, and that
# apt can resolve its dependencies on this system.
set -u
source "$(dirname "$0")/require.sh"
require cpack cmake
require dpkg-deb dpkg
require dpkg-shlibdeps dpkg-dev
require desktop-file-validate desktop-file-utils
require readelf binutils
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb=$(ls "$work"/ombrelirc_*_"$(dpkg --print-architecture)".deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { ls "$work"; echo "FAIL no ombrelirc_*.deb"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "ombrelirc" ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = "net" ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6multimedia6 libqt6network6 libssl3 qt6-qpa-plugins; do
    grep -Fqx "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for path in \
    '\./usr/bin/ombrelirc' \
    '\./usr/lib(/[^/]+)?/ombrelirc/ombrelirc-sound\.so' \
    '\./usr/lib(/[^/]+)?/ombrelirc/ombrelirc-http\.so' \
    '\./usr/lib(/[^/]+)?/ombrelirc/ombrelirc-tls\.so' \
    '\./usr/share/applications/io\.github\.ombrelirc\.OmbrelIRC\.desktop' \
    '\./usr/share/icons/hicolor/scalable/apps/io\.github\.ombrelirc\.OmbrelIRC\.svg' \
    '\./usr/share/metainfo/io\.github\.ombrelirc\.OmbrelIRC\.metainfo\.xml' \
    '\./usr/share/OmbrelIRC/Servers/Libera\.Chat\.txt'; do
    grep -Eqx "$path" <<<"$contents" || fail "package lacks $path"
done

dpkg-deb --extract "$deb" "$work/root"
# OpenSSL comes with the TLS module at the first encrypted connect; the program itself starts without it.
if readelf -d "$work/root/usr/bin/ombrelirc" | grep -Eq 'NEEDED.*\[lib(ssl|crypto)\.'; then
    fail "the program links OpenSSL itself"
fi
desktop-file-validate "$work/root/usr/share/applications/io.github.ombrelirc.OmbrelIRC.desktop" ||
    fail "installed desktop entry does not validate"
exec_line=$(grep -m1 '^Exec=' "$work/root/usr/share/applications/io.github.ombrelirc.OmbrelIRC.desktop")
[ -x "$work/root/usr/bin/${exec_line#Exec=}" ] || fail "the desktop entry starts '${exec_line#Exec=}', not in /usr/bin"
if grep -rlqF "$(cd "$build" && pwd -P)" "$work/root"; then
    fail "files refer to the build folder: $(grep -rlF "$(cd "$build" && pwd -P)" "$work/root" | tr '\n' ' ')"
fi

if command -v apt-get >/dev/null; then
    apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt cannot install the package"; }
fi
exit $((failures > 0))
