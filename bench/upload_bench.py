"""What the upload benchmarks' run.py share: local vsftpd and sshd servers
with users of their own, the site they send and the check that it arrived."""
import base64
import grp
import hashlib
import os
import pwd
import shutil
import socket
import subprocess
import sys
import time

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


def start_vsftpd(work, tls=True, log=None):
    """vsftpd with its own users, TLS forced unless tls is False; every
    command it is sent written to log when given."""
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
        "max_per_ip=0", "max_clients=0"] + ([
        "xferlog_enable=YES", "log_ftp_protocol=YES", "xferlog_std_format=NO",
        "vsftpd_log_file=%s" % log] if log else ["xferlog_enable=NO"]) + ([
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


def check_arrived(name, target, site_tree, skip=()):
    arrived = tree(target)
    for path in skip:
        arrived.pop(path, None)
    if arrived != site_tree:
        sys.exit("%s: %d of %d files arrived as they are" % (
            name, sum(1 for k, v in arrived.items() if site_tree.get(k) == v), len(site_tree)))


def require(client, tools):
    if not os.access(client, os.X_OK):
        sys.exit("missing %s (configure with -DVENALTO_BENCH=ON)" % client)
    for tool in tools:
        if not shutil.which(tool):
            sys.exit("%s missing (scripts/packages.txt)" % tool)


def bench_site(work, makesite):
    """The folder SITE names, or the site makesite writes into work; and its tree."""
    folder = os.environ.get("SITE")
    if not folder:
        subprocess.run([makesite, work], check=True, stdout=subprocess.DEVNULL)
        folder = os.path.join(work, "site")
    site_tree = tree(folder)
    print("site: %d files, %.1f MB" % (len(site_tree), sum(site_tree.values()) / 1e6))
    return folder, site_tree
