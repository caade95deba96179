#!/usr/bin/env bash
# `cmake --install` of a build under a prefix of its own: the layout, the
# desktop entry, the AppStream metainfo, the MIME type, the icons and the
# manual page as the desktop's tools read them, and the installed program
# making its per-user installation from the installed templates.
#   install-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blank"
id=io.github.venalto.Venalto
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Exactly these files besides the template folder.
( cd "$prefix" && find . -path ./share/venalto/data -prune -o \( -type f -o -type l \) -print | sort ) > "$work/got"
sort > "$work/want" <<LIST
./bin/venalto
./share/applications/$id.desktop
./share/doc/venalto/copyright
./share/icons/hicolor/128x128/apps/$id.png
./share/icons/hicolor/48x48/apps/$id.png
./share/icons/hicolor/scalable/apps/$id.svg
./share/man/man1/venalto.1.gz
./share/metainfo/$id.metainfo.xml
./share/mime/packages/$id.xml
LIST
diff -u "$work/want" "$work/got" || fail "installed files"
[ -x "$prefix/bin/venalto" ] || fail "bin/venalto is not executable"

# The template folder is templates/ without the developers' note on the tables.
( cd "$src/templates" && find . -type f ! -name artikel-tabelle.txt | sort ) > "$work/want-data"
( cd "$prefix/share/venalto/data" && find . -type f | sort ) > "$work/got-data"
diff -u "$work/want-data" "$work/got-data" || fail "template folder"
( cd "$src/templates" && while read -r f; do cmp -s "$f" "$prefix/share/venalto/data/$f" || echo "$f"; done < "$work/want-data" ) > "$work/changed"
[ ! -s "$work/changed" ] || fail "template files differ: $(cat "$work/changed")"
[ -f "$prefix/share/venalto/data/hilfe/index.htm" ] || fail "help pages"

# The desktop's own validators: no errors and no warnings (hints are advice).
desktop="$prefix/share/applications/$id.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
if grep -Eiq 'error|warning' <<<"$out"; then fail "desktop-file-validate: $out"; fi
grep -qx 'Exec=venalto %f' "$desktop" || fail "Exec"
grep -qx 'Categories=Office;WebDevelopment;' "$desktop" || fail "Categories"
grep -qx 'MimeType=application/x-venalto-project;' "$desktop" || fail "MimeType"
grep -qx "Icon=$id" "$desktop" || fail "Icon"
appstreamcli validate --no-net --strict "$prefix/share/metainfo/$id.metainfo.xml" >"$work/as" 2>&1 \
  || fail "appstreamcli validate: $(cat "$work/as")"
appstreamcli validate-tree --no-net --strict "$prefix" >"$work/as" 2>&1 \
  || fail "appstreamcli validate-tree: $(cat "$work/as")"

# The MIME database built from our file alone maps *.ifs to the type.
mkdir -p "$work/mime/packages"
cp "$prefix/share/mime/packages/$id.xml" "$work/mime/packages/"
XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" update-mime-database "$work/mime" 2>"$work/mime.err" || fail "update-mime-database: $(cat "$work/mime.err")"
[ ! -s "$work/mime.err" ] || fail "update-mime-database: $(cat "$work/mime.err")"
grep -q '^50:application/x-venalto-project:\*\.ifs$' "$work/mime/globs2" || fail "globs2: $(cat "$work/mime/globs2")"

# PNG sizes as their folders say (width and height from the IHDR chunk).
for size in 48 128; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x${h}"
done

# The manual page formats without a warning and names every command of --help.
man_out=$(man --warnings -E UTF-8 -l "$prefix/share/man/man1/venalto.1.gz" 2>&1 >/dev/null) || fail "man: $man_out"
[ -z "$man_out" ] || fail "man: $man_out"
page=$(MANWIDTH=200 man -E UTF-8 -l "$prefix/share/man/man1/venalto.1.gz" 2>/dev/null)
for opt in $("$prefix/bin/venalto" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  grep -qF -- "$opt" <<<"$page" || fail "the manual page lacks $opt"
done

# The installed program fills a first start from the installed templates,
# found beside its own folder under any prefix.
if [ -e /etc/venaltopfad.ini ]; then
  echo "SKIP first start: /etc/venaltopfad.ini exists on this machine"
else
  mkdir -p "$work/home"
  env -u VENALTO_SYSCONFDIR HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    "$prefix/bin/venalto" --new probe >"$work/new.out" 2>"$work/new.err" || fail "--new: $(cat "$work/new.err")"
  grep -q 'Venalto wurde für Sie eingerichtet' "$work/new.err" || fail "--new said: $(cat "$work/new.err")"
  [ "$(cat "$work/new.out")" = "$work/home/Venalto/probe.ifs" ] || fail "--new printed $(cat "$work/new.out")"
  ( cd "$work/home/Venalto/data" && find . -type f | sort ) > "$work/got-user"
  diff -u "$work/want-data" "$work/got-user" || fail "per-user template folder"
fi
echo "install layout OK"
