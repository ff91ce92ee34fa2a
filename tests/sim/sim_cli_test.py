"""zavelle-sim as a program: bad options and key scripts are refused with a clear message,
a trace has one complete record per pass, the same seed and script give the same trace,
and --png writes indexed 440 x 330 pictures."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SIM = sys.argv.pop(1)
HERE = os.path.dirname(os.path.abspath(__file__))

FIELDS = ["frame", "screen", "held", "position", "drink", "scoreTenths", "money", "day",
          "chances", "gameOver", "onTitle", "danceTimer", "danceGuestCount", "bestScore",
          "tables"]


def run(*args):
    return subprocess.run([SIM, *args], capture_output=True, text=True, timeout=60)


class SimCli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def trace(self, *args):
        path = os.path.join(self.tmp, "trace.json")
        result = run(*args, "--trace", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path) as f:
            return [json.loads(line) for line in f]

    def test_refuses_bad_input(self):
        cases = [
            (["--frames", "ten"], "not a whole number"),
            (["--bogus"], "unknown option '--bogus'"),
            (["--every", "0", "--png", self.tmp], "--every must be at least 1"),
            (["--keys", os.path.join(self.tmp, "missing.txt")], "cannot read key script"),
            (["--keys", self.write("bad.txt", "3 SPACE tap\n4 JUMP down\n")],
             "key script line 2: unknown key 'JUMP'"),
            (["--seed"], "--seed needs a value"),
            (["--config", ""], "--config needs a directory"),
            (["--set", "scoreServer"], "expected NAME=VALUE"),
            (["--set", "a=1", "b=2"], "'b=2'"),  # one value after each --set
            (["--set", "colour=red"], "--set colour"),
            (["--record", ""], "--record needs a file"),
            (["--verify", os.path.join(self.tmp, "missing.proof")], "cannot read the proof"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)

    def test_help_lists_every_option(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        for option in ["--seed N", "--keys FILE", "--frames N", "--trace FILE", "--png DIR",
                       "--every K", "--dialogs FILE", "--log FILE", "--config DIR",
                       "--set NAME=VALUE", "--audio FILE.wav", "--record FILE",
                       "--verify FILE"]:
            self.assertIn("  " + option, result.stdout)

    def test_trace_to_standard_output_is_the_file(self):
        keys = self.write("keys.txt", "2 SPACE tap\n9 UP tap\n")
        path = os.path.join(self.tmp, "trace.json")
        self.assertEqual(run("--frames", "40", "--keys", keys, "--trace", path).returncode, 0)
        result = subprocess.run([SIM, "--frames", "40", "--keys", keys, "--trace", "-"],
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path, "rb") as f:
            self.assertEqual(result.stdout, f.read())

    def test_trace_plays_from_title_to_play(self):
        keys = self.write("keys.txt", "# start as Grumbo\n2 RIGHT tap\n4 ENTER tap\n")
        records = self.trace("--seed", "17", "--frames", "60", "--keys", keys)
        self.assertEqual(len(records), 60)
        for i, r in enumerate(records):
            self.assertEqual(r["frame"], i)
            for field in FIELDS:
                self.assertIn(field, r)
            self.assertEqual(len(r["tables"]), 3)
            for t in r["tables"]:
                self.assertEqual(set(t), {"seats", "served", "satisfied", "maxWait"})
        self.assertEqual(records[0]["screen"], "title")
        self.assertTrue(records[0]["gameOver"])
        self.assertEqual(records[3]["character"], 0)
        self.assertEqual(records[5]["screen"], "title")  # one frame after the key
        self.assertFalse(records[5]["gameOver"])
        self.assertEqual(records[6]["screen"], "play")
        self.assertEqual(records[-1]["drink"], 1300)

    def test_same_seed_same_trace(self):
        keys = self.write("keys.txt", "1 SPACE tap\n30 UP tap\n31 SPACE down\n90 SPACE up\n")
        first = self.trace("--seed", "5", "--frames", "400", "--keys", keys)
        second = self.trace("--seed", "5", "--frames", "400", "--keys", keys)
        other = self.trace("--seed", "6", "--frames", "400", "--keys", keys)
        self.assertEqual(first, second)
        self.assertNotEqual(first, other)

    def test_record_writes_a_proof_that_verifies_to_the_runs_best(self):
        # The careful bot's ten days, then no key until game over (tests/replay/data).
        keys = os.path.join(HERE, "..", "replay", "data", "careful-bot-seed7.keys")
        proof = os.path.join(self.tmp, "run.proof")
        records = self.trace("--seed", "7", "--frames", "13600", "--keys", keys, "--record",
                             proof)
        best = records[-1]["bestScore"]
        self.assertEqual(best, 3190)
        with open(proof, "rb") as f:
            data = f.read()
        self.assertEqual(data[:4], b"ZVPF")
        again = os.path.join(self.tmp, "again.proof")
        run("--seed", "7", "--frames", "13600", "--keys", keys, "--record", again)
        with open(again, "rb") as f:
            self.assertEqual(f.read(), data)
        result = run("--verify", proof)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        verdict = json.loads(result.stdout)
        self.assertEqual(verdict["verdict"], "verified")
        self.assertEqual(verdict["score"], best)
        self.assertEqual(verdict["passes"], 13600)
        # One byte changed: refused, with the reason.
        broken = self.write("broken.proof", "")
        with open(broken, "wb") as f:
            f.write(data[:40] + bytes([data[40] ^ 1]) + data[41:])
        result = run("--verify", broken)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(json.loads(result.stdout)["verdict"], "refused")
        self.assertIn("checksum", json.loads(result.stdout)["reason"])

    def test_record_into_missing_directory_fails(self):
        result = run("--frames", "2", "--record", os.path.join(self.tmp, "nowhere", "x.proof"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write the proof", result.stderr)

    def test_png_frames(self):
        from PIL import Image
        keys = self.write("keys.txt", "1 SPACE tap\n")
        result = run("--frames", "25", "--keys", keys, "--png", self.tmp, "--every", "10")
        self.assertEqual(result.returncode, 0, result.stderr)
        names = sorted(n for n in os.listdir(self.tmp) if n.endswith(".png"))
        self.assertEqual(names, ["frame-000000.png", "frame-000010.png", "frame-000020.png"])
        with Image.open(os.path.join(self.tmp, "frame-000020.png")) as image:
            self.assertEqual(image.size, (440, 330))
            self.assertEqual(image.mode, "P")
            self.assertGreater(len(set(image.getdata())), 16)  # the bar, not a blank picture

    def test_png_into_missing_directory_fails(self):
        result = run("--frames", "2", "--png", os.path.join(self.tmp, "nowhere"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write", result.stderr)


if __name__ == "__main__":
    unittest.main()
