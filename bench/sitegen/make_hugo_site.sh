#!/usr/bin/env bash
# Makes a plain Hugo site with as many pages as a generated shop has: one
# section per group, one content page per article with a ten-line
# description and a picture, minimal layouts. Usage:
#   make_hugo_site.sh FOLDER ARTICLES GROUPS
set -euo pipefail
out=$1
articles=${2:-10000}
groups=${3:-200}
rm -rf "$out"
mkdir -p "$out/layouts/_default" "$out/content" "$out/static"
cat > "$out/config.toml" <<'TOML'
baseURL = "http://example.org/"
title = "Bench"
disableKinds = ["taxonomy", "term", "RSS", "sitemap", "robotsTXT", "404"]
TOML
cat > "$out/layouts/_default/single.html" <<'HTML'
<html><head><title>{{ .Title }}</title></head><body>
<p><b>{{ .Title }}</b></p><img src="/{{ .Params.bild }}">
<p>Nummer: {{ .Params.nummer }} Preis: {{ .Params.preis }}</p>
{{ .Content }}
</body></html>
HTML
cat > "$out/layouts/_default/list.html" <<'HTML'
<html><head><title>{{ .Title }}</title></head><body><table>
{{ range .Pages }}<tr><td><a href="{{ .RelPermalink }}">{{ .Title }}</a></td><td>{{ .Params.preis }}</td></tr>
{{ end }}</table></body></html>
HTML
for p in $(seq 1 50); do
  head -c 30000 /dev/urandom > "$out/static/bild$(printf %02d "$p").jpg"
done
/usr/bin/python3 - "$out/content" "$articles" "$groups" <<'PY'
import os, sys
root, n, g = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for k in range(g):
    d = os.path.join(root, "gruppe-%03d" % (k + 1))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "_index.md"), "w") as f:
        f.write('---\ntitle: "Gruppe %03d"\n---\n' % (k + 1))
for i in range(n):
    d = os.path.join(root, "gruppe-%03d" % (i % g + 1))
    lines = "\n\n".join("Beschreibungszeile %d des Artikels %05d mit etwas Text." % (l + 1, i) for l in range(10))
    with open(os.path.join(d, "artikel-%05d.md" % i), "w") as f:
        f.write('---\ntitle: "Artikel %05d"\nnummer: "A%05d"\npreis: "12.34"\nbild: "bild%02d.jpg"\n---\n%s\n'
                % (i, i, i % 50 + 1, lines))
PY
