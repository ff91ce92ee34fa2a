"""A throw-away PostgreSQL cluster for the server tests, from Debian's postgresql package.

  pg_cluster.py start STATE_DIR   initdb in a new temporary folder, start it on a free
                                  127.0.0.1 port with a random password, and write
                                  STATE_DIR/url (the admin URL of database "postgres")
  pg_cluster.py stop STATE_DIR    stop it and remove the folder

As root the cluster runs as the unprivileged user "nobody" (PostgreSQL refuses root). When
no PostgreSQL binaries are installed, start writes STATE_DIR/absent with the reason and the
tests that need the cluster skip with that message.
"""
import glob
import os
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile


def binaries():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                   key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    return os.path.dirname(found[-1]) if found else None


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def as_owner(command, **kwargs):
    if os.geteuid() == 0:
        command = ["runuser", "-u", "nobody", "--"] + command
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def start(state):
    stop(state)
    os.makedirs(state, exist_ok=True)
    for name in ("url", "absent", "folder"):
        if os.path.exists(os.path.join(state, name)):
            os.remove(os.path.join(state, name))
    bindir = binaries()
    if not bindir:
        with open(os.path.join(state, "absent"), "w") as f:
            f.write("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): "
                    "install the postgresql package to run the PostgreSQL cases\n")
        return 0
    folder = tempfile.mkdtemp(prefix="zavelle-pg-")
    os.chmod(folder, 0o700)
    password = secrets.token_hex(16)
    with open(os.path.join(folder, "pw"), "w") as f:
        f.write(password + "\n")
    if os.geteuid() == 0:
        shutil.chown(folder, "nobody")
        shutil.chown(os.path.join(folder, "pw"), "nobody")
    with open(os.path.join(state, "folder"), "w") as f:
        f.write(folder + "\n" + bindir + "\n")
    data = os.path.join(folder, "data")
    result = as_owner([os.path.join(bindir, "initdb"), "-D", data, "-U", "postgres",
                       "--auth=scram-sha-256", "--pwfile", os.path.join(folder, "pw"),
                       "-E", "UTF8", "--locale=C", "--no-sync"], timeout=120)
    if result.returncode != 0:
        sys.stderr.write("initdb failed:\n" + result.stdout + result.stderr)
        return 1
    port = free_port()
    options = ("-c listen_addresses=127.0.0.1 -p %d -k %s -c max_connections=300 "
               "-c shared_buffers=64MB" % (port, folder))
    result = as_owner([os.path.join(bindir, "pg_ctl"), "-D", data, "-l",
                       os.path.join(folder, "log"), "-o", options, "-w", "-t", "60", "start"],
                      timeout=90)
    if result.returncode != 0:
        log = ""
        if os.path.exists(os.path.join(folder, "log")):
            with open(os.path.join(folder, "log")) as f:
                log = f.read()
        sys.stderr.write("pg_ctl start failed:\n" + result.stdout + result.stderr + log)
        return 1
    with open(os.path.join(state, "url"), "w") as f:
        f.write("postgresql://postgres:%s@127.0.0.1:%d/postgres\n" % (password, port))
    print("PostgreSQL from %s on 127.0.0.1:%d in %s" % (bindir, port, folder))
    return 0


def stop(state):
    marker = os.path.join(state, "folder")
    if not os.path.exists(marker):
        return 0
    with open(marker) as f:
        folder, bindir = f.read().split("\n")[:2]
    data = os.path.join(folder, "data")
    if os.path.isdir(data):
        as_owner([os.path.join(bindir, "pg_ctl"), "-D", data, "-m", "fast", "-w", "stop"],
                 timeout=60)
    shutil.rmtree(folder, ignore_errors=True)
    for name in ("url", "folder"):
        if os.path.exists(os.path.join(state, name)):
            os.remove(os.path.join(state, name))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.stderr.write("usage: pg_cluster.py start|stop STATE_DIR\n")
        sys.exit(2)
    sys.exit(start(sys.argv[2]) if sys.argv[1] == "start" else stop(sys.argv[2]))
