"""Running zavelle-server from the tests: a database of either kind, the server process with
its log, the command line."""
import os
import secrets
import signal
import socket
import subprocess
import time


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class TestDatabase:
    """A new SQLite file in `folder`, or a new database in the run's PostgreSQL cluster.
    `skip` holds the reason when the cluster is not there."""

    def __init__(self, backend, folder):
        self.backend = backend
        self.skip = None
        self._drop = None
        if backend == "sqlite":
            self.url = "sqlite:" + os.path.join(folder, "server.sqlite")
            return
        state = os.environ.get("ZAVELLE_TEST_PG")
        if not state:
            self.skip = "ZAVELLE_TEST_PG is not set: run the PostgreSQL cases through ctest"
            return
        absent = os.path.join(state, "absent")
        url_file = os.path.join(state, "url")
        if not os.path.exists(url_file):
            self.skip = (open(absent).read().strip() if os.path.exists(absent)
                         else "the test PostgreSQL cluster did not start")
            return
        admin = open(url_file).read().strip()
        bindir = open(os.path.join(state, "folder")).read().split("\n")[1]
        self._psql = os.path.join(bindir, "psql")
        self._admin = admin
        name = "ze_%d_%s" % (os.getpid(), secrets.token_hex(4))
        self._sql("CREATE DATABASE " + name)
        self._drop = "DROP DATABASE IF EXISTS %s WITH (FORCE)" % name
        self.url = admin.rsplit("/", 1)[0] + "/" + name

    def _sql(self, statement):
        subprocess.run([self._psql, "-q", "-v", "ON_ERROR_STOP=1", self._admin, "-c", statement],
                       check=True, capture_output=True, timeout=60)

    def close(self):
        if self._drop:
            self._sql(self._drop)
            self._drop = None


def run_cli(server, *args, stdin=None):
    return subprocess.run([server, *args], input=stdin, capture_output=True, text=True,
                          timeout=60)


class ServerProcess:
    def __init__(self, server, database_url, config_path, port, log_path):
        self.port = port
        self.log_path = log_path
        self._log = open(log_path, "w")
        self.process = subprocess.Popen(
            [server, "serve", "--listen", "127.0.0.1:%d" % port, "--database", database_url,
             "--config", config_path],
            stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if "listening on" in self.log():
                return
            if self.process.poll() is not None:
                raise RuntimeError("the server exited at start:\n" + self.log())
            time.sleep(0.02)
        raise RuntimeError("the server did not start:\n" + self.log())

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self, sig=signal.SIGTERM, timeout=30):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            self.process.wait(timeout=timeout)
        self._log.close()
        return self.process.returncode
