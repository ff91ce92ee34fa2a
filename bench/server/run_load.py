"""The server's load benchmark on loopback, bounded in count and time, on SQLite and on
PostgreSQL (a throw-away cluster from Debian's package):

  1. registrations: zavelle-server-load, CLIENTS concurrent clients posting the game's form
     for 64 members as fast as they are answered, until REQUESTS answers or SECONDS; then the
     same clients at a fixed RATE a second (the latency counted from when each was due);
  2. the top list: wrk on /api/top and on the HTML page /top;
  3. kill -9 of the server under registration load: every acknowledged registration must be
     in the database afterwards.

Run: /usr/bin/python3 bench/server/run_load.py [BUILD_DIR] [--hash owasp7|owasp19|interactive]
     [--slots N] [--in-process] [--threads N] [--tuned]
     [--backends sqlite,postgresql]
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import common

MEMBERS = 64
HASHES = {
    # Two of OWASP's equally strong Argon2id settings (7 MiB x 5 passes is the server's
    # default) and libsodium's interactive limits.
    "owasp7": {"opsLimit": 5, "memLimitKiB": 7 * 1024},
    "owasp19": {"opsLimit": 2, "memLimitKiB": 19 * 1024},
    "interactive": {"opsLimit": 2, "memLimitKiB": 64 * 1024},
}


def idle_share(seconds=1.0):
    """The share of the machine's processor time that was idle over `seconds` (other work on a
    shared machine shows in the figures; this says how much there was just before)."""
    def sample():
        with open("/proc/stat") as f:
            values = [int(v) for v in f.readline().split()[1:]]
        return values[3] + values[4], sum(values)
    idle0, total0 = sample()
    time.sleep(seconds)
    idle1, total1 = sample()
    return (idle1 - idle0) / max(1, total1 - total0)


def bench_backend(args, backend, folder):
    database = common.TestDatabase(backend, folder)
    if database.skip:
        print("%s: skipped: %s" % (backend, database.skip))
        return None
    programs = common.Programs(args.build)
    server_bin, sim, load = programs.server, programs.sim, programs.load
    # The shipped settings, but for the limit of connections per client address: every client
    # of the benchmark comes from 127.0.0.1. --tuned raises the request threads and database
    # connections as earlier runs did; --hash, --slots, --in-process set the hashes.
    settings = {"http": {"connectionsPerClient": 0}}
    if args.tuned or args.threads:
        settings["http"]["threads"] = args.threads or max(128, args.clients * 2)
    if args.tuned:
        settings["database"] = {"connections": 32 if backend == "postgresql" else 16}
    hashing = dict(HASHES[args.hash]) if args.hash else {}
    if args.slots:
        hashing["slots"] = args.slots
    if args.in_process:
        hashing["workers"] = False
    if hashing:
        settings["passwordHash"] = hashing
    if args.top_cache_seconds != 2:
        settings["topList"] = {"cacheSeconds": args.top_cache_seconds}
    config = common.write_config(folder, "server-%s.json" % backend, settings)
    members = common.add_members(server_bin, database,
                                 os.path.join(folder, "members-%s.txt" % backend), MEMBERS,
                                 config=config)
    common.accept_build(server_bin, database, sim)
    figures = {"backend": backend}

    server = common.start_server(server_bin, database, config,
                                 os.path.join(folder, "server-%s.log" % backend))
    port = server.port
    try:
        figures["idle_before"] = round(idle_share(), 2)
        print("%s: %.0f %% of the processors idle before the run" % (backend, 100 * figures["idle_before"]))
        capacity = subprocess.run([load, "--hash-capacity", str(args.slots or os.cpu_count()),
                                   "--seconds", "3",
                                   "--ops", str(HASHES[args.hash or "owasp7"]["opsLimit"]),
                                   "--mem-kib", str(HASHES[args.hash or "owasp7"]["memLimitKiB"])] +
                                  ([] if args.in_process else ["--workers", server_bin]),
                                  capture_output=True, text=True, timeout=60)
        print("%s: %s" % (backend, capacity.stdout.strip()))
        rate = re.search(r"([\d.]+) hashes/s", capacity.stdout)
        figures["hash_capacity"] = float(rate.group(1)) if rate else None
        numbers, output = common.run_load(load, port, members, sim, args.clients, args.requests,
                                          args.seconds, timeout=60)
        print("%s registrations: %s" % (backend, output.strip()))
        if numbers:
            figures["registrations"] = numbers
        # The same clients with the requests spread evenly at a fixed rate.
        numbers, output = common.run_load(load, port, members, sim, args.clients,
                                          int(args.rate * args.rate_seconds),
                                          args.rate_seconds + 30, rate=args.rate, timeout=60)
        print("%s registrations at %g/s: %s" % (backend, args.rate, output.strip()))
        if numbers:
            figures["registrations_at_rate"] = {
                "rate_asked": args.rate, "acknowledged": numbers["acknowledged"],
                "failed": numbers["failed"], "rate": numbers["rate"],
                "p50_ms": numbers["p50_ms"], "p99_ms": numbers["p99_ms"]}
        for name, path in (("api_top", "/api/top?gameid=27"), ("top_page", "/top")):
            figures[name] = common.wrk("http://127.0.0.1:%d%s" % (port, path), args.wrk_seconds,
                                args.wrk_connections, args.wrk_threads)
            print("%s %s: %.0f requests/s, p99 %.2f ms, non-2xx %d" % (
                backend, path, figures[name]["rate"], figures[name]["p99_ms"] or -1,
                figures[name]["non2xx"]))
    finally:
        server.stop()

    # kill -9 in the middle of the registration load.
    server = common.start_server(server_bin, database, config,
                                 os.path.join(folder, "kill-%s.log" % backend))
    port = server.port
    acked = os.path.join(folder, "acked-%s.txt" % backend)
    driver = subprocess.Popen([load, "--port", str(port), "--clients", str(args.clients),
                               "--requests", "100000000", "--seconds", str(args.kill_after + 10),
                               "--members", members, "--program", sim, "--acked", acked],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    time.sleep(args.kill_after)
    server.process.send_signal(signal.SIGKILL)
    server.process.wait()
    driver.communicate(timeout=60)
    server.stop()
    with open(acked) as f:
        acknowledged = {int(line) for line in f if line.strip()}
    exported = common.run_cli(server_bin, "export", "--database", database.url)
    stored = {int(json.loads(line)["f5"]) for line in exported.stdout.splitlines()}
    lost = acknowledged - stored
    figures["kill9"] = {"acknowledged": len(acknowledged), "lost": len(lost)}
    print("%s kill -9 after %.0f s under load: %d acknowledged, %d lost" % (
        backend, args.kill_after, len(acknowledged), len(lost)))
    database.close()
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=common.DEFAULT_BUILD)
    parser.add_argument("--hash", choices=sorted(HASHES), default=None,
                        help="hash limits (default: the server's, owasp7)")
    parser.add_argument("--slots", type=int, default=0, help="hashes at once (0: the default)")
    parser.add_argument("--in-process", action="store_true",
                        help="hash in the server's own threads, not in worker processes")
    parser.add_argument("--threads", type=int, default=0,
                        help="request threads (0: the server's default; with --tuned twice "
                             "the clients, at least 128)")
    parser.add_argument("--tuned", action="store_true",
                        help="more request threads and database connections than the defaults")
    parser.add_argument("--backends", default="sqlite,postgresql")
    parser.add_argument("--clients", type=int, default=64)
    parser.add_argument("--requests", type=int, default=6000)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--wrk-seconds", type=int, default=10)
    parser.add_argument("--wrk-connections", type=int, default=64)
    parser.add_argument("--wrk-threads", type=int, default=8)
    parser.add_argument("--kill-after", type=float, default=3)
    parser.add_argument("--rate", type=float, default=200,
                        help="registrations a second of the fixed-rate run")
    parser.add_argument("--rate-seconds", type=float, default=15)
    parser.add_argument("--top-cache-seconds", type=int, default=2,
                        help="the top list cache's lifetime (0: every request asks the database)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        with common.postgresql_for(args.backends, folder) as started:
            if not started:
                return 1
            print("hash %s %s %s, slots %s, %d clients, %s" % (
                args.hash or "default", HASHES[args.hash or "owasp7"],
                "in process" if args.in_process else "in workers", args.slots or "default",
                args.clients, common.machine_line()))
            results = [bench_backend(args, b, folder) for b in args.backends.split(",")]
    print(json.dumps([r for r in results if r], indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
