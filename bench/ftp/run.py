#!/usr/bin/python3
"""Times the upload of 1,000 files of 2 KiB to a local pyftpdlib server: ours
against lftp's "mirror -R" over one connection, best of ROUNDS runs each.

Usage: /usr/bin/python3 bench/ftp/run.py [BUILD-DIR]   (built with -DVENALTO_BENCH=ON)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
CLIENT = os.path.join(BUILD, "bench", "ftp", "ftp_upload_bench")
ROUNDS = int(os.environ.get("ROUNDS", "5"))
FILES, SIZE = 1000, 2048


def best(command, home):
    times = []
    for _ in range(ROUNDS):
        target = os.path.join(home, "ziel")
        shutil.rmtree(target, ignore_errors=True)
        os.mkdir(target)
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
        arrived = len(os.listdir(target))
        if arrived != FILES:
            sys.exit("only %d files arrived" % arrived)
    return min(times)


def main():
    if not os.access(CLIENT, os.X_OK):
        sys.exit("missing %s (configure with -DVENALTO_BENCH=ON)" % CLIENT)
    if not shutil.which("lftp"):
        sys.exit("lftp missing")
    with tempfile.TemporaryDirectory() as work:
        site, home = os.path.join(work, "site"), os.path.join(work, "home")
        os.mkdir(site)
        os.mkdir(home)
        for i in range(FILES):
            with open(os.path.join(site, "seite%04d.htm" % i), "wb") as f:
                f.write(os.urandom(SIZE))
        server = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "server.py"), home,
                                   "bench", "bench"], stdout=subprocess.PIPE, text=True)
        try:
            port = server.stdout.readline().strip()
            ours = best([CLIENT, "127.0.0.1", port, "bench", "bench", site, "ziel"], home)
            lftp = best(["lftp", "-u", "bench,bench", "-e",
                         "set ftp:ssl-allow no; set ftp:passive-mode on; set net:max-retries 1; "
                         "mirror -R --parallel=1 --no-perms %s /ziel; quit" % site,
                         "ftp://127.0.0.1:%s" % port], home)
            for name in ("seite0000.htm", "seite0999.htm"):
                with open(os.path.join(site, name), "rb") as a, \
                        open(os.path.join(home, "ziel", name), "rb") as b:
                    if a.read() != b.read():
                        sys.exit("%s differs on the server" % name)
        finally:
            server.kill()
            server.wait()
    print("venalto upload: %.3f s" % ours)
    print("lftp mirror -R: %.3f s" % lftp)
    print("ratio:          %.2f (goal <= 1.20)" % (ours / lftp))
    return 0 if ours / lftp <= 1.2 else 1


if __name__ == "__main__":
    sys.exit(main())
