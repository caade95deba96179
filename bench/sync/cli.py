#!/usr/bin/python3
"""Times the command a trader runs, `venalto --upload PROJECT.ifs
--password-stdin`, generation included, on a 10,000-article project
(made as bench_sitegen makes it, "Nur Änderungen hochladen" on, 4
connections) against lftp mirroring the folder the program generates, to a
local vsftpd (plain FTP) and a local sshd (SFTP):

  - full: the first upload into an empty target folder, once, against
    "mirror -R --parallel=4" into a folder of lftp's own;
  - unchanged: the upload again with nothing changed, against
    "mirror -R --only-newer" run right after one of its own;
  - one changed: one article's price changed in the table, then the upload
    (which generates the site again); lftp then mirrors that regenerated
    folder with "mirror -R --only-newer", so lftp is timed sending what the
    program's generation left newer, without generating anything.

Each round runs both programs in turn; the best of ROUNDS counts. Last,
`venalto --export` of the unchanged project into a copy of the folder: the
generation's share of an upload.
Usage: /usr/bin/python3 bench/sync/cli.py [BUILD-DIR]
  (built with -DVENALTO_BENCH=ON; vsftpd needs root for its local logins;
  lftp, vsftpd and sshd come from scripts/packages.txt)
ARTICLES (default 10000) and GROUPS (default 200) size the project;
PROTOCOLS=ftp or sftp runs one half.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
import upload_bench as servers  # noqa: E402
from run import lftp, timed, RECORD  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
VENALTO = os.path.join(BUILD, "src", "app", "venalto")
MAKEPROJECT = os.path.join(BUILD, "bench", "sync", "sync_cli_project")
ROUNDS = int(os.environ.get("ROUNDS", "3"))
ARTICLES = os.environ.get("ARTICLES", "10000")
GROUPS = os.environ.get("GROUPS", "200")
PROTOCOLS = os.environ.get("PROTOCOLS", "ftp,sftp").split(",")
PROTOCOL_NUMBER = {"ftp": "0", "sftp": "2"}
KEYS = ("full", "unchanged", "one changed")


def upload(command, env):
    """One `venalto --upload`: its time and the files it reports sent."""
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, input=servers.PASSWORD + "\n", text=True, env=env)
    t = time.perf_counter() - start
    found = re.search(r"Upload erfolgreich: (\d+) Datei", done.stdout.replace(".", ""))
    if done.returncode != 0 or not found:
        sys.exit("venalto --upload failed (%d): %s%s" % (done.returncode, done.stdout, done.stderr))
    return t, int(found.group(1))


def measure(protocol, work):
    proc, port, home, fingerprint = servers.start_sshd(work) if protocol == "sftp" else \
        servers.start_vsftpd(work, tls=False)
    root = os.path.join(work, "projekt-" + protocol)
    ifs = subprocess.run([MAKEPROJECT, "make", root, ARTICLES, GROUPS, PROTOCOL_NUMBER[protocol], str(port),
                          servers.USER, "ziel"], check=True, capture_output=True, text=True).stdout.strip()
    folder = os.path.join(root, "base", "bench", "ftp")
    env = dict(os.environ, VENALTO_SYSCONFDIR=os.path.join(root, "etc"), QT_QPA_PLATFORM="offscreen")
    ours = [VENALTO, "--upload", ifs, "--password-stdin"]
    if protocol == "sftp":
        ours += ["--trust-fingerprint", fingerprint]
    mirror_to = "lftp-ziel" if protocol == "sftp" else "/%s/lftp-ziel" % home.lstrip("/")
    mirror = "mirror -R --only-newer --no-perms -v %s %s" % (folder, mirror_to)
    times = {(who, k): [] for who in ("ours", "lftp") for k in KEYS}
    sent = {k: [] for k in KEYS}
    lftp_sent = {k: [] for k in KEYS}
    try:
        t, n = upload(ours, env)
        times[("ours", "full")].append(t)
        sent["full"].append(n)
        site_tree = servers.tree(folder)
        servers.check_arrived("ours full", os.path.join(home, "ziel"), site_tree, skip=(RECORD,))
        t, out = timed(lftp(protocol, port, "mirror -R --parallel=4 --no-perms -v %s %s" % (folder, mirror_to)))
        times[("lftp", "full")].append(t)
        lftp_sent["full"].append(out.count("Transferring file"))
        for r in range(ROUNDS):
            t, n = upload(ours, env)
            times[("ours", "unchanged")].append(t)
            sent["unchanged"].append(n)
            timed(lftp(protocol, port, mirror))  # what the run above left newer goes first
            t, out = timed(lftp(protocol, port, mirror))
            times[("lftp", "unchanged")].append(t)
            lftp_sent["unchanged"].append(out.count("Transferring file"))
            time.sleep(1.1)  # newer times than lftp's copy for --only-newer
            subprocess.run([MAKEPROJECT, "price", root, ARTICLES, str(r)], check=True)
            t, n = upload(ours, env)
            times[("ours", "one changed")].append(t)
            sent["one changed"].append(n)
            t, out = timed(lftp(protocol, port, mirror))
            times[("lftp", "one changed")].append(t)
            lftp_sent["one changed"].append(out.count("Transferring file"))
        site_tree = servers.tree(folder)
        servers.check_arrived("ours", os.path.join(home, "ziel"), site_tree, skip=(RECORD,))
        servers.check_arrived("lftp", os.path.join(home, "lftp-ziel"), site_tree)
        # The share of the generation: the export alone of the unchanged
        # project into a copy of the folder.
        copy = os.path.join(root, "export")
        shutil.copytree(folder, copy)
        generation = []
        for r in range(ROUNDS):
            start = time.perf_counter()
            subprocess.run([VENALTO, "--export", ifs, copy], check=True, capture_output=True, env=env)
            generation.append(time.perf_counter() - start)
    finally:
        proc.kill()
        proc.wait()
    print("%s: %d files in the upload folder; venalto --export of the unchanged project into a copy of it: "
          "%.3f s (runs: %s)" % (protocol.upper(), len(site_tree), min(generation),
                                 ", ".join("%.2f" % t for t in generation)))
    ratios = []
    for k in KEYS:
        for who in ("ours", "lftp"):
            v = times[(who, k)]
            print("%-4s %-4s %-12s %7.3f s  (runs: %s)%s" % (
                protocol.upper(), who, k, min(v), ", ".join("%.2f" % t for t in v),
                "  files sent: %s" % ", ".join(map(str, (sent if who == "ours" else lftp_sent)[k]))), flush=True)
        ratios.append(("%s %s vs lftp" % (protocol.upper(), k),
                       min(times[("ours", k)]) / min(times[("lftp", k)])))
    return ratios


def main():
    servers.require(VENALTO, ("lftp", "/usr/sbin/vsftpd", "/usr/sbin/sshd"))
    servers.require(MAKEPROJECT, ())
    with tempfile.TemporaryDirectory() as work:
        ratios = []
        for protocol in PROTOCOLS:
            ratios += measure(protocol, work)
    ok = True
    for name, ratio in ratios:
        print("ratio %-32s %.2f (goal <= 1.00)" % (name + ":", ratio))
        ok = ok and ratio <= 1.0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
