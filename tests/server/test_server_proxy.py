"""zavelle-server for the operator: behind nginx with TLS (server/deploy/nginx.conf as it stands,
with loopback ports and a throw-away certificate: the client's address comes through, the
game's plain-HTTP registration is passed on, /metrics is not), and SIGHUP reopening the log.
nginx runs as this test's own process, with its own prefix and config.
Run: python3 test_server_proxy.py PATH/TO/zavelle-server
"""
import http.client
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gameform import build_form  # noqa: E402
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402

SERVER = None
SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server", "deploy",
                    "nginx.conf")
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def wait_for_port(port, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nothing listens on %d" % port)


def site_for_test(text, server_port, http_port, https_port, folder):
    """The example site with this run's ports and certificate; each line replaced must be
    there, so that the example and this test do not drift apart."""
    replacements = [
        ("server 127.0.0.1:8080;", "server 127.0.0.1:%d;" % server_port),
        ("listen 80;", "listen 127.0.0.1:%d;" % http_port),
        ("listen [::]:80;", ""),
        ("listen 443 ssl;", "listen 127.0.0.1:%d ssl;" % https_port),
        ("listen [::]:443 ssl;", ""),
        ("/etc/ssl/zavelle/fullchain.pem", os.path.join(folder, "cert.pem")),
        ("/etc/ssl/zavelle/privkey.pem", os.path.join(folder, "key.pem")),
    ]
    for old, new in replacements:
        if old not in text:
            raise AssertionError("server/deploy/nginx.conf has no %r" % old)
        text = text.replace(old, new)
    return text


class BehindTlsProxy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        folder = cls.dir.name
        cls.database = TestDatabase("sqlite", folder)
        cls.server_port, cls.http_port, cls.https_port = free_port(), free_port(), free_port()
        config = {"publicUrl": "https://127.0.0.1:%d" % cls.https_port,
                  "http": {"trustedProxies": ["127.0.0.1"]}}
        config_path = os.path.join(folder, "server.json")
        with open(config_path, "w") as f:
            json.dump(config, f)
        added = run_cli(SERVER, "member", "add", "anna@example.se", "--name", "Anna",
                        "--database", cls.database.url, stdin="hemligt1\n")
        assert added.returncode == 0, added.stderr
        cls.server = ServerProcess(SERVER, cls.database.url, config_path, cls.server_port,
                                   os.path.join(folder, "server.log"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", os.path.join(folder, "key.pem"),
                        "-out", os.path.join(folder, "cert.pem")],
                       check=True, capture_output=True, timeout=60)
        with open(SITE) as f:
            site = site_for_test(f.read(), cls.server_port, cls.http_port, cls.https_port, folder)
        with open(os.path.join(folder, "site.conf"), "w") as f:
            f.write(site)
        temp = "".join("%s_temp_path %s;\n" % (kind, os.path.join(folder, kind))
                       for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        user = "user root;\n" if os.geteuid() == 0 else ""
        with open(os.path.join(folder, "nginx.conf"), "w") as f:
            f.write("%sdaemon off;\nworker_processes 1;\npid %s;\nerror_log %s info;\n"
                    "events { worker_connections 64; }\n"
                    "http {\naccess_log %s;\n%sinclude %s;\n}\n"
                    % (user, os.path.join(folder, "nginx.pid"),
                       os.path.join(folder, "nginx-error.log"),
                       os.path.join(folder, "access.log"), temp,
                       os.path.join(folder, "site.conf")))
        cls.nginx_log = open(os.path.join(folder, "nginx-out.log"), "w")
        cls.nginx = subprocess.Popen(
            [NGINX, "-p", folder, "-e", os.path.join(folder, "nginx-error.log"),
             "-c", os.path.join(folder, "nginx.conf")],
            stdout=cls.nginx_log, stderr=subprocess.STDOUT)
        wait_for_port(cls.https_port)
        cls.tls = ssl.create_default_context(cafile=os.path.join(folder, "cert.pem"))

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "nginx"):
            cls.nginx.send_signal(signal.SIGQUIT)
            try:
                cls.nginx.wait(timeout=20)
            except subprocess.TimeoutExpired:
                cls.nginx.kill()
                cls.nginx.wait()
            cls.nginx_log.close()
        if hasattr(cls, "server"):
            cls.server.stop()
        cls.database.close()
        cls.dir.cleanup()

    def request(self, source, method, target, body=None, headers=None, tls=True):
        if tls:
            connection = http.client.HTTPSConnection(
                "127.0.0.1", self.https_port, timeout=20, context=self.tls,
                source_address=(source, 0))
        else:
            connection = http.client.HTTPConnection(
                "127.0.0.1", self.http_port, timeout=20, source_address=(source, 0))
        connection.request(method, target, body=body, headers=headers or {})
        response = connection.getresponse()
        result = (response.status, dict(response.getheaders()), response.read())
        connection.close()
        return result

    def server_log_line(self, text, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.server.log().splitlines():
                if text in line:
                    return line
            time.sleep(0.05)
        self.fail("no %r in the server's log:\n%s" % (text, self.server.log()))

    def test_client_address_comes_through_and_not_what_the_client_wrote(self):
        status, _, body = self.request("127.0.0.3", "GET", "/healthz",
                                       headers={"X-Forwarded-For": "198.51.100.66"})
        self.assertEqual((status, body), (200, b"ok\n"))
        self.server_log_line(" 127.0.0.3 GET /healthz 200 ")
        self.assertNotIn("198.51.100.66 GET", self.server.log())

    def test_game_registers_over_plain_http_and_pages_move_to_https(self):
        form = build_form("anna@example.se", "hemligt1", 500)
        status, _, body = self.request(
            "127.0.0.4", "POST", "/r0005.asp", body=form, tls=False,
            headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 200)
        self.assertEqual(body.split(b"\r\n")[0], b"0")
        self.server_log_line(" 127.0.0.4 POST /r0005.asp 200 ")
        status, headers, _ = self.request("127.0.0.4", "GET", "/top", tls=False)
        self.assertEqual(status, 301)
        self.assertTrue(headers["Location"].startswith("https://127.0.0.1"), headers)
        status, headers, page = self.request("127.0.0.4", "GET", "/top")
        self.assertEqual(status, 200)
        self.assertIn(b"</html>", page)

    def test_metrics_stay_inside(self):
        status, _, _ = self.request("127.0.0.1", "GET", "/metrics")
        self.assertEqual(status, 404)
        # The server answers them on its own loopback port.
        connection = http.client.HTTPConnection("127.0.0.1", self.server_port, timeout=20)
        connection.request("GET", "/metrics")
        response = connection.getresponse()
        text = response.read().decode()
        connection.close()
        self.assertEqual(response.status, 200)
        self.assertIn("# TYPE zavelle_http_requests_total counter", text)

    def test_sighup_without_a_log_file_keeps_serving(self):
        self.server.process.send_signal(signal.SIGHUP)
        self.server_log_line("SIGHUP: no log file to reopen")
        self.assertIsNone(self.server.process.poll())
        status, _, _ = self.request("127.0.0.5", "GET", "/healthz")
        self.assertEqual(status, 200)


class LogReopenedOnSighup(unittest.TestCase):
    def test_logrotate_moves_the_log_and_sighup_reopens_it(self):
        with tempfile.TemporaryDirectory() as folder:
            database = TestDatabase("sqlite", folder)
            port = free_port()
            log = os.path.join(folder, "server.log")
            process = subprocess.Popen(
                [SERVER, "serve", "--listen", "127.0.0.1:%d" % port, "--database", database.url,
                 "--log", log], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for_port(port)

                def get(target):
                    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
                    connection.request("GET", target)
                    status = connection.getresponse().status
                    connection.close()
                    return status

                self.assertEqual(get("/healthz?before"), 200)
                # The request's line is written after its answer has gone: wait for it, so
                # that it belongs to the file before the rotation.
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline:
                    with open(log) as f:
                        if "GET /healthz?before 200" in f.read():
                            break
                    time.sleep(0.02)
                os.rename(log, log + ".1")
                process.send_signal(signal.SIGHUP)
                deadline = time.monotonic() + 10
                while not os.path.exists(log) and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertEqual(get("/healthz?after"), 200)
                self.assertIsNone(process.poll(), "SIGHUP ended the server")
            finally:
                process.send_signal(signal.SIGTERM)
                process.wait(timeout=30)
            with open(log + ".1") as f:
                old = f.read()
            with open(log) as f:
                new = f.read()
            self.assertIn("listening on", old)
            self.assertIn("GET /healthz?before 200", old)
            self.assertNotIn("?after", old)
            self.assertIn("SIGHUP: log reopened", new)
            self.assertIn("GET /healthz?after 200", new)
            self.assertIn("stopped", new)
            self.assertEqual(process.returncode, 0)


if __name__ == "__main__":
    SERVER = sys.argv.pop(1)
    unittest.main(verbosity=2)
