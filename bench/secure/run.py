#!/usr/bin/python3
"""Times the full upload of the 10,000-article site over FTP with TLS to a
local vsftpd (TLS forced, session reuse required) against lftp's
"mirror -R" over one connection, and over SFTP to a local sshd against
lftp's sftp:// and rclone (one transfer each). Best of ROUNDS runs each.

Usage: /usr/bin/python3 bench/secure/run.py [BUILD-DIR]
  (built with -DVENALTO_BENCH=ON; vsftpd needs root for its local logins)
SITE=folder takes that site instead of making one with secure_bench_site;
PROTOCOLS=ftps or sftp runs one half.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from upload_bench import PASSWORD, USER, bench_site, check_arrived, require, start_sshd, start_vsftpd  # noqa: E402
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
CLIENT = os.path.join(BUILD, "bench", "secure", "secure_upload_bench")
MAKESITE = os.path.join(BUILD, "bench", "secure", "secure_bench_site")
ROUNDS = int(os.environ.get("ROUNDS", "3"))
PROTOCOLS = os.environ.get("PROTOCOLS", "ftps,sftp").split(",")
def best(name, command, target, site_tree, stdin=None, env=None):
    times = []
    for _ in range(ROUNDS):
        shutil.rmtree(target, ignore_errors=True)
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, input=stdin, text=True,
                       env=env)
        times.append(time.perf_counter() - start)
        check_arrived(name, target, site_tree)
    print("%-34s %7.3f s  (runs: %s)" % (name, min(times), ", ".join("%.2f" % t for t in times)),
          flush=True)
    return min(times)


def bench_ftps(work, site, site_tree, ratios):
    ftpd, port, home, fp = start_vsftpd(work)
    try:
        target = os.path.join(home, "ziel")
        ours = best("venalto FTPS", [CLIENT, "ftps", "127.0.0.1", str(port), USER, site,
                                     "ziel", fp], target, site_tree, stdin=PASSWORD + "\n")
        lftp = best("lftp mirror -R (FTPS)", [
            "lftp", "-u", "%s,%s" % (USER, PASSWORD), "-e",
            "set ftp:ssl-force true; set ftp:ssl-protect-data true; "
            "set ssl:verify-certificate no; set net:max-retries 1; "
            "mirror -R --parallel=1 --no-perms %s /%s/ziel; quit" % (site, home.lstrip("/")),
            "ftp://127.0.0.1:%d" % port], target, site_tree)
        ratios.append(("FTPS vs lftp", ours / lftp, 1.2))
    finally:
        ftpd.kill()
        ftpd.wait()


def bench_sftp(work, site, site_tree, ratios):
    sshd, port, home, fp = start_sshd(work)
    try:
        target = os.path.join(home, "ziel")
        ours = best("venalto SFTP", [CLIENT, "sftp", "127.0.0.1", str(port), USER, site,
                                     "ziel", fp], target, site_tree, stdin=PASSWORD + "\n")
        ssh = ("ssh -a -x -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no "
               "-o PubkeyAuthentication=no -o LogLevel=ERROR")
        lftp = best("lftp sftp:// mirror -R", [
            "lftp", "-u", "%s,%s" % (USER, PASSWORD), "-e",
            "set sftp:connect-program '%s'; set net:max-retries 1; "
            "mirror -R --parallel=1 --no-perms %s ziel; quit" % (ssh, site),
            "sftp://127.0.0.1:%d" % port], target, site_tree)
        obscured = subprocess.run(["rclone", "obscure", "-"], input=PASSWORD, text=True,
                                  capture_output=True, check=True).stdout.strip()
        rclone_env = dict(os.environ, RCLONE_CONFIG="/dev/null", RCLONE_SFTP_PASS=obscured)
        rclone = best("rclone copy --transfers 1", [
            "rclone", "copy", site, ":sftp:ziel", "--sftp-host", "127.0.0.1",
            "--sftp-port", str(port), "--sftp-user", USER,
            "--sftp-known-hosts-file", os.path.join(work, "known_hosts"),
            "--transfers", "1", "--checkers", "1", "--sftp-disable-hashcheck",
            "--no-check-dest", "--ignore-times"], target, site_tree, env=rclone_env)
        ratios.append(("SFTP vs lftp sftp://", ours / lftp, None))
        ratios.append(("SFTP vs rclone", ours / rclone, None))
    finally:
        sshd.kill()
        sshd.wait()


def main():
    require(CLIENT, ("lftp", "rclone", "/usr/sbin/vsftpd", "/usr/sbin/sshd"))
    with tempfile.TemporaryDirectory() as work:
        folder, site_tree = bench_site(work, MAKESITE)
        ratios = []
        if "ftps" in PROTOCOLS:
            bench_ftps(work, folder, site_tree, ratios)
        if "sftp" in PROTOCOLS:
            bench_sftp(work, folder, site_tree, ratios)
    ok = True
    for name, ratio, goal in ratios:
        print("ratio %-22s %.2f%s" % (name + ":", ratio, "" if goal is None else " (goal <= %.2f)" % goal))
        ok = ok and (goal is None or ratio <= goal)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
