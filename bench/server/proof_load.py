"""Registrations with proofs against registrations without, on loopback: paired rounds of
zavelle-server-load at CLIENTS clients (64 members), once posting the game's form alone and
once the form and then the proof of the careful bot's ten days (tests/replay/data), which
the server replays in its capped workers. A registration with a proof counts once its proof
is answered "verified". Prints each round, the medians and the ratio of the rates, and the
replay workers' processor time and peak memory from the server's log.

Run: /usr/bin/python3 bench/server/proof_load.py [BUILD_DIR] [--rounds 3] [--seconds 8]
     [--clients 64] [--backends sqlite,postgresql]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402

MEMBERS = 64
PROOF = os.path.join(ROOT, "tests", "replay", "data", "careful-bot-seed7.proof")
LINE = re.compile(r"acknowledged (\d+), failed (\d+).*: ([\d.]+) registrations/s; "
                  r"latency ms p50 ([\d.]+) p90 ([\d.]+) p99 ([\d.]+) max ([\d.]+)")


def run_load(load, port, members, sim, args, proof):
    command = [load, "--port", str(port), "--clients", str(args.clients), "--requests",
               "100000000", "--seconds", str(args.seconds), "--members", members,
               "--program", sim]
    if proof:
        command += ["--proof", PROOF]
    result = subprocess.run(command, capture_output=True, text=True, timeout=args.seconds + 90)
    numbers = LINE.search(result.stdout)
    if not numbers:
        raise RuntimeError(result.stdout + result.stderr)
    return {"acknowledged": int(numbers.group(1)), "failed": int(numbers.group(2)),
            "rate": float(numbers.group(3)), "p50_ms": float(numbers.group(4)),
            "p99_ms": float(numbers.group(6)), "max_ms": float(numbers.group(7))}


def bench_backend(args, backend, folder):
    database = TestDatabase(backend, folder)
    if database.skip:
        print("%s: skipped: %s" % (backend, database.skip))
        return None
    server_bin = os.path.join(args.build, "apps", "zavelle-server", "zavelle-server")
    sim = os.path.join(args.build, "apps", "zavelle-sim", "zavelle-sim")
    load = os.path.join(args.build, "server", "zavelle-server-load")
    config = os.path.join(folder, "server-%s.json" % backend)
    with open(config, "w") as f:
        # The shipped settings, but every client comes from 127.0.0.1.
        json.dump({"http": {"threads": max(128, args.clients * 2), "connectionsPerClient": 0},
                   "database": {"connections": 32 if backend == "postgresql" else 16}}, f)
    members = os.path.join(folder, "members-%s.txt" % backend)
    with open(members, "w") as f:
        for m in range(MEMBERS):
            email, password = "player%d@example.se" % m, "password%d" % m
            added = run_cli(server_bin, "member", "add", email, "--database", database.url,
                            stdin=password + "\n")
            if added.returncode != 0:
                raise RuntimeError(added.stderr)
            f.write("%s %s\n" % (email, password))
    run_cli(server_bin, "build", "accept", sim, "--database", database.url)
    port = free_port()
    log = os.path.join(folder, "server-%s.log" % backend)
    server = ServerProcess(server_bin, database.url, config, port, log)
    rounds = []
    try:
        for r in range(args.rounds):
            without = run_load(load, port, members, sim, args, False)
            with_ = run_load(load, port, members, sim, args, True)
            rounds.append((without, with_))
            print("%s round %d: without proofs %.1f/s p99 %.1f ms (failed %d); with proofs "
                  "%.1f/s p99 %.1f ms (failed %d): %.2f" % (
                      backend, r + 1, without["rate"], without["p99_ms"], without["failed"],
                      with_["rate"], with_["p99_ms"], with_["failed"],
                      with_["rate"] / max(0.1, without["rate"])))
    finally:
        server.stop()
        text = open(log, encoding="utf-8", errors="replace").read()
        database.close()
    cpu = [int(m) for m in re.findall(r": verified cpu=(\d+)ms", text)]
    peak = [int(m) for m in re.findall(r": verified cpu=\d+ms peak=(\d+)KiB", text)]
    figures = {
        "backend": backend,
        "ratio_median": round(statistics.median(w["rate"] / max(0.1, o["rate"])
                                                for o, w in rounds), 3),
        "rate_without_median": statistics.median(o["rate"] for o, _ in rounds),
        "rate_with_median": statistics.median(w["rate"] for _, w in rounds),
        "p99_without_median_ms": statistics.median(o["p99_ms"] for o, _ in rounds),
        "p99_with_median_ms": statistics.median(w["p99_ms"] for _, w in rounds),
        "failed_with": sum(w["failed"] for _, w in rounds),
        "failed_without": sum(o["failed"] for o, _ in rounds),
        "replays": len(cpu),
        "replay_cpu_ms_median": statistics.median(cpu) if cpu else None,
        "replay_cpu_ms_max": max(cpu) if cpu else None,
        "worker_peak_kib_max": max(peak) if peak else None,
    }
    print("%s: %s" % (backend, figures))
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--clients", type=int, default=64)
    parser.add_argument("--backends", default="sqlite,postgresql")
    args = parser.parse_args()
    results = []
    with tempfile.TemporaryDirectory() as folder:
        state = os.path.join(folder, "pg")
        if "postgresql" in args.backends:
            started = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "server",
                                                                   "pg_cluster.py"), "start", state])
            if started.returncode != 0:
                return 1
            os.environ["ZAVELLE_TEST_PG"] = state
        try:
            print("%d clients, %d rounds of %g s, cores %d, load average %.1f" % (
                args.clients, args.rounds, args.seconds, os.cpu_count(), os.getloadavg()[0]))
            for backend in args.backends.split(","):
                results.append(bench_backend(args, backend, folder))
        finally:
            if "postgresql" in args.backends:
                subprocess.run([sys.executable, os.path.join(ROOT, "tests", "server",
                                                             "pg_cluster.py"), "stop", state])
    print(json.dumps([r for r in results if r], indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
