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
import base64
import hashlib
import os
import pwd
import grp
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
CLIENT = os.path.join(BUILD, "bench", "secure", "secure_upload_bench")
MAKESITE = os.path.join(BUILD, "bench", "secure", "secure_bench_site")
ROUNDS = int(os.environ.get("ROUNDS", "3"))
PROTOCOLS = os.environ.get("PROTOCOLS", "ftps,sftp").split(",")
USER, PASSWORD = "haendler", "bench-Geheim1"
NSS = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so"
PAM = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so"
MATRIX = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so"
FTP_UID = 47110


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, proc):
    for _ in range(300):
        if proc.poll() is not None:
            sys.exit("server ended: %s" % proc.stdout.read())
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit("server does not listen")


def passwd_line(p):
    return "%s:x:%d:%d:%s:%s:%s\n" % (p.pw_name, p.pw_uid, p.pw_gid, p.pw_gecos, p.pw_dir, p.pw_shell)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def start_vsftpd(work, tls=True):
    """vsftpd with its own users, TLS forced unless tls is False."""
    d = os.path.join(work, "vsftpd" if tls else "vsftpd-plain")
    home = os.path.join(d, "home")
    for sub in ("home", "empty", "pam"):
        os.makedirs(os.path.join(d, sub))
    os.chmod(work, 0o755)
    os.chmod(d, 0o755)
    os.chown(home, FTP_UID, FTP_UID)
    cert, key = os.path.join(d, "cert.pem"), os.path.join(d, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
    der = subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER"], check=True,
                         capture_output=True).stdout
    fingerprint = "SHA256:" + base64.b64encode(hashlib.sha256(der).digest()).decode().rstrip("=")
    users = "%s:x:%d:%d:Bench:%s:/bin/sh\n" % (USER, FTP_UID, FTP_UID, home)
    for name in ("root", "nobody", "ftp"):
        try:
            users += passwd_line(pwd.getpwnam(name))
        except KeyError:
            pass
    groups = "%s:x:%d:\n" % (USER, FTP_UID)
    for name in ("root", "nogroup", "ftp"):
        try:
            groups += "%s:x:%d:\n" % (name, grp.getgrnam(name).gr_gid)
        except KeyError:
            pass
    write(os.path.join(d, "passwd"), users)
    write(os.path.join(d, "group"), groups)
    write(os.path.join(d, "passdb"), "%s:%s:venaltoftp\n" % (USER, PASSWORD))
    service = "".join("%s required %s passdb=%s/passdb\n" % (k, MATRIX, d)
                      for k in ("auth", "account", "session"))
    write(os.path.join(d, "pam", "venaltoftp"), service)
    write(os.path.join(d, "pam", "other"), service)
    port = free_port()
    write(os.path.join(d, "vsftpd.conf"), "\n".join([
        "listen=YES", "listen_address=127.0.0.1", "listen_port=%d" % port, "background=NO",
        "anonymous_enable=NO", "local_enable=YES", "write_enable=YES", "local_umask=022",
        "pam_service_name=venaltoftp", "secure_chroot_dir=%s/empty" % d, "seccomp_sandbox=NO",
        "xferlog_enable=NO", "max_per_ip=0", "max_clients=0"] + ([
        "ssl_enable=YES", "ssl_ciphers=HIGH", "force_local_logins_ssl=YES",
        "force_local_data_ssl=YES", "require_ssl_reuse=YES",
        "rsa_cert_file=%s" % cert, "rsa_private_key_file=%s" % key] if tls else []) + [""]))
    env = dict(os.environ, LD_PRELOAD=PAM + ":" + NSS, PAM_WRAPPER="1",
               PAM_WRAPPER_SERVICE_DIR=os.path.join(d, "pam"),
               NSS_WRAPPER_PASSWD=os.path.join(d, "passwd"),
               NSS_WRAPPER_GROUP=os.path.join(d, "group"))
    proc = subprocess.Popen(["/usr/sbin/vsftpd", os.path.join(d, "vsftpd.conf")], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    wait_listening(port, proc)
    return proc, port, home, fingerprint


def start_sshd(work):
    d = os.path.join(work, "sshd")
    home = os.path.join(d, "home")
    os.makedirs(home)
    key = os.path.join(d, "hostkey")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
    fingerprint = subprocess.run(["ssh-keygen", "-lf", key + ".pub", "-E", "sha256"], check=True,
                                 capture_output=True, text=True).stdout.split()[1]
    root = os.geteuid() == 0
    run_as = pwd.getpwnam("nobody") if root else pwd.getpwuid(os.geteuid())
    write(os.path.join(d, "passwd"), "%s:x:%d:%d:Bench:%s:/bin/sh\n%s" % (
        USER, run_as.pw_uid, run_as.pw_gid, home, passwd_line(run_as)))
    hashed = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=PASSWORD, text=True,
                            capture_output=True, check=True).stdout.strip()
    write(os.path.join(d, "shadow"), "%s:%s:19000:0:99999:7:::\n" % (USER, hashed))
    write(os.path.join(d, "group"), "%s:x:%d:\n" % (grp.getgrgid(run_as.pw_gid).gr_name, run_as.pw_gid))
    port = free_port()
    write(os.path.join(d, "sshd_config"), "\n".join([
        "Port %d" % port, "ListenAddress 127.0.0.1", "HostKey %s" % key, "PidFile none",
        "UsePAM no", "PasswordAuthentication yes", "KbdInteractiveAuthentication no",
        "PubkeyAuthentication no", "PermitRootLogin no", "StrictModes no",
        "AuthorizedKeysFile none", "Subsystem sftp internal-sftp", "UseDNS no",
        "PrintMotd no", "PrintLastLog no", "LogLevel ERROR", ""]))
    if root:
        os.chmod(work, 0o755)
        for dirpath, _, files in os.walk(d):
            os.chown(dirpath, run_as.pw_uid, run_as.pw_gid)
            for f in files:
                os.chown(os.path.join(dirpath, f), run_as.pw_uid, run_as.pw_gid)
    env = dict(os.environ, LD_PRELOAD=NSS, NSS_WRAPPER_PASSWD=os.path.join(d, "passwd"),
               NSS_WRAPPER_GROUP=os.path.join(d, "group"),
               NSS_WRAPPER_SHADOW=os.path.join(d, "shadow"))
    command = ["/usr/sbin/sshd", "-D", "-e", "-f", os.path.join(d, "sshd_config")]
    if root:
        command = ["setpriv", "--reuid=%d" % run_as.pw_uid, "--regid=%d" % run_as.pw_gid,
                   "--clear-groups"] + command
    proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    wait_listening(port, proc)
    # rclone checks the host key against a file; the benchmark's own.
    with open(key + ".pub") as f:
        kind, blob = f.read().split()[:2]
    write(os.path.join(work, "known_hosts"), "[127.0.0.1]:%d %s %s\n" % (port, kind, blob))
    return proc, port, home, fingerprint


def tree(folder):
    out = {}
    for dirpath, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(dirpath, f)
            out[os.path.relpath(path, folder)] = os.path.getsize(path)
    return out


def best(name, command, target, site_tree, stdin=None, env=None):
    times = []
    for _ in range(ROUNDS):
        shutil.rmtree(target, ignore_errors=True)
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, input=stdin, text=True,
                       env=env)
        times.append(time.perf_counter() - start)
        arrived = tree(target)
        if arrived != site_tree:
            sys.exit("%s: %d of %d files arrived as they are" % (
                name, sum(1 for k, v in arrived.items() if site_tree.get(k) == v), len(site_tree)))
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
    if not os.access(CLIENT, os.X_OK):
        sys.exit("missing %s (configure with -DVENALTO_BENCH=ON)" % CLIENT)
    for tool in ("lftp", "rclone", "/usr/sbin/vsftpd", "/usr/sbin/sshd"):
        if not shutil.which(tool):
            sys.exit("%s missing (scripts/packages.txt)" % tool)
    with tempfile.TemporaryDirectory() as work:
        site = os.environ.get("SITE")
        if not site:
            subprocess.run([MAKESITE, work], check=True, stdout=subprocess.DEVNULL)
            site = os.path.join(work, "site")
        site_tree = tree(site)
        print("site: %d files, %.1f MB" % (len(site_tree), sum(site_tree.values()) / 1e6))
        ratios = []
        if "ftps" in PROTOCOLS:
            bench_ftps(work, site, site_tree, ratios)
        if "sftp" in PROTOCOLS:
            bench_sftp(work, site, site_tree, ratios)
    ok = True
    for name, ratio, goal in ratios:
        print("ratio %-22s %.2f%s" % (name + ":", ratio, "" if goal is None else " (goal <= %.2f)" % goal))
        ok = ok and (goal is None or ratio <= goal)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
