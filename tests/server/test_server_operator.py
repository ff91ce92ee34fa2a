"""zavelle-server as an operator runs it, on SQLite or PostgreSQL: three servers starting at once
on an empty database, the shipped defaults under 64 clients registering at once, no SMTP relay,
links that follow --listen, backup and export.
Run: python3 test_server_operator.py PATH/TO/zavelle-server sqlite|postgresql
"""
import concurrent.futures
import http.client
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gameform import build_form  # noqa: E402
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402

SERVER = BACKEND = None
PASSWORD = "Hemligt-9"


def request(port, method, target, body=None, headers=None, source="127.0.0.1"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30,
                                            source_address=(source, 0))
    headers = dict(headers or {})
    if isinstance(body, dict):
        body = urllib.parse.urlencode(body)
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    connection.request(method, target, body=body, headers=headers)
    response = connection.getresponse()
    result = (response.status, dict(response.getheaders()), response.read().decode("utf-8"))
    connection.close()
    return result


class Operator(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.database = TestDatabase(BACKEND, self.dir.name)
        if self.database.skip:
            self.skipTest(self.database.skip)
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self.database.close()
        self.dir.cleanup()

    def serve(self, config, name="server"):
        path = os.path.join(self.dir.name, name + ".json")
        with open(path, "w") as f:
            json.dump(config, f)
        port = free_port()
        server = ServerProcess(SERVER, self.database.url, path, port,
                               os.path.join(self.dir.name, name + ".log"))
        self.servers.append(server)
        return server

    def test_three_servers_start_at_once_on_an_empty_database(self):
        # Each start migrates the empty database if nobody has yet; one at a time.
        for round_ in range(4):
            folder = os.path.join(self.dir.name, "round%d" % round_)
            os.makedirs(folder)
            database = self.database if round_ == 0 else TestDatabase(BACKEND, folder)
            try:
                commands = []
                for i in range(3):
                    port = free_port()
                    commands.append((port, [SERVER, "serve", "--listen", "127.0.0.1:%d" % port,
                                            "--database", database.url]))
                with concurrent.futures.ThreadPoolExecutor(3) as pool:
                    started = list(pool.map(lambda c: self._start_and_stop(*c), commands))
                self.assertEqual(started, [True, True, True])
            finally:
                if database is not self.database:
                    database.close()

    def _start_and_stop(self, port, command):
        log = open(os.path.join(self.dir.name, "start-%d.log" % port), "w+")
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        ok = False
        while time.monotonic() < deadline:
            log.seek(0)
            if "listening on" in log.read():
                ok = True
                break
            if process.poll() is not None:
                break
            time.sleep(0.02)
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=30)
        log.seek(0)
        if not ok:
            print(log.read(), file=sys.stderr)
        log.close()
        return ok

    def test_the_defaults_answer_64_clients_registering_at_once(self):
        added = run_cli(SERVER, "member", "add", "anna@example.se", "--database",
                        self.database.url, stdin=PASSWORD + "\n")
        self.assertEqual(added.returncode, 0, added.stderr)
        server = self.serve({})  # the shipped settings
        body = build_form("anna@example.se", PASSWORD, 100)

        ready = threading.Barrier(64)

        def register(i):
            # Eight players behind each of eight addresses, all at once, four times each.
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60,
                                                    source_address=("127.0.0.%d" % (2 + i % 8), 0))
            connection.connect()
            ready.wait()
            answers = []
            for _ in range(4):
                connection.request("POST", "/r0005.asp", body=body, headers={
                    "Content-Type": "application/x-www-form-urlencoded"})
                response = connection.getresponse()
                answers.append((response.status, response.read().decode().split("\r\n")[0]))
            connection.close()
            return answers

        with concurrent.futures.ThreadPoolExecutor(64) as pool:
            answers = [a for each in pool.map(register, range(64)) for a in each]
        refused = [a for a in answers if a[0] != 200 or a[1] not in ("0", "1")]
        self.assertEqual(len(answers), 256)
        self.assertEqual(refused, [], "%d of 256 refused" % len(refused))

    def test_without_smtp_sign_up_refuses_and_links_follow_listen(self):
        server = self.serve({})
        self.assertIn("no SMTP relay is set", server.log())
        status, _, page = request(server.port, "POST", "/signup", {
            "email": "cilla@example.se", "name": "Cilla", "password": PASSWORD,
            "password2": PASSWORD})
        self.assertEqual(status, 503)
        self.assertIn("cannot send mail", page)
        status, headers, _ = request(server.port, "GET", "/redirect.asp?gameid=27&button=new_user")
        self.assertEqual(status, 302)
        self.assertEqual(headers["Location"], "http://127.0.0.1:%d/signup" % server.port)
        server.stop()
        self.servers.remove(server)
        members = run_cli(SERVER, "export", "--table", "members", "--database", self.database.url)
        self.assertEqual((members.returncode, members.stdout), (0, ""), members.stderr)

    def test_backup_and_export(self):
        added = run_cli(SERVER, "member", "add", "bo@example.se", "--name", "Bo", "--database",
                        self.database.url, stdin=PASSWORD + "\n")
        self.assertEqual(added.returncode, 0, added.stderr)
        accepted = run_cli(SERVER, "build", "accept", SERVER, "--label", "v1", "--database",
                           self.database.url)
        self.assertEqual(accepted.returncode, 0, accepted.stderr)
        members = run_cli(SERVER, "export", "--table", "members", "--database", self.database.url)
        self.assertEqual(members.returncode, 0, members.stderr)
        rows = [json.loads(line) for line in members.stdout.splitlines()]
        self.assertEqual([(r["email"], r["name"], r["confirmed"]) for r in rows],
                         [("bo@example.se", "Bo", 1)])
        self.assertNotIn("argon2", members.stdout)
        builds = run_cli(SERVER, "export", "--table", "builds", "--database", self.database.url)
        self.assertEqual([json.loads(line)["label"] for line in builds.stdout.splitlines()], ["v1"])
        bad = run_cli(SERVER, "export", "--table", "passwords", "--database", self.database.url)
        self.assertNotEqual(bad.returncode, 0)

        target = os.path.join(self.dir.name, "copy.sqlite")
        if BACKEND == "postgresql":
            backup = run_cli(SERVER, "backup", "--database", self.database.url, "--to", target)
            self.assertNotEqual(backup.returncode, 0)
            self.assertIn("pg_dump", backup.stderr)
            return
        # Taken while a server runs on the database.
        server = self.serve({})
        backup = run_cli(SERVER, "backup", "--database", self.database.url, "--to", target)
        self.assertEqual(backup.returncode, 0, backup.stderr)
        with sqlite3.connect(target) as copy:
            self.assertEqual(copy.execute("SELECT email FROM members").fetchall(),
                             [("bo@example.se",)])
        # An existing file is never overwritten.
        size = os.path.getsize(target)
        again = run_cli(SERVER, "backup", "--database", self.database.url, "--to", target)
        self.assertNotEqual(again.returncode, 0)
        self.assertIn("exists already", again.stderr)
        self.assertEqual(os.path.getsize(target), size)
        server.stop()
        self.servers.remove(server)


if __name__ == "__main__":
    SERVER, BACKEND = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main()
