#!/usr/bin/python3
"""Times the upload with "Nur Änderungen hochladen" of the 10,000-article site
to a local vsftpd, plain and with TLS (forced, session reuse required), and
to a local sshd over SFTP, against lftp's mirror in the same run:

  - the full upload over 4 connections (no record yet, empty target folder)
    against "mirror -R --parallel=4";
  - the second upload of the unchanged site against
    "mirror -R --only-newer" after lftp's own full upload.

Rounds alternate between the two programs; the best of ROUNDS runs of each
counts. Usage: /usr/bin/python3 bench/sync/run.py [BUILD-DIR]
  (built with -DVENALTO_BENCH=ON; vsftpd needs root for its local logins)
SITE=folder takes that site instead of making one with secure_bench_site;
PROTOCOLS=ftp,ftps,sftp (the default) names the servers to time.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import upload_bench as servers  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
CLIENT = os.path.join(BUILD, "bench", "sync", "sync_upload_bench")
MAKESITE = os.path.join(BUILD, "bench", "secure", "secure_bench_site")
ROUNDS = int(os.environ.get("ROUNDS", "3"))
PROTOCOLS = os.environ.get("PROTOCOLS", "ftp,ftps,sftp").split(",")
SSH = ("ssh -a -x -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no "
       "-o PubkeyAuthentication=no -o LogLevel=ERROR")
RECORD = ".venalto-manifest"


def timed(command, stdin=None):
    start = time.perf_counter()
    done = subprocess.run(command, check=True, capture_output=True, input=stdin, text=True)
    return time.perf_counter() - start, done.stdout


def lftp(port, protocol, script):
    settings = "set net:max-retries 1; "
    if protocol == "sftp":
        settings += "set sftp:connect-program '%s'; " % SSH
        return ["lftp", "-u", "%s,%s" % (servers.USER, servers.PASSWORD), "-e",
                settings + script + "; quit", "sftp://127.0.0.1:%d" % port]
    settings += "set ftp:passive-mode on; "
    settings += ("set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                 "set ssl:verify-certificate no; " if protocol == "ftps" else "set ftp:ssl-allow no; ")
    return ["lftp", "-u", "%s,%s" % (servers.USER, servers.PASSWORD), "-e",
            settings + script + "; quit", "ftp://127.0.0.1:%d" % port]


def measure(label, protocol, work, site, site_tree):
    if protocol == "sftp":
        proc, port, home, fingerprint = servers.start_sshd(work)
    else:
        proc, port, home, fingerprint = servers.start_vsftpd(work, protocol == "ftps")
    target = os.path.join(home, "ziel")
    project = os.path.join(work, "projekt-" + label)
    times = {"ours full": [], "ours second": [], "lftp full": [], "lftp second": []}
    try:
        for _ in range(ROUNDS):
            shutil.rmtree(target, ignore_errors=True)
            shutil.rmtree(project, ignore_errors=True)
            os.makedirs(project)
            ours = [CLIENT, protocol, "127.0.0.1", str(port), servers.USER, site,
                    "ziel", project + "/", fingerprint if protocol != "ftp" else "-", "1", "4"]
            t, out = timed(ours, servers.PASSWORD + "\n")
            if "%d Dateien gesendet" % len(site_tree) not in out.replace(".", ""):
                sys.exit("ours full: " + out)
            servers.check_arrived("ours full", target, site_tree, skip=(RECORD,))
            times["ours full"].append(t)
            t, out = timed(ours, servers.PASSWORD + "\n")
            if "0 Dateien gesendet" not in out:
                sys.exit("ours second sent files: " + out)
            times["ours second"].append(t)

            shutil.rmtree(target, ignore_errors=True)
            # The SFTP login folder is the home; FTP's is the server's root.
            remote = "ziel" if protocol == "sftp" else "/%s/ziel" % home.lstrip("/")
            t, _ = timed(lftp(port, protocol, "mirror -R --parallel=4 --no-perms %s %s" % (site, remote)))
            servers.check_arrived("lftp full", target, site_tree)
            times["lftp full"].append(t)
            t, _ = timed(lftp(port, protocol, "mirror -R --only-newer --no-perms %s %s" % (site, remote)))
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
    servers.require(CLIENT, ("lftp", "/usr/sbin/vsftpd", "/usr/sbin/sshd"))
    with tempfile.TemporaryDirectory() as work:
        site, site_tree = servers.bench_site(work, MAKESITE)
        ratios = []
        for protocol in PROTOCOLS:
            ratios += measure(protocol.upper(), protocol, work, site, site_tree)
    ok = True
    for name, ratio in ratios:
        print("ratio %-48s %.2f (goal <= 1.00)" % (name + ":", ratio))
        ok = ok and ratio <= 1.0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
