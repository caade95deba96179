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
bash scripts/install-deps.sh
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
echo "Venalto startet mit dem Demo-Projekt $base/demo.ifs."
exec "$venalto" "$base/demo.ifs"
