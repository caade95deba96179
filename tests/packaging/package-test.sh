#!/usr/bin/env bash
# The Debian package as scripts/package.sh builds it: its control fields, its
# files, lintian, and the package unpacked with dpkg -x into a throw-away
# root running from there.
#   package-test.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
id=io.github.venalto.Venalto
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(bash "$src/scripts/package.sh" "$build" 2>"$work/build.log") || { tail -n 40 "$work/build.log" >&2; fail "package build"; }
[ -f "$deb" ] || fail "no package: $deb"
echo "package: $deb ($(stat -c %s "$deb") bytes)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = venalto ] || fail "Package"
[ "$(field Version)" = 1.1-1 ] || fail "Version $(field Version)"
[ -n "$(field Section)" ] && [ "$(field Priority)" = optional ] || fail "Section/Priority"
grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+>$' <<<"$(field Maintainer)" || fail "Maintainer $(field Maintainer)"
depends=$(field Depends)
echo "Depends: $depends"
# The platform plugin dpkg-shlibdeps cannot see, and the package of every
# library the program links.
dep_names=$(sed -e 's/ *([^)]*)//g' -e 's/, */\n/g' <<<"$depends")
grep -qxF qt6-qpa-plugins <<<"$dep_names" || fail "Depends lacks qt6-qpa-plugins"
grep -qxF qt6-image-formats-plugins <<<"$dep_names" || fail "Depends lacks qt6-image-formats-plugins (WebP)"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/venalto > "$work/venalto"
needed=$(readelf -d "$work/venalto" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "no NEEDED entries"
for soname in $needed; do
  lib=$(ldd "$work/venalto" | sed -n "s|^[[:space:]]*$soname => \(/[^ ]*\) .*|\1|p")
  # The dynamic loader (needed for thread-local storage) is listed by its path alone.
  [ -n "$lib" ] || lib=$(ldd "$work/venalto" | sed -n "s|^[[:space:]]*\(/[^ ]*/$soname\) (.*|\1|p")
  [ -n "$lib" ] || fail "$soname is not found"
  # dpkg knows a library by /lib or /usr/lib, whichever its package used.
  pkg=""
  for path in "$lib" "${lib#/usr}" "/usr$lib"; do
    pkg=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1) && [ -n "$pkg" ] && break
  done
  [ -n "$pkg" ] || fail "no package holds $lib"
  grep -qxF "$pkg" <<<"$dep_names" || fail "Depends lacks $pkg (for $soname)"
done
# Nothing of the tests or of the sanitizer build.
if grep -Eiq 'gtest|gmock|benchmark|asan|ubsan|xvfb|python|chromium|lintian|dpkg-dev' <<<"$depends"; then
  fail "Depends names a test tool: $depends"
fi
[ "$(field Recommends)" = "gnome-keyring, xdg-utils, adwaita-icon-theme" ] || fail "Recommends $(field Recommends)"

# The files, owned by root, the binary stripped.
dpkg-deb -c "$deb" > "$work/contents"
for f in usr/bin/venalto usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/mime/packages/$id.xml usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/icons/hicolor/48x48/apps/$id.png usr/share/icons/hicolor/128x128/apps/$id.png \
         usr/share/man/man1/venalto.1.gz usr/share/doc/venalto/copyright \
         usr/share/doc/venalto/changelog.Debian.gz usr/share/venalto/data/index.htm \
         usr/share/venalto/data/hilfe/index.htm usr/share/venalto/data/artikel.dbf; do
  grep -q " \./$f\$" "$work/contents" || fail "the package lacks $f"
done
if grep -v ' root/root ' "$work/contents" | grep -q .; then fail "files not owned by root"; fi
if grep -q 'artikel-tabelle.txt\|/include/\|\.a$' "$work/contents"; then fail "developer files in the package"; fi

# lintian: no errors, and no warnings either beyond the overrides.
lintian --fail-on error,warning "$deb" > "$work/lintian" 2>&1 || { cat "$work/lintian" >&2; fail "lintian"; }
echo "lintian: $(grep -v 'running with root privileges' "$work/lintian" || echo clean)"

# Unpacked into a throw-away root and run from there.
root="$work/root"
dpkg -x "$deb" "$root"
venalto="$root/usr/bin/venalto"
file "$venalto" | grep -q 'stripped' && ! file "$venalto" | grep -q 'not stripped' || fail "binary not stripped"
"$venalto" --help > "$work/help" || fail "--help"
grep -q -- '--export' "$work/help" || fail "--help: $(cat "$work/help")"

# The demo shop from the unpacked package: a base folder filled from the
# package's template folder, the demo project, and its export.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
base="$work/base"
mkdir -p "$work/etc" "$HOME"
mkdir -p "$base"
cp -r "$root/usr/share/venalto/data" "$base/data"
printf '[Pfad]\r\nPfad=%s\r\n' "$base" > "$work/etc/venaltopfad.ini"
VENALTO_SYSCONFDIR="$work/etc" "$venalto" --make-demo "$base" >/dev/null || fail "--make-demo"
VENALTO_SYSCONFDIR="$work/etc" "$venalto" --export "$base/demo.ifs" "$work/shop" > "$work/export.out" 2>"$work/export.err" \
  || fail "--export: $(cat "$work/export.err")"
# The demo is a shop after today's rules whose orders go through the web
# space: its note on the texts copied goes to standard error; anything else
# there is a fault.
grep -v -e '^Für den Shop nach heutigem Recht wurden unsere Mustertexte' \
  "$work/export.err" > "$work/export.other" || true
grep -q '^Für den Shop nach heutigem Recht wurden unsere Mustertexte' "$work/export.err" || fail "--export did not note the texts"
[ ! -s "$work/export.other" ] || fail "--export said: $(cat "$work/export.other")"
for f in index.htm menu.htm data.js preise.xls warenkorb.htm agb.htm bestellung.php bestellung-config.php; do
  [ -s "$work/shop/$f" ] || fail "the exported shop lacks $f"
done
grep -q "Shopseiten erzeugt: $work/shop/index.htm" "$work/export.out" || fail "--export printed $(cat "$work/export.out")"

# A first start of the unpacked program fills ~/Venalto from the package.
if [ -e /etc/venaltopfad.ini ]; then
  echo "SKIP first start: /etc/venaltopfad.ini exists on this machine"
else
  "$venalto" --new probe >/dev/null 2>"$work/new.err" || fail "--new: $(cat "$work/new.err")"
  grep -q 'Venalto wurde für Sie eingerichtet' "$work/new.err" || fail "--new said: $(cat "$work/new.err")"
  diff -r "$root/usr/share/venalto/data" "$HOME/Venalto/data" >/dev/null || fail "per-user template folder"
fi
echo "package OK"
