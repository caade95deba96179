#!/usr/bin/env bash
# Checks that what the demo and the package install (install-deps.sh build)
# brings no server, browser or office package, with everything these pull in.
# apt resolves the list against an empty package status, as on a clean
# container, so what this machine already has hides nothing.
#   bash scripts/check-build-deps.sh [PACKAGE...]   (default: the build section)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then
  pkgs=("$@")
else
  mapfile -t pkgs < <(bash "$here/install-deps.sh" --list build)
fi
closure=$(apt-get -s -o Dir::State::status=/dev/null install --no-install-recommends "${pkgs[@]}" 2>/dev/null |
  awk '/^Inst / { print $2 }')
if [ -z "$closure" ]; then
  echo "check-build-deps.sh: apt-get could not resolve ${pkgs[*]}" >&2
  exit 1
fi
names='^(apache2|apache2-bin|nginx.*|lighttpd|vsftpd|proftpd.*|pure-ftpd.*|openssh-server|openssh-sftp-server|dropbear.*|exim4-daemon.*|postfix|mariadb-server.*|mysql-server.*|postgresql-[0-9].*|php[0-9.]*-fpm|libapache2-mod-php.*|chromium.*|firefox.*|epiphany-browser|libreoffice.*|gnumeric|abiword)$'
roles='^(httpd|httpd-cgi|ftp-server|ssh-server|mail-transport-agent|www-browser|x-www-browser|gnome-www-browser)$'
# shellcheck disable=SC2086
found=$({
  grep -E "$names" <<<"$closure" || true
  apt-cache show --no-all-versions $closure 2>/dev/null | awk -v re="$roles" '
    /^Package: / { pkg = $2 }
    /^Provides: / {
      sub(/^Provides: /, "")
      n = split($0, v, /, */)
      for (i = 1; i <= n; i++) { sub(/ .*/, "", v[i]); if (v[i] ~ re) print pkg " (" v[i] ")" }
    }'
} | sort -u)
if [ -n "$found" ]; then
  echo "These packages would come with ${pkgs[*]}; they are no part of building or running:" >&2
  echo "$found" >&2
  exit 1
fi
