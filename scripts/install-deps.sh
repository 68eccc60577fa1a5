#!/usr/bin/env bash
# Installs the Debian packages of scripts/deps.txt that are missing (as root, or through sudo), then
# unpacks ircd-irc2 for the tests (install_irc2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=no

apt_update_once() {
  [ "$updated" = yes ] || $sudo apt-get update
  updated=yes
}

install_packages() {
  local wanted missing=()
  mapfile -t wanted < <(grep -v '^\s*#' "$here/deps.txt" | sed 's/\s.*//' | grep -v '^$')
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  apt_update_once
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# irc2's package conflicts with ngircd's, so its .deb is unpacked beside the system into
# /opt/ombrel-test/ircd-irc2/pkg. The binary has its file paths compiled in (/etc/ircd/ircd.conf,
# /var/run/ircd/ircd.pid, ...) and no option for them, so the copy the tests run
# (/opt/ombrel-test/ircd-irc2/ircd) has them rewritten, padded to the same length, to bare file
# names: it reads and writes them in its working folder.
install_irc2() {
  local dest=/opt/ombrel-test/ircd-irc2 cache=/var/cache/ombrel-test
  [ -x "$dest/ircd" ] && return 0
  echo "Unpacking ircd-irc2 into $dest"
  $sudo mkdir -p "$cache" "$dest"
  if ! (cd "$cache" && $sudo apt-get download ircd-irc2); then
    apt_update_once
    (cd "$cache" && $sudo apt-get download ircd-irc2)
  fi
  local deb
  deb=$(ls -t "$cache"/ircd-irc2_*.deb | head -n 1)
  $sudo rm -rf "$dest/pkg"
  $sudo dpkg-deb -x "$deb" "$dest/pkg"
  $sudo perl -0777 -pe 'for my $p ("/etc/ircd/", "/var/run/ircd/", "/var/log/ircd/") {
      s{\Q$p\E([A-Za-z0-9._]+)\0}{$1 . ("\0" x (length($p) + 1))}ge }' \
    "$dest/pkg/usr/sbin/ircd" | $sudo tee "$dest/ircd.new" >/dev/null
  $sudo chmod 755 "$dest/ircd.new"
  $sudo mv "$dest/ircd.new" "$dest/ircd"
}

install_packages
install_irc2
