#!/usr/bin/env python3
"""zavelle-sim --config DIR: the program's settings persist as key files between runs, and a
damaged key file neither stops the program nor is lost."""
import pathlib
import subprocess
import sys
import tempfile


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
    print("ok")


if __name__ == "__main__":
    main()
