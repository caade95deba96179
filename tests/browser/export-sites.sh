#!/bin/sh
# Generates the test sites with the real program: a base folder with
# the template folder, one project per site holding the fixture catalogue
# (imported from an Excel sheet) and the fixture trader's settings, and the
# demo project of "venalto --make-demo"; then "venalto --export" of each.
# Prints the site folders as shell assignments for the browser tests.
#   export-sites.sh VENALTO OUTDIR
set -eu
venalto=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
templates=${VENALTO_TEMPLATES:-$here/../../templates}
rm -rf "$out"
mkdir -p "$out/etc" "$out/base"
cp -r "$templates" "$out/base/data"
printf '[Pfad]\r\nPfad=%s\r\n' "$out/base" > "$out/etc/venaltopfad.ini"
# A home of its own, so the program's per-user settings stay in $out.
mkdir -p "$out/home"
export VENALTO_SYSCONFDIR="$out/etc" QT_QPA_PLATFORM=offscreen HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"
/usr/bin/python3 - "$out/artikel.xls" <<'PY'
import sys, xlwt
rows = [("Kaffee", "Arabica Hochland 500 g", "K-100", "12,50"), ("Kaffee", "Espresso Crema 1 kg", "K-200", "21,90"),
        ("Tee & Zubeh\u00f6r", "Darjeeling First Flush", "T-10", "8,95"), ("Tee & Zubeh\u00f6r", "Teekanne Glas 1,2 l", "Z-7", "125")]
wb = xlwt.Workbook()
ws = wb.add_sheet("Artikel")
for r, row in enumerate(rows, start=1):
    for c, v in enumerate(row):
        ws.write(r, c, v)
wb.save(sys.argv[1])
PY
# name kind land
for site in "shop 0 D" "auction 1 D" "showroom 2 D" "austria 0 A" "switzerland 0 S"; do
  set -- $site
  "$venalto" --new "$1" >/dev/null
  "$venalto" --import "$out/base/$1.ifs" "$out/artikel.xls" >/dev/null
  { printf '[Pfad]\nPfad=%s\n[Sort]\nJa=0\n[Land]\n' "$1"
    case $3 in D) printf 'D=1\nA=0\nS=0\n';; A) printf 'D=0\nA=1\nS=0\n';; S) printf 'D=0\nA=0\nS=1\n';; esac
    printf '[Auktion]\nJa=%s\n' "$2"
    printf '[Adresse]\nName=Kaffeehaus Beispiel\nStrasse=Marktstra\337e 5\nPLZ=12345\nOrt=Musterstadt\nTelefon=01234 5678\nTelefax=\nEmail=bestellung@kaffeehaus.example\n'
    printf '[Bank]\nBank=\nKonto=\nBLZ=\n[Home]\nHome=http://www.kaffeehaus.example\n[FTP]\nServer=\nFtpordner=\n'
    printf '[Versand]\nD=1\nNN=1\nVK=1\nBE=0\nKK=0\nBL=0\nBAB=0\nRE=1\nRedarf=nur Stammkunden\nMB=0\nMBT=\nLZ=0\nLZT=\n'
    printf 'A=1\nANN=1\nAVK=1\nABE=0\nAKK=0\nABL=0\nARE=0\nABAB=0\nAMB=0\nAMBT=\nALZ=0\nALZT=\n'
    printf '[AGB]\nkeineagb=0\nmailagb=1\neigeneagb=0\nsiebentage=1\nLogo=\n'
  } | sed 's/$/\r/' > "$out/base/$1.ifs"
  mkdir -p "$out/$1-site"
  "$venalto" --export "$out/base/$1.ifs" "$out/$1-site" >/dev/null
done
"$venalto" --make-demo "$out/base" >/dev/null
mkdir -p "$out/demo-site"
"$venalto" --export "$out/base/demo.ifs" "$out/demo-site" >/dev/null
echo "VENALTO_SITE_DEMO=$out/demo-site"
echo "VENALTO_SITE_SHOP=$out/shop-site"
echo "VENALTO_SITE_AUCTION=$out/auction-site"
echo "VENALTO_SITE_SHOWROOM=$out/showroom-site"
echo "VENALTO_SITE_AUSTRIA=$out/austria-site"
echo "VENALTO_SITE_SWITZERLAND=$out/switzerland-site"
