"""zavelle-server under two attacks, on loopback, with the shipped settings (SQLite):
1. headers without end: 3 clients (127.0.0.2-4) send small header lines as fast as they can
   for 5 s (at most 48 MB in all); the server's resident memory before, at its peak and
   after; and what a 16 MB header block is answered;
2. slow clients: 8 addresses (127.0.0.2-9) x 16 connections, each a request whose header
   comes a byte every 200 ms, for 8 s; meanwhile a /healthz probe and a registration from
   127.0.0.1, one after the other: their times.
Several server programs (e.g. before and after a change) are run in paired rounds, their
order alternating. Prints the figures; bounded in time (about 40 s a round and program).
Run: python3 bench/server/run_attack.py [--rounds 3] SERVER [SERVER...]
"""
import argparse
import http.client
import json
import os
import socket
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "server"))
from gameform import build_form  # noqa: E402
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402


def rss(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def connect(source, port):
    s = socket.socket()
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def header_flood(port, pid, seconds=5.0, cap=16 << 20):
    before = rss(pid)
    peak = before
    done = threading.Event()
    lines = b"X-a: b\r\n" * 8192

    def attack(source):
        total = 0
        while not done.is_set() and total < cap:
            try:
                s = connect(source, port)
                s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
                while not done.is_set() and total < cap:
                    s.sendall(lines)
                    total += len(lines)
            except OSError:
                pass
            finally:
                s.close()

    threads = [threading.Thread(target=attack, args=("127.0.0.%d" % (2 + i),)) for i in range(3)]
    for t in threads:
        t.start()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.05)
        peak = max(peak, rss(pid))
    done.set()
    for t in threads:
        t.join()
    time.sleep(0.5)
    after = rss(pid)
    # 16 MB of header lines, then the end of the block.
    s = connect("127.0.0.5", port)
    s.settimeout(60)
    answer = b""
    try:
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n")
        block = (b"X-Padding: " + b"p" * 50 + b"\r\n") * 1024
        for _ in range((16 << 20) // len(block)):
            s.sendall(block)
        s.sendall(b"\r\n")
    except OSError:
        pass
    try:
        answer = s.recv(100)
    except OSError:
        pass
    s.close()
    status = answer.split(b" ")[1].decode() if answer.count(b" ") >= 1 else "none"
    return before, peak, after, status


def slow_clients(port, seconds=8.0):
    done = threading.Event()
    start = b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: "
    sockets = []
    for a in range(8):
        for _ in range(16):
            try:
                s = connect("127.0.0.%d" % (2 + a), port)
                s.sendall(start)
                s.setblocking(False)
                sockets.append(s)
            except OSError:
                pass

    def dribble():
        while not done.is_set():
            for s in sockets:
                try:
                    s.send(b"a")
                except OSError:
                    pass
            time.sleep(0.2)

    t = threading.Thread(target=dribble)
    t.start()
    time.sleep(1.0)
    health, registration, failed = [], [], 0
    form = build_form("anna@example.se", "hemligt1", 100)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for kind in ("health", "registration"):
            began = time.monotonic()
            try:
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
                if kind == "health":
                    c.request("GET", "/healthz")
                else:
                    c.request("POST", "/r0005.asp", body=form,
                              headers={"Content-Type": "application/x-www-form-urlencoded"})
                r = c.getresponse()
                r.read()
                c.close()
                ok = r.status == 200
            except OSError:
                ok = False
            took = (time.monotonic() - began) * 1000
            if not ok:
                failed += 1
            (health if kind == "health" else registration).append(took)
        time.sleep(0.1)
    done.set()
    t.join()
    for s in sockets:
        s.close()
    return health, registration, failed


def run_one(server, folder):
    database = TestDatabase("sqlite", folder)
    port = free_port()
    config = os.path.join(folder, "server.json")
    with open(config, "w") as f:
        json.dump({"publicUrl": "http://127.0.0.1:%d" % port}, f)
    run_cli(server, "member", "add", "anna@example.se", "--database", database.url,
            stdin="hemligt1\n")
    process = ServerProcess(server, database.url, config, port, os.path.join(folder, "log"))
    try:
        flood = header_flood(port, process.process.pid)
        slow = slow_clients(port)
    finally:
        process.stop()
    return flood, slow


def p(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))] if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("servers", nargs="+")
    args = parser.parse_args()
    results = {s: [] for s in args.servers}
    for round_ in range(args.rounds):
        order = args.servers if round_ % 2 == 0 else list(reversed(args.servers))
        for server in order:
            with tempfile.TemporaryDirectory() as folder:
                results[server].append(run_one(server, folder))
    mb = 1 << 20
    for server, rounds in results.items():
        print(server)
        for i, ((before, peak, after, status), (health, reg, failed)) in enumerate(rounds):
            print("  round %d: header flood RSS %.0f -> peak %.0f -> after %.0f MB; 16 MB header "
                  "block: %s | slow clients: /healthz %d probes median %.1f ms max %.0f ms; "
                  "registration %d median %.1f ms max %.0f ms; %d failed"
                  % (i + 1, before / mb, peak / mb, after / mb, status, len(health),
                     statistics.median(health), max(health), len(reg), statistics.median(reg),
                     max(reg), failed))
        growth = [(r[0][1] - r[0][0]) / mb for r in rounds]
        print("  median peak growth %.0f MB; median /healthz %.1f ms, registration %.1f ms"
              % (statistics.median(growth),
                 statistics.median([statistics.median(r[1][0]) for r in rounds]),
                 statistics.median([statistics.median(r[1][1]) for r in rounds])))


if __name__ == "__main__":
    main()
