"""kill -9 of zavelle-server while registrations pour in loses none that it acknowledged: every
registration answered 0 or 1 is in the database when the server is gone, and the server
starts again on the same database. The server's hash workers carry no password in their
command line or environment, and end with it.
Run: python3 test_server_durability.py PATH/TO/zavelle-server sqlite|postgresql
"""
import http.client
import json
import os
import signal
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gameform import build_form  # noqa: E402
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402

SERVER = BACKEND = None
CLIENTS = 16
MEMBERS = 4
LOAD_SECONDS = 1.5


def hash_workers(server_pid):
    """The process ids of the hash workers that `server_pid` started (by their command line)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if b"hash-worker" in argv and str(server_pid).encode() in argv:
            found.append(int(name))
    return found


def process_text(pid):
    text = b""
    for part in ("cmdline", "environ"):
        try:
            with open("/proc/%d/%s" % (pid, part), "rb") as f:
                text += f.read()
        except OSError:
            pass
    return text


class KillUnderLoad(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.database = TestDatabase(BACKEND, self.dir.name)
        if self.database.skip:
            self.skipTest(self.database.skip)
        self.config = os.path.join(self.dir.name, "server.json")
        with open(self.config, "w") as f:
            json.dump({"passwordHash": {"opsLimit": 1, "memLimitKiB": 1024}}, f)
        for m in range(MEMBERS):
            added = run_cli(SERVER, "member", "add", "p%d@example.se" % m, "--database",
                            self.database.url, "--config", self.config, stdin="hemlig-%d-zv\n" % m)
            self.assertEqual(added.returncode, 0, added.stderr)

    def tearDown(self):
        self.database.close()
        self.dir.cleanup()

    def test_acknowledged_registrations_survive_kill_9(self):
        port = free_port()
        server = ServerProcess(SERVER, self.database.url, self.config, port,
                               os.path.join(self.dir.name, "server.log"))
        acknowledged = set()
        lock = threading.Lock()
        stop = threading.Event()

        def client(c):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            sequence = 0
            while not stop.is_set():
                marker = c * 1000000 + sequence
                sequence += 1
                body = build_form("p%d@example.se" % (c % MEMBERS), "hemlig-%d-zv" % (c % MEMBERS),
                                  100 + sequence, marker=marker)
                try:
                    connection.request("POST", "/r0005.asp", body=body, headers={
                        "Content-Type": "application/x-www-form-urlencoded"})
                    response = connection.getresponse()
                    reply = response.read().decode()
                except (OSError, http.client.HTTPException):
                    return  # the server is gone
                if response.status == 200 and reply[:1] in ("0", "1"):
                    with lock:
                        acknowledged.add(marker)

        threads = [threading.Thread(target=client, args=(c,)) for c in range(CLIENTS)]
        for t in threads:
            t.start()
        time.sleep(LOAD_SECONDS)
        workers = hash_workers(server.process.pid)
        self.assertTrue(workers, "the server hashes in worker processes")
        for pid in workers:
            for m in range(MEMBERS):
                self.assertNotIn(b"hemlig-%d-zv" % m, process_text(pid))
        server.process.send_signal(signal.SIGKILL)  # in the middle of the load
        server.process.wait(timeout=10)
        deadline = time.monotonic() + 10
        while hash_workers(server.process.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(hash_workers(server.process.pid), [],
                         "hash workers outlived the server")
        stop.set()
        for t in threads:
            t.join(timeout=20)
        server.stop()
        self.assertGreater(len(acknowledged), 20, "the load did not get going")

        exported = run_cli(SERVER, "export", "--database", self.database.url)
        self.assertEqual(exported.returncode, 0, exported.stderr)
        stored = {int(json.loads(line)["f5"]) for line in exported.stdout.splitlines()}
        lost = acknowledged - stored
        self.assertFalse(lost, "%d of %d acknowledged registrations lost" %
                         (len(lost), len(acknowledged)))
        print("%s: %d acknowledged, %d stored, none lost" %
              (BACKEND, len(acknowledged), len(stored)))

        again = ServerProcess(SERVER, self.database.url, self.config, free_port(),
                              os.path.join(self.dir.name, "again.log"))
        connection = http.client.HTTPConnection("127.0.0.1", again.port, timeout=10)
        connection.request("GET", "/healthz")
        self.assertEqual(connection.getresponse().status, 200)
        self.assertEqual(again.stop(), 0)


if __name__ == "__main__":
    SERVER, BACKEND = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main()
