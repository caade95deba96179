#!/usr/bin/python3
"""Times the upload with "Nur Änderungen hochladen" of the 10,000-article site
to a local vsftpd (plain FTP) and a local sshd (SFTP), against lftp's mirror
in the same run:

  - the full upload over 4 connections (no record yet, empty target folder)
    against "mirror -R --parallel=4";
  - the second upload of the unchanged site against
    "mirror -R --only-newer" after lftp's own full upload;
  - the upload after one changed article page, against the same.

Rounds alternate between the two programs; the best of ROUNDS runs of each
counts. Then, once more on a vsftpd that logs every command, the commands a
run sends per file of the site. Usage: /usr/bin/python3 bench/sync/run.py [BUILD-DIR]
  (built with -DVENALTO_BENCH=ON; vsftpd needs root for its local logins;
  lftp, vsftpd and sshd come from scripts/packages.txt)
SITE=folder takes that site instead of making one with secure_bench_site;
PROTOCOLS=ftp or sftp runs one half. cli.py beside it times the program's
own command line, generation included, on a real project.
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
PROTOCOLS = os.environ.get("PROTOCOLS", "ftp,sftp").split(",")
RECORD = ".venalto-manifest"
SSH = ("ssh -a -x -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no "
       "-o PubkeyAuthentication=no -o LogLevel=ERROR")


def timed(command, stdin=None):
    start = time.perf_counter()
    done = subprocess.run(command, check=True, capture_output=True, input=stdin, text=True)
    return time.perf_counter() - start, done.stdout


def lftp(protocol, port, script):
    if protocol == "sftp":
        settings = "set sftp:connect-program '%s'; set net:max-retries 1; " % SSH
    else:
        settings = "set net:max-retries 1; set ftp:passive-mode on; set ftp:ssl-allow no; "
    return ["lftp", "-u", "%s,%s" % (servers.USER, servers.PASSWORD), "-e",
            settings + script + "; quit", "%s://127.0.0.1:%d" % (protocol, port)]


def article(site):
    """One article page of the site, the first by name."""
    pages = sorted(p for p in os.listdir(site) if p.endswith(".htm") and p != "index.htm")
    return os.path.join(site, pages[len(pages) // 2])


def change(path, round_):
    with open(path, "ab") as f:
        f.write(b"<!-- %d -->\r\n" % round_)


def sent(out):
    return out.replace(".", "")


def start(protocol, work, log=None):
    if protocol == "sftp":
        return servers.start_sshd(work)
    return servers.start_vsftpd(work, tls=False, log=log)


def measure(protocol, work, site_origin):
    site = os.path.join(work, "site-" + protocol)
    shutil.copytree(site_origin, site)
    site_tree = servers.tree(site)
    proc, port, home, fingerprint = start(protocol, work)
    target = os.path.join(home, "ziel")
    remote = "ziel" if protocol == "sftp" else "/%s/ziel" % home.lstrip("/")
    project = os.path.join(work, "projekt-" + protocol)
    keys = ("full", "unchanged", "one changed")
    times = {(who, k): [] for who in ("ours", "lftp") for k in keys}
    page = article(site)
    try:
        for r in range(ROUNDS):
            shutil.rmtree(target, ignore_errors=True)
            shutil.rmtree(project, ignore_errors=True)
            os.makedirs(project)
            ours = [CLIENT, protocol, "127.0.0.1", str(port), servers.USER, site, "ziel", project + "/",
                    fingerprint if protocol == "sftp" else "-", "1", "4"]
            t, out = timed(ours, servers.PASSWORD + "\n")
            if "%d Dateien gesendet" % len(site_tree) not in sent(out):
                sys.exit("ours full: " + out)
            servers.check_arrived("ours full", target, site_tree, skip=(RECORD,))
            times[("ours", "full")].append(t)
            t, out = timed(ours, servers.PASSWORD + "\n")
            if "0 Dateien gesendet" not in out:
                sys.exit("ours unchanged sent files: " + out)
            times[("ours", "unchanged")].append(t)
            change(page, 2 * r)
            t, out = timed(ours, servers.PASSWORD + "\n")
            if "1 Datei gesendet" not in out:
                sys.exit("ours one changed: " + out)
            times[("ours", "one changed")].append(t)
            site_tree = servers.tree(site)

            shutil.rmtree(target, ignore_errors=True)
            t, _ = timed(lftp(protocol, port, "mirror -R --parallel=4 --no-perms %s %s" % (site, remote)))
            servers.check_arrived("lftp full", target, site_tree)
            times[("lftp", "full")].append(t)
            t, _ = timed(lftp(protocol, port, "mirror -R --only-newer --no-perms %s %s" % (site, remote)))
            times[("lftp", "unchanged")].append(t)
            time.sleep(1.1)  # a newer time than lftp's copy for --only-newer
            change(page, 2 * r + 1)
            t, _ = timed(lftp(protocol, port, "mirror -R --only-newer --no-perms %s %s" % (site, remote)))
            times[("lftp", "one changed")].append(t)
            site_tree = servers.tree(site)
            servers.check_arrived("lftp one changed", target, site_tree)
    finally:
        proc.kill()
        proc.wait()
    ratios = []
    for k in keys:
        for who in ("ours", "lftp"):
            v = times[(who, k)]
            print("%-4s %-4s %-12s %7.3f s  (runs: %s)" % (protocol.upper(), who, k, min(v),
                                                          ", ".join("%.2f" % t for t in v)), flush=True)
        ratios.append(("%s %s vs lftp" % (protocol.upper(), k),
                       min(times[("ours", k)]) / min(times[("lftp", k)])))
    return ratios


def commands_per_file(work, site_origin):
    """Runs ours once each way on a vsftpd that logs its commands."""
    site = os.path.join(work, "site-count")
    shutil.copytree(site_origin, site)
    files = len(servers.tree(site))
    log = os.path.join(work, "vsftpd-commands.log")
    os.makedirs(os.path.join(work, "count"))
    proc, port, _, _ = servers.start_vsftpd(os.path.join(work, "count"), tls=False, log=log)
    project = os.path.join(work, "projekt-count")
    os.makedirs(project)
    ours = [CLIENT, "ftp", "127.0.0.1", str(port), servers.USER, site, "ziel", project + "/", "-", "1", "4"]
    counts = []
    try:
        for label in ("full", "unchanged", "one changed", "full again after the local record is lost"):
            if label == "one changed":
                change(article(site), 99)
            if label.startswith("full again"):
                shutil.rmtree(project)
                os.makedirs(project)
            before = sum(1 for line in open(log, errors="replace") if "FTP command:" in line) \
                if os.path.exists(log) else 0
            timed(ours, servers.PASSWORD + "\n")
            after = sum(1 for line in open(log, errors="replace") if "FTP command:" in line)
            counts.append((label, after - before))
    finally:
        proc.kill()
        proc.wait()
    for label, n in counts:
        print("commands FTP %-42s %6d  (%.2f a file of %d)" % (label + ":", n, n / files, files))


def main():
    servers.require(CLIENT, ("lftp", "/usr/sbin/vsftpd", "/usr/sbin/sshd"))
    with tempfile.TemporaryDirectory() as work:
        site, _ = servers.bench_site(work, MAKESITE)
        ratios = []
        for protocol in PROTOCOLS:
            ratios += measure(protocol, work, site)
        if "ftp" in PROTOCOLS:
            commands_per_file(work, site)
    ok = True
    for name, ratio in ratios:
        print("ratio %-32s %.2f (goal <= 1.00)" % (name + ":", ratio))
        ok = ok and ratio <= 1.0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
