"""Membership by timing: how long a wrong-password login and a forgotten-password request take
for a member's address and for an unknown one, on loopback against a server on SQLite (mail to
a loopback SMTP sink). Paired rounds: each round times both kinds in alternation; the medians
and their ratio are printed.

Run: /usr/bin/python3 bench/server/run_timing.py [BUILD_DIR] [--rounds N] [--each N]
     [--no-throttle-settings]
"""
import argparse
import http.client
import json
import os
import statistics
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402
from smtp_sink import SmtpSink  # noqa: E402


def timed_post(port, target, form):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    body = urllib.parse.urlencode(form)
    start = time.perf_counter()
    connection.request("POST", target, body=body,
                       headers={"Content-Type": "application/x-www-form-urlencoded"})
    response = connection.getresponse()
    response.read()
    elapsed = (time.perf_counter() - start) * 1000
    connection.close()
    return elapsed, response.status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--each", type=int, default=40)
    parser.add_argument("--no-throttle-settings", action="store_true",
                        help="for a server that has no login throttle (and knows no such setting)")
    args = parser.parse_args()
    server_bin = os.path.join(args.build, "apps", "zavelle-server", "zavelle-server")
    with tempfile.TemporaryDirectory() as folder, SmtpSink() as sink:
        database = TestDatabase("sqlite", folder)
        # The throttle and the mail limit set high: this measures the work, not the refusals.
        config = os.path.join(folder, "server.json")
        with open(config, "w") as f:
            limits = {"mailsPerAddressPerDay": 100000}
            if not args.no_throttle_settings:
                limits.update(loginFailuresPerAccount=1000, loginFailuresPerAddress=100000)
            json.dump({"smtp": {"url": "smtp://127.0.0.1:%d" % sink.port, "tls": "never",
                                "from": "zavelle@example.com"}, "limits": limits}, f)
        added = run_cli(server_bin, "member", "add", "anna@example.se", "--database",
                        database.url, stdin="Hemligt-9\n")
        if added.returncode != 0:
            print(added.stderr)
            return 1
        port = free_port()
        server = ServerProcess(server_bin, database.url, config, port,
                               os.path.join(folder, "server.log"))
        results = {}
        try:
            for name, target, field, extra in (
                    ("login", "/user/login", "email", {"password": "wrong-pass-1"}),
                    ("getpass", "/getpass.asp", "mail", {})):
                member_medians, stranger_medians, statuses = [], [], set()
                for _ in range(args.rounds):
                    member, stranger = [], []
                    for i in range(args.each):
                        for who, into in (("anna@example.se", member),
                                          ("nobody%d@example.se" % i, stranger)):
                            ms, status = timed_post(port, target, dict(extra, **{field: who}))
                            into.append(ms)
                            statuses.add(status)
                    member_medians.append(statistics.median(member))
                    stranger_medians.append(statistics.median(stranger))
                ratios = [m / s for m, s in zip(member_medians, stranger_medians)]
                results[name] = {"member_ms": round(statistics.median(member_medians), 2),
                                 "unknown_ms": round(statistics.median(stranger_medians), 2),
                                 "ratio": round(statistics.median(ratios), 2),
                                 "statuses": sorted(statuses)}
                print("%s: member %.2f ms, unknown %.2f ms (medians of %d rounds of %d), "
                      "ratio %.2f, statuses %s" % (
                          name, results[name]["member_ms"], results[name]["unknown_ms"],
                          args.rounds, args.each, results[name]["ratio"], sorted(statuses)))
        finally:
            server.stop()
            database.close()
    print(json.dumps(results, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
