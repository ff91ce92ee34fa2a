#!/usr/bin/env python3
"""zavelle-sim --config DIR: the program's settings persist as key files between runs, a
damaged key file neither stops the program nor is lost, and (with --shared-folder) two
programs on one folder keep each other's settings.
Run: sim_config_test.py PATH/TO/zavelle-sim [--shared-folder]"""
import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "online"))
from score_server import ScoreServer  # noqa: E402


def run(sim, config, keys, commands=()):
    keys.write_text("".join("%d command %d\n" % (2 + i, c) for i, c in enumerate(commands)))
    result = subprocess.run([sim, "--config", str(config), "--frames", "8", "--keys", str(keys)],
                            capture_output=True, text=True, timeout=60)
    return result


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


def main():
    sim = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        config, keys = tmp / "cfg", tmp / "keys"
        key_file = config / "SOFTWARE" / "ovuno" / "Zavelle.ini"

        r = run(sim, config, keys)
        check(r.returncode == 0, "first run failed: " + r.stderr)
        text = key_file.read_text()
        check("time=dword:" in text, "play time not written at exit:\n" + text)
        check("language=" not in text, "a missing language must not be written back")

        r = run(sim, config, keys, [40025])  # English
        check(r.returncode == 0, r.stderr)
        check("language=dword:00000001" in key_file.read_text(), "English not stored")
        r = run(sim, config, keys)
        check("language=dword:00000001" in key_file.read_text(), "choice lost on restart")
        r = run(sim, config, keys, [40026])  # Swedish
        check("language=dword:00000000" in key_file.read_text(), "Swedish not stored")

        damaged = b"\x00\xff garbage, not a key file\n"
        key_file.write_bytes(damaged)
        r = run(sim, config, keys)
        check(r.returncode == 0, "damaged settings stopped the program: " + r.stderr)
        check("damaged" in r.stderr, "no word about the damaged file: " + r.stderr)
        aside = key_file.with_name("Zavelle.ini.damaged")
        check(aside.read_bytes() == damaged, "damaged file not kept aside")
        check("time=dword:" in key_file.read_text(), "no fresh key file after the damaged one")

        if "--shared-folder" in sys.argv[2:]:
            for round in range(3):
                two_programs_at_once(sim, tmp / ("two%d" % round))
    print("ok")


def two_programs_at_once(sim, tmp):
    """One program registers a score (writing "lastLogin") while another switches the
    language again and again on the same settings folder."""
    tmp.mkdir()
    config = tmp / "cfg"
    register_keys, switch_keys = tmp / "register.keys", tmp / "switch.keys"
    register_keys.write_text("5 SPACE tap\n60 SPACE down\n160 SPACE up\n")
    switch_keys.write_text("".join("%d command %d\n" % (f, 40025 + (f // 2) % 2)
                                   for f in range(2, 4000, 2)))
    dialogs = tmp / "register.dialogs"
    dialogs.write_text("135 press 6\n131 type 1003 anna@example.se\n131 type 1004 pw\n"
                       "131 press 1\nbox cancel\n")
    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
    with ScoreServer(["0"]) as server:
        switching = subprocess.Popen([sim, "--config", str(config), "--frames", "4001",
                                      "--keys", str(switch_keys)], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        registering = subprocess.run(
            [sim, "--config", str(config), "--frames", "1400", "--keys", str(register_keys),
             "--dialogs", str(dialogs), "--set", "scoreServer=127.0.0.1:%d" % server.port],
            env=env, capture_output=True, text=True, timeout=120)
        _, switch_errors = switching.communicate(timeout=120)
    check(registering.returncode == 0 and switching.returncode == 0,
          "a program failed: " + registering.stderr + switch_errors)
    check(len(server.requests) == 1, "the score was not sent")
    text = (config / "SOFTWARE" / "ovuno" / "Zavelle.ini").read_text()
    check("lastLogin=string:anna@example.se" in text, "the registered login was lost:\n" + text)
    check("language=dword:00000000" in text, "the last language switch was lost:\n" + text)
    check("time=dword:" in text, "no play time:\n" + text)
    leftovers = [p.name for p in config.rglob("*") if ".tmp-" in p.name]
    check(not leftovers, "temporary files left: %s" % leftovers)


if __name__ == "__main__":
    main()
