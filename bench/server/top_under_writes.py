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
import subprocess
import sys
import tempfile
import time
import urllib.request

import common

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
    common.run_cli(server_bin, "migrate", "--database", database.url)
    members = common.add_members(server_bin, database, os.path.join(folder, "members.txt"),
                                 LOAD_MEMBERS)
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
    database = common.TestDatabase(backend, folder)
    if database.skip:
        print("%s: skipped: %s" % (backend, database.skip))
        return None
    programs = common.Programs(args.build)
    server_bin, load, sim = programs.server, programs.load, programs.sim
    members = seed(database, server_bin, args.rows, folder)
    common.accept_build(server_bin, database, sim)
    config = common.write_config(folder, "server-%s.json" % backend, {
        "http": {"threads": 128, "connectionsPerClient": 0}, "database": {"connections": 16}})
    server = common.start_server(server_bin, database, config,
                                 os.path.join(folder, "server-%s.log" % backend))
    port = server.port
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
                    round_figures[key] = common.wrk("http://127.0.0.1:%d%s" % (port, path),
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
        without = [x[name] for x in figures["rounds"]]
        with_ = [x[name + "_writes"] for x in figures["rounds"]]
        figures[name] = {
            "ratio_median": common.ratio_median(list(zip(without, with_)), floor=1.0),
            "rate_median": round(common.median_of(without, "rate")),
            "rate_writes_median": round(common.median_of(with_, "rate")),
            "p99_ms_median": common.median_of(without, "p99_ms"),
            "p99_ms_writes_median": common.median_of(with_, "p99_ms"),
        }
        print("%s %s medians: %s" % (backend, name, figures[name]))
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=common.DEFAULT_BUILD)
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
        with common.postgresql_for(args.backends, folder) as started:
            if not started:
                return 1
            print("%d registrations, %g writes a second, %d rounds of %d s, %s" % (
                args.rows, args.rate, args.rounds, args.seconds, common.machine_line()))
            for backend in args.backends.split(","):
                results.append(bench_backend(args, backend, folder))
    print(json.dumps([{k: v for k, v in r.items() if k != "rounds"} for r in results if r],
                     indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
