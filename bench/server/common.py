"""What the server benchmarks share: the programs of a build, the throw-away PostgreSQL
cluster around a run, members and the accepted build in a database, the server started on
a free loopback port, the load driver's and wrk's figures, and medians of paired rounds."""
import contextlib
import json
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402,F401

DEFAULT_BUILD = os.path.join(ROOT, "build", "release")
PG_CLUSTER = os.path.join(ROOT, "tests", "server", "pg_cluster.py")
LOAD_LINE = re.compile(r"acknowledged (\d+), failed (\d+).*: ([\d.]+) registrations/s; "
                       r"latency ms p50 ([\d.]+) p90 ([\d.]+) p99 ([\d.]+) max ([\d.]+)")


class Programs:
    """The server, the simulator (the accepted build) and the load driver of a build."""

    def __init__(self, build):
        self.server = os.path.join(build, "apps", "zavelle-server", "zavelle-server")
        self.sim = os.path.join(build, "apps", "zavelle-sim", "zavelle-sim")
        self.load = os.path.join(build, "server", "zavelle-server-load")


@contextlib.contextmanager
def postgresql_for(backends, folder):
    """A throw-away PostgreSQL cluster in `folder` while the run lasts, when `backends` (a
    comma-separated list) names postgresql; the tests' TestDatabase finds it. Yields False
    when the cluster did not start."""
    if "postgresql" not in backends.split(","):
        yield True
        return
    state = os.path.join(folder, "pg")
    if subprocess.run([sys.executable, PG_CLUSTER, "start", state]).returncode != 0:
        yield False
        return
    os.environ["ZAVELLE_TEST_PG"] = state
    try:
        yield True
    finally:
        subprocess.run([sys.executable, PG_CLUSTER, "stop", state])


def write_config(folder, name, settings):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        json.dump(settings, f)
    return path


def add_members(server_bin, database, path, count, password="hemlig-%d-zv", config=None):
    """`count` members player0@example.se ... with the given password pattern, and the
    driver's file of them (EMAIL PASSWORD a line) at `path`."""
    extra = ["--config", config] if config else []
    with open(path, "w") as f:
        for m in range(count):
            email, secret = "player%d@example.se" % m, password % m
            added = run_cli(server_bin, "member", "add", email, "--database", database.url,
                            *extra, stdin=secret + "\n")
            if added.returncode != 0:
                raise RuntimeError(added.stderr)
            f.write("%s %s\n" % (email, secret))
    return path


def accept_build(server_bin, database, program):
    accepted = run_cli(server_bin, "build", "accept", program, "--database", database.url)
    if accepted.returncode != 0:
        raise RuntimeError(accepted.stderr)


def start_server(server_bin, database, config, log):
    """The server on a free loopback port; its `port` is the object's."""
    return ServerProcess(server_bin, database.url, config, free_port(), log)


PROOF_LINE = re.compile(r"the proofs' posts alone: latency ms "
                        r"p50 ([\d.]+) p99 ([\d.]+)")


def load_figures(text):
    """The load driver's summary line as numbers (with the proofs' own posts when it timed
    them), or None."""
    numbers = LOAD_LINE.search(text)
    if not numbers:
        return None
    proofs = PROOF_LINE.search(text)
    return {"acknowledged": int(numbers.group(1)), "failed": int(numbers.group(2)),
            "rate": float(numbers.group(3)), "p50_ms": float(numbers.group(4)),
            "p90_ms": float(numbers.group(5)), "p99_ms": float(numbers.group(6)),
            "max_ms": float(numbers.group(7)),
            "proof_p50_ms": float(proofs.group(1)) if proofs else None,
            "proof_p99_ms": float(proofs.group(2)) if proofs else None}


def run_load(load, port, members, program, clients, requests, seconds, rate=None, proof=None,
             timeout=90):
    """zavelle-server-load against the server: (its figures or None, its output)."""
    command = [load, "--port", str(port), "--clients", str(clients), "--requests",
               str(requests), "--seconds", str(seconds), "--members", members,
               "--program", program]
    if rate:
        command += ["--rate", str(rate)]
    if proof:
        command += ["--proof", proof]
    result = subprocess.run(command, capture_output=True, text=True, timeout=seconds + timeout)
    return load_figures(result.stdout), result.stdout + result.stderr


def wrk(url, seconds, connections, threads):
    """wrk's rate, p99 (ms, or None) and non-2xx answers."""
    result = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds,
                             "--latency", url], capture_output=True, text=True,
                            timeout=seconds + 60)
    rate = re.search(r"Requests/sec:\s+([\d.]+)", result.stdout)
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", result.stdout)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", result.stdout)
    p99ms = None
    if p99:
        p99ms = float(p99.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[p99.group(2)]
    return {"rate": float(rate.group(1)) if rate else 0.0, "p99_ms": p99ms,
            "non2xx": int(errors.group(1)) if errors else 0}


def median_of(rounds, key):
    """The median of `key` over the rounds (dicts; a missing or None value counts as 0)."""
    return statistics.median((r.get(key) or 0) for r in rounds)


def ratio_median(pairs, key="rate", floor=0.1):
    """The median of the rounds' ratios subject / reference, from (reference, subject) pairs."""
    return round(statistics.median(s[key] / max(floor, r[key]) for r, s in pairs), 3)


def machine_line():
    return "cores %d, load average %.1f" % (os.cpu_count(), os.getloadavg()[0])
