"""A scripted score server on 127.0.0.1 for the registration flow tests.

It records every request (method, path, headers, body) and answers each POST with the
next scripted reply body. The game's seed-ticket request at start-up (POST /ticket) is kept
apart, in `ticket_requests`, and answered 404: a server that issues no tickets. It serves on its own thread and shuts itself down after a
time limit, so a test that goes wrong cannot leave it running.
"""
import http.server
import threading
import urllib.parse

DEFAULT_FIELD_KEY = "5A7E19C3B2640F8D"
FIELD_ORDER = ["f1", "f2", "f3", "f4", "f5", "f5b", "f6", "f7", "f8", "f9",
               "fa", "fb", "fc", "fd", "fe", "ff", "fg", "fh", "fi"]


def unscramble(value, key_hex=DEFAULT_FIELD_KEY):
    key = bytes.fromhex(key_hex)
    data = bytes.fromhex(value)
    return bytes(b ^ key[i % 8] for i, b in enumerate(data)).decode("cp1252")


def decode_form(body, key_hex=DEFAULT_FIELD_KEY):
    """The form's fields in order, every value but f2 unscrambled."""
    pairs = [p.split("=", 1) for p in body.split("&")]
    names = [p[0] for p in pairs]
    values = {}
    for name, value in pairs:
        values[name] = value if name == "f2" else unscramble(value, key_hex)
    return names, values


class ScoreServer:
    def __init__(self, replies, lifetime=60.0):
        self.requests = []
        self.ticket_requests = []
        self._replies = list(replies)
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length).decode("latin-1")
                if self.path == "/ticket":
                    server.ticket_requests.append({"headers": dict(self.headers.items()),
                                                   "body": body})
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                server.requests.append({"method": "POST", "path": self.path,
                                        "headers": dict(self.headers.items()), "body": body})
                reply = (server._replies.pop(0) if server._replies else "0").encode("latin-1")
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._timer = threading.Timer(lifetime, self.stop)
        self._timer.daemon = True

    def __enter__(self):
        self._thread.start()
        self._timer.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        self._timer.cancel()
        if self._httpd is not None:
            self._httpd.shutdown()
            self._httpd.server_close()
            self._httpd = None
