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
import sys
import tempfile

import common

MEMBERS = 64
PROOF = os.path.join(common.ROOT, "tests", "replay", "data", "careful-bot-seed7.proof")


def busy_seconds():
    """The machine's processor time spent so far, all cores, idle and waiting left out."""
    with open("/proc/stat") as stat:
        fields = [int(v) for v in stat.readline().split()[1:]]
    return (sum(fields) - fields[3] - fields[4]) / os.sysconf("SC_CLK_TCK")


def run_load(programs, port, members, args, proof):
    before = busy_seconds()
    figures, output = common.run_load(programs.load, port, members, programs.sim, args.clients,
                                      100000000, args.seconds, proof=PROOF if proof else None)
    if not figures:
        raise RuntimeError(output)
    # The whole machine's processor time a registration: the server, its workers, the database
    # and the driver (and whatever else runs: read it on a quiet machine).
    done = max(1, figures["acknowledged"])
    figures["cpu_ms"] = (busy_seconds() - before) * 1000.0 / done
    return figures


def bench_backend(args, backend, folder):
    database = common.TestDatabase(backend, folder)
    if database.skip:
        print("%s: skipped: %s" % (backend, database.skip))
        return None
    programs = common.Programs(args.build)
    # The shipped settings, but every client comes from 127.0.0.1.
    config = common.write_config(folder, "server-%s.json" % backend, {
        "http": {"threads": max(128, args.clients * 2), "connectionsPerClient": 0},
        "database": {"connections": 32 if backend == "postgresql" else 16}})
    members = common.add_members(programs.server, database,
                                 os.path.join(folder, "members-%s.txt" % backend), MEMBERS)
    common.accept_build(programs.server, database, programs.sim)
    log = os.path.join(folder, "server-%s.log" % backend)
    server = common.start_server(programs.server, database, config, log)
    rounds = []
    try:
        for r in range(args.rounds):
            # Every other round the other way round: the table grows as the rounds go on, and
            # the run that comes second would always meet the larger one.
            if r % 2 == 0:
                without = run_load(programs, server.port, members, args, False)
                with_ = run_load(programs, server.port, members, args, True)
            else:
                with_ = run_load(programs, server.port, members, args, True)
                without = run_load(programs, server.port, members, args, False)
            rounds.append((without, with_))
            print("%s round %d: without proofs %.1f/s p99 %.1f ms (failed %d); with proofs "
                  "%.1f/s p99 %.1f ms (failed %d; the proof's post p50 %.1f ms): %.2f; machine "
                  "CPU a registration %.2f / %.2f ms" % (
                      backend, r + 1, without["rate"], without["p99_ms"], without["failed"],
                      with_["rate"], with_["p99_ms"], with_["failed"],
                      with_["proof_p50_ms"] or 0.0,
                      with_["rate"] / max(0.1, without["rate"]), without["cpu_ms"],
                      with_["cpu_ms"]))
    finally:
        server.stop()
        text = open(log, encoding="utf-8", errors="replace").read()
        database.close()
    cpu = [int(m) for m in re.findall(r": verified cpu=(\d+)ms", text)]
    peak = [int(m) for m in re.findall(r": verified cpu=\d+ms peak=(\d+)KiB", text)]
    withouts = [o for o, _ in rounds]
    withs = [w for _, w in rounds]
    figures = {
        "backend": backend,
        "ratio_median": common.ratio_median(rounds),
        "ratios": [round(w["rate"] / max(0.1, o["rate"]), 3) for o, w in rounds],
        "rate_without_median": common.median_of(withouts, "rate"),
        "rate_with_median": common.median_of(withs, "rate"),
        "p99_without_median_ms": common.median_of(withouts, "p99_ms"),
        "p99_with_median_ms": common.median_of(withs, "p99_ms"),
        "cpu_ms_without_median": common.median_of(withouts, "cpu_ms"),
        "cpu_ms_with_median": common.median_of(withs, "cpu_ms"),
        "proof_post_p50_median_ms": common.median_of(withs, "proof_p50_ms"),
        "failed_with": sum(w["failed"] for w in withs),
        "failed_without": sum(o["failed"] for o in withouts),
        "replays": len(cpu),
        "replay_cpu_ms_median": statistics.median(cpu) if cpu else None,
        "replay_cpu_ms_max": max(cpu) if cpu else None,
        "worker_peak_kib_max": max(peak) if peak else None,
    }
    print("%s: %s" % (backend, figures))
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=common.DEFAULT_BUILD)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--clients", type=int, default=64)
    parser.add_argument("--backends", default="sqlite,postgresql")
    args = parser.parse_args()
    results = []
    with tempfile.TemporaryDirectory() as folder:
        with common.postgresql_for(args.backends, folder) as started:
            if not started:
                return 1
            print("%d clients, %d rounds of %g s, %s" % (args.clients, args.rounds, args.seconds,
                                                         common.machine_line()))
            for backend in args.backends.split(","):
                results.append(bench_backend(args, backend, folder))
    print(json.dumps([r for r in results if r], indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
