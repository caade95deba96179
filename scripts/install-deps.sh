#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt (as root, or through sudo).
#   bash scripts/install-deps.sh build         what building, packaging and running need
#   bash scripts/install-deps.sh test          what the tests add
#   bash scripts/install-deps.sh build test    both (scripts/test.sh)
#   bash scripts/install-deps.sh --list SECTION...   prints the packages, installs nothing
# Without a section it installs "build". A server the test section brings
# (FTP, SSH, web) starts at once on Debian; the tests start their own on
# loopback, so each server service this run installed is stopped and
# disabled again. Services that were there before are left alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

list=0
sections=()
for arg in "$@"; do
  case "$arg" in
    --list) list=1 ;;
    build | test) sections+=("$arg") ;;
    *)
      echo "install-deps.sh: unknown section \"$arg\" (build, test, --list)" >&2
      exit 2
      ;;
  esac
done
[ ${#sections[@]} -gt 0 ] || sections=(build)

# The packages of one section: the lines after "# == NAME ==" up to the next such line.
section_packages() {
  awk -v want="$1" '
    /^# == [a-z]+ ==/ { current = $3; next }
    { sub(/#.*/, "") }
    current == want && NF { print $1 }' "$here/packages.txt"
}

pkgs=()
for s in "${sections[@]}"; do
  mapfile -t -O "${#pkgs[@]}" pkgs < <(section_packages "$s")
done
wants_test=0
for s in "${sections[@]}"; do [ "$s" = test ] && wants_test=1; done

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${pkgs[@]}"
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for p in "${pkgs[@]}"; do
  installed "$p" || missing+=("$p")
done
# Debian's nodejs comes without npm; a nodejs that bundles npm conflicts with Debian's npm.
if [ "$wants_test" -eq 1 ]; then
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

# Server packages the test section brings (also as a dependency) and their services.
servers=(apache2:apache2 vsftpd:vsftpd openssh-server:ssh)
new_servers=()
for entry in "${servers[@]}"; do
  installed "${entry%%:*}" || new_servers+=("$entry")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

for entry in "${new_servers[@]}"; do
  package=${entry%%:*}
  service=${entry#*:}
  installed "$package" || continue
  echo "install-deps.sh: $package was installed for the tests; its service $service is stopped and disabled." >&2
  if [ -d /run/systemd/system ]; then
    $SUDO systemctl disable --now "$service" >/dev/null 2>&1 || true
  else
    $SUDO service "$service" stop >/dev/null 2>&1 || true
    $SUDO update-rc.d "$service" disable >/dev/null 2>&1 || true
  fi
  # Without systemd the socket units do not exist; with it, ssh may also listen through ssh.socket.
  if [ -d /run/systemd/system ] && [ "$service" = ssh ]; then
    $SUDO systemctl disable --now ssh.socket >/dev/null 2>&1 || true
  fi
done
