"""The top list under writes, on loopback: a database with ROWS registrations (10,000 members,
spread over a year, nine in ten replay-verified), then paired rounds of wrk on /api/top and
/top, once without writes and once while zavelle-server-load registers RATE a second (the
game's form, each one a listed score that makes the list stale). Prints each round and the
medians: the rate with writes against the rate without, and the p99.

Run: /usr/bin/python3 bench/server/top_under_writes.py [BUILD_DIR] [--rows 1000000]
     [--rate 50] [--rounds 3] [--seconds 5] [--backends sqlite,postgresql]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
sys.path.insert(0, HERE)
from run_load import wrk  # noqa: E402
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402

LOAD_MEMBERS = 16
FIELDS = ("f1_user_name, f2_game_id, f4_score, f5_play_time_at_best, f5b_total_play_time, "
          "f6_machine_speed, f7_system, f8_checksum, f9_size, fa_score_and_login, "
          "fb_score_plus_size, fc_computer_id, fd_reserved, fe_guard_word1, ff_guard_word2, "
          "fg_reserved_text1, fh_reserved_text2, fi_reserved_text3")


def seed_sql(rows, now):
    empties = ", ".join(["''"] * 18)
    return [
        "WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 10000) INSERT INTO members (email, email_key, display_name, password_hash, "
        "confirmed, language, created_at) SELECT 'm' || i || '@example.se', "
        "'m' || i || '@example.se', 'Player ' || i, 'x', 1, 'en', 0 FROM n",
        "WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i + 1 FROM n "
        "WHERE i < %d) INSERT INTO registrations (member_id, received_at, client_address, "
        "game_id, score, verified, reason, %s, replay) SELECT %d + (i * 7919) %% 10000, "
        "%d - (i * 104729) %% 31536000, '127.0.0.1', 27, (i * 2654435761) %% 100000, 1, '', %s, "
        "CASE WHEN i %% 10 = 0 THEN 0 ELSE 1 END FROM n"
        % (rows, FIELDS, LOAD_MEMBERS + 1, now, empties),
    ]


def seed(database, server_bin, rows, folder):
    run_cli(server_bin, "migrate", "--database", database.url)
    members = os.path.join(folder, "members.txt")
    with open(members, "w") as f:
        for m in range(LOAD_MEMBERS):
            email, password = "player%d@example.se" % m, "password%d" % m
            added = run_cli(server_bin, "member", "add", email, "--database", database.url,
                            stdin=password + "\n")
            if added.returncode != 0:
                raise RuntimeError(added.stderr)
            f.write("%s %s\n" % (email, password))
    started = time.monotonic()
    statements = seed_sql(rows, int(time.time()))
    if database.backend == "sqlite":
        import sqlite3
        connection = sqlite3.connect(database.url[len("sqlite:"):])
        for statement in statements:
            connection.execute(statement)
        connection.commit()
        connection.execute("ANALYZE")
        connection.close()
    else:
        for statement in statements + ["ANALYZE"]:
            subprocess.run([database._psql, "-q", "-v", "ON_ERROR_STOP=1", database.url, "-c",
                            statement], check=True, capture_output=True, timeout=600)
    print("%s: %d registrations stored in %.1f s" % (database.backend, rows,
                                                     time.monotonic() - started))
    return members


def bench_backend(args, backend, folder):
    database = TestDatabase(backend, folder)
    if database.skip:
        print("%s: skipped: %s" % (backend, database.skip))
        return None
    server_bin = os.path.join(args.build, "apps", "zavelle-server", "zavelle-server")
    load = os.path.join(args.build, "server", "zavelle-server-load")
    sim = os.path.join(args.build, "apps", "zavelle-sim", "zavelle-sim")
    members = seed(database, server_bin, args.rows, folder)
    run_cli(server_bin, "build", "accept", sim, "--database", database.url)
    config = os.path.join(folder, "server-%s.json" % backend)
    with open(config, "w") as f:
        json.dump({"http": {"threads": 128, "connectionsPerClient": 0},
                   "database": {"connections": 16}}, f)
    port = free_port()
    server = ServerProcess(server_bin, database.url, config, port,
                           os.path.join(folder, "server-%s.log" % backend))
    figures = {"backend": backend, "rows": args.rows, "rounds": []}
    try:
        # The first request of each list makes it on the request path: its time, once.
        for path in ("/api/top?gameid=27", "/top"):
            started = time.monotonic()
            urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=60).read()
            figures["first_%s_ms" % path.split("?")[0].strip("/").replace("/", "_")] = round(
                1000 * (time.monotonic() - started), 1)
        print("%s: first lists made in %s" % (backend, {k: v for k, v in figures.items()
                                                        if k.startswith("first")}))
        for r in range(args.rounds):
            round_figures = {}
            for writes in (False, True):
                driver = None
                if writes:
                    count = int(args.rate * (2 * args.seconds + 4))
                    driver = subprocess.Popen(
                        [load, "--port", str(port), "--clients", "16", "--requests", str(count),
                         "--seconds", str(2 * args.seconds + 30), "--rate", str(args.rate),
                         "--members", members, "--program", sim],
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                    time.sleep(1)
                for name, path in (("api_top", "/api/top?gameid=27"), ("top_page", "/top")):
                    key = name + ("_writes" if writes else "")
                    round_figures[key] = wrk("http://127.0.0.1:%d%s" % (port, path),
                                             args.seconds, args.connections, args.threads)
                if driver:
                    out, _ = driver.communicate(timeout=2 * args.seconds + 60)
                    round_figures["writes"] = out.strip()
            for name in ("api_top", "top_page"):
                without, with_ = round_figures[name], round_figures[name + "_writes"]
                print("%s round %d %s: %.0f/s p99 %.2f ms without writes; %.0f/s p99 %.2f ms "
                      "with writes (%.2f)" % (backend, r + 1, name, without["rate"],
                                              without["p99_ms"] or -1, with_["rate"],
                                              with_["p99_ms"] or -1,
                                              with_["rate"] / max(1.0, without["rate"])))
            print("%s round %d writes: %s" % (backend, r + 1, round_figures["writes"]))
            figures["rounds"].append(round_figures)
    finally:
        server.stop()
        database.close()
    for name in ("api_top", "top_page"):
        rounds = figures["rounds"]
        figures[name] = {
            "ratio_median": round(statistics.median(
                x[name + "_writes"]["rate"] / max(1.0, x[name]["rate"]) for x in rounds), 3),
            "rate_median": round(statistics.median(x[name]["rate"] for x in rounds)),
            "rate_writes_median": round(statistics.median(x[name + "_writes"]["rate"]
                                                          for x in rounds)),
            "p99_ms_median": statistics.median(x[name]["p99_ms"] or 0 for x in rounds),
            "p99_ms_writes_median": statistics.median(x[name + "_writes"]["p99_ms"] or 0
                                                      for x in rounds),
        }
        print("%s %s medians: %s" % (backend, name, figures[name]))
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--rows", type=int, default=1000000)
    parser.add_argument("--rate", type=float, default=50)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--connections", type=int, default=32)
    parser.add_argument("--threads", type=int, default=4)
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
            print("%d registrations, %g writes a second, %d rounds of %d s, cores %d, "
                  "load average %.1f" % (args.rows, args.rate, args.rounds, args.seconds,
                                         os.cpu_count(), os.getloadavg()[0]))
            for backend in args.backends.split(","):
                results.append(bench_backend(args, backend, folder))
        finally:
            if "postgresql" in args.backends:
                subprocess.run([sys.executable, os.path.join(ROOT, "tests", "server",
                                                             "pg_cluster.py"), "stop", state])
    print(json.dumps([{k: v for k, v in r.items() if k != "rounds"} for r in results if r],
                     indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
