#!/usr/bin/python3
"""Times the upload with "Nur Änderungen hochladen" of the 10,000-article site
to a local vsftpd, plain and with TLS (forced, session reuse required),
against lftp's mirror in the same run:

  - the full upload over 4 connections (no record yet, empty target folder)
    against "mirror -R --parallel=4";
  - the second upload of the unchanged site against
    "mirror -R --only-newer" after lftp's own full upload.

Rounds alternate between the two programs; the best of ROUNDS runs of each
counts. Usage: /usr/bin/python3 bench/sync/run.py [BUILD-DIR]
  (built with -DVENALTO_BENCH=ON; vsftpd needs root for its local logins)
SITE=folder takes that site instead of making one with secure_bench_site.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "secure"))
import run as secure  # noqa: E402  (the servers and the site of the secure upload benchmark)

BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
CLIENT = os.path.join(BUILD, "bench", "sync", "sync_upload_bench")
MAKESITE = os.path.join(BUILD, "bench", "secure", "secure_bench_site")
ROUNDS = int(os.environ.get("ROUNDS", "3"))
RECORD = ".venalto-manifest"


def timed(command, stdin=None):
    start = time.perf_counter()
    done = subprocess.run(command, check=True, capture_output=True, input=stdin, text=True)
    return time.perf_counter() - start, done.stdout


def lftp(port, tls, script):
    settings = "set net:max-retries 1; set ftp:passive-mode on; "
    settings += ("set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                 "set ssl:verify-certificate no; " if tls else "set ftp:ssl-allow no; ")
    return ["lftp", "-u", "%s,%s" % (secure.USER, secure.PASSWORD), "-e",
            settings + script + "; quit", "ftp://127.0.0.1:%d" % port]


def check(name, target, site_tree, record):
    arrived = secure.tree(target)
    arrived.pop(RECORD, None) if record else None
    if arrived != site_tree:
        sys.exit("%s: %d of %d files arrived as they are" % (
            name, sum(1 for k, v in arrived.items() if site_tree.get(k) == v), len(site_tree)))


def measure(label, tls, work, site, site_tree):
    proc, port, home, fingerprint = secure.start_vsftpd(work, tls)
    target = os.path.join(home, "ziel")
    project = os.path.join(work, "projekt-" + label)
    times = {"ours full": [], "ours second": [], "lftp full": [], "lftp second": []}
    try:
        for _ in range(ROUNDS):
            shutil.rmtree(target, ignore_errors=True)
            shutil.rmtree(project, ignore_errors=True)
            os.makedirs(project)
            ours = [CLIENT, "ftps" if tls else "ftp", "127.0.0.1", str(port), secure.USER, site,
                    "ziel", project + "/", fingerprint if tls else "-", "1", "4"]
            t, out = timed(ours, secure.PASSWORD + "\n")
            if "%d Dateien gesendet" % len(site_tree) not in out.replace(".", ""):
                sys.exit("ours full: " + out)
            check("ours full", target, site_tree, True)
            times["ours full"].append(t)
            t, out = timed(ours, secure.PASSWORD + "\n")
            if "0 Dateien gesendet" not in out:
                sys.exit("ours second sent files: " + out)
            times["ours second"].append(t)

            shutil.rmtree(target, ignore_errors=True)
            remote = "/%s/ziel" % home.lstrip("/")
            t, _ = timed(lftp(port, tls, "mirror -R --parallel=4 --no-perms %s %s" % (site, remote)))
            check("lftp full", target, site_tree, False)
            times["lftp full"].append(t)
            t, _ = timed(lftp(port, tls, "mirror -R --only-newer --no-perms %s %s" % (site, remote)))
            times["lftp second"].append(t)
    finally:
        proc.kill()
        proc.wait()
    best = {k: min(v) for k, v in times.items()}
    for k, v in times.items():
        print("%-5s %-12s %7.3f s  (runs: %s)" % (label, k, best[k], ", ".join("%.2f" % t for t in v)),
              flush=True)
    return [(label + " full, 4 connections vs lftp --parallel=4", best["ours full"] / best["lftp full"]),
            (label + " unchanged vs lftp --only-newer", best["ours second"] / best["lftp second"])]


def main():
    if not os.access(CLIENT, os.X_OK):
        sys.exit("missing %s (configure with -DVENALTO_BENCH=ON)" % CLIENT)
    for tool in ("lftp", "/usr/sbin/vsftpd"):
        if not shutil.which(tool):
            sys.exit("%s missing (scripts/packages.txt)" % tool)
    with tempfile.TemporaryDirectory() as work:
        site = os.environ.get("SITE")
        if not site:
            subprocess.run([MAKESITE, work], check=True, stdout=subprocess.DEVNULL)
            site = os.path.join(work, "site")
        site_tree = secure.tree(site)
        print("site: %d files, %.1f MB" % (len(site_tree), sum(site_tree.values()) / 1e6))
        ratios = measure("FTP", False, work, site, site_tree) + measure("FTPS", True, work, site, site_tree)
    ok = True
    for name, ratio in ratios:
        print("ratio %-48s %.2f (goal <= 1.00)" % (name + ":", ratio))
        ok = ok and ratio <= 1.0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
