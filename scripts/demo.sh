#!/usr/bin/env bash
# Builds Venalto and starts it on a demo installation inside the checkout:
#   demo/etc/venaltopfad.ini      the path-settings file (VENALTO_SYSCONFDIR)
#   demo/venalto/                 the base folder
#   demo/venalto/data/            the template folder (from templates/)
#   demo/venalto/demo.ifs         the demo project, with its folder demo/venalto/demo/
# Without a display it exports the demo shop instead and says where it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build
build="$root/build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENALTO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target venalto
venalto="$build/src/app/venalto"

demo="$root/demo"
base="$demo/venalto"
mkdir -p "$demo/etc" "$base"
printf '[Pfad]\r\nPfad=%s\r\n' "$base" > "$demo/etc/venaltopfad.ini"
rm -rf "$base/data"
cp -r "$root/templates" "$base/data"
export VENALTO_SYSCONFDIR="$demo/etc"
if [ ! -f "$base/demo.ifs" ]; then
  "$venalto" --make-demo "$base"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Keine grafische Anzeige: der Demo-Shop wird ohne Fenster erzeugt."
  "$venalto" --export "$base/demo.ifs" "$demo/shop"
  exit 0
fi
# The project's FTP password lives in the desktop's keyring. A desktop
# without one (a bare X server, a window manager alone) would refuse to
# load the project, so the demo then brings a keyring of its own.
secrets_reachable() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && return 0
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListActivatableNames 2>/dev/null | grep -q '"org.freedesktop.secrets"'
}
echo "Venalto startet mit dem Demo-Projekt $base/demo.ifs."
if secrets_reachable; then
  exec "$venalto" "$base/demo.ifs"
fi
echo "Kein Schlüsselbund erreichbar: die Demo nimmt einen eigenen in $demo/keyring."
mkdir -p "$demo/keyring"
chmod 700 "$demo/keyring"
exec dbus-run-session -- bash -c '
  printf %s venalto-demo | XDG_DATA_HOME="$1" gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
  "$2" "$3"
  rc=$?
  kill "$daemon" 2>/dev/null
  exit $rc' demo-keyring "$demo/keyring" "$venalto" "$base/demo.ifs"
