"""The score registration end to end in the simulator: a game ends with a new best, the
question is answered Yes, the login is typed into dialog 131, the form reaches a loopback
score server, the thank-you box is shown, "lastLogin" is stored, and the next start
proposes the login. Run: python3 test_sim_registration.py PATH/TO/zavelle-sim
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score_server import FIELD_ORDER, ScoreServer, decode_form  # noqa: E402

SIM = None
# Start, pour at the first table for 100 passes (the first guests pay), then wait for the
# three walk-outs: the game ends with money 3 and the new-best question opens.
KEYS = "5 SPACE tap\n60 SPACE down\n160 SPACE up\n"
FRAMES = "1400"
LOGIN = "anna@example.se"
PASSWORD = "hemligt&x=1"


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class SimRegistrationTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.config = os.path.join(self.dir.name, "config")

    def tearDown(self):
        self.dir.cleanup()

    def run_sim(self, name, dialogs, *extra, more_keys=""):
        keys = os.path.join(self.dir.name, name + ".keys")
        script = os.path.join(self.dir.name, name + ".dialogs")
        log = os.path.join(self.dir.name, name + ".log")
        with open(keys, "w") as f:
            f.write(KEYS + more_keys)
        with open(script, "w", encoding="utf-8") as f:
            f.write(dialogs)
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        result = subprocess.run([SIM, "--keys", keys, "--frames", FRAMES, "--dialogs", script,
                                 "--log", log, "--config", self.config, *extra],
                                capture_output=True, text=True, timeout=60, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(log, encoding="utf-8") as f:
            text = f.read()
        return [json.loads(line) for line in text.splitlines()], text

    def stored_files(self):
        texts = []
        for root, _, files in os.walk(self.config):
            for name in files:
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                    texts.append(f.read())
        return "\n".join(texts)

    def test_best_score_registers_and_the_next_start_proposes_the_login(self):
        answers = ("135 press 6\n131 type 1003 %s\n131 type 1004 %s\n131 press 1\nbox ok\n"
                   "380 type 1017 a friend@y.se&to=x\n380 press 1\nbox no\n"
                   % (LOGIN, PASSWORD))
        # After the registration: send the game, then the three redirect links.
        links = "1300 command 40031\n1310 command 40010\n1311 command 40009\n1312 command 9999\n"
        with ScoreServer(["0\r\n1\r\n", "2"]) as server:
            events, raw = self.run_sim("first", answers,
                                       "--set", "scoreServer=127.0.0.1:%d" % server.port,
                                       more_keys=links)
            self.assertEqual(len(server.requests), 1)
            request = server.requests[0]
            self.assertEqual(request["path"], "/r0005.asp")
            self.assertEqual(request["headers"]["Content-Type"],
                             "application/x-www-form-urlencoded")
            self.assertEqual(request["headers"]["User-Agent"], "ZureRovi")
            names, form = decode_form(request["body"])
            self.assertEqual(names, FIELD_ORDER)

            dialog = next(e for e in events if e["event"] == "dialog" and e["id"] == 131)
            score = dialog["title"].split("(")[1].rstrip(")")
            self.assertGreater(int(score), 0)
            self.assertEqual(form["f1"], LOGIN)
            self.assertEqual(form["f2"], "27")
            self.assertEqual(form["f3"], PASSWORD)
            self.assertEqual(form["f4"], score)
            self.assertEqual(form["fa"], score + LOGIN)
            self.assertEqual(int(form["fb"]), int(score) + int(form["f9"]))
            self.assertGreater(int(form["f9"]), 0)  # the simulator's own file was read
            self.assertRegex(form["f7"], r"^CPU [A-Z0-9 ]+ Ver \d+\.\d+ Build \d+$")
            self.assertRegex(form["fc"], r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
            self.assertEqual((form["fd"], form["fg"], form["fh"], form["fi"]), ("0", "", "", ""))

            kinds = [e["event"] for e in events]
            box = next(e for e in events if e["event"] == "message_box")
            self.assertEqual(box["caption"], "Tack för din registrering!")
            self.assertEqual(box["answer"], "ok")
            browser = [e["url"] for e in events if e["event"] == "browser"]
            redirect = "http://redirect.ovuno.com/redirect.asp?gameid=27&button="
            self.assertEqual(browser, [
                "http://www.ovuno.com/user/default.asp?computerid=%s&gameid=27"
                "&loginname=anna%%40example.se&loginpassword=***&showable=1" % form["fc"],
                "http://www.ovuno.com/sendgamefromgame.asp?computerid=%s&gameid=27"
                "&from=anna%%40example.se&to=a%%20friend%%40y.se%%26to%%3Dx" % form["fc"],
                redirect + "ovuno", redirect + "zavelle", redirect + "tevelo"])
            # Dialog 380 proposes the login registered in this run.
            send = next(e for e in events if e["event"] == "dialog" and e["id"] == 380)
            self.assertEqual(send["controls"]["1014"], LOGIN)
            self.assertLess(kinds.index("message_box"), kinds.index("browser"))
            # The password is neither logged nor stored.
            self.assertNotIn("hemligt", raw)
            stored = self.stored_files()
            self.assertIn(LOGIN, stored)
            self.assertNotIn("hemligt", stored)

            # Next start: the login is proposed, the password is not; a reply of 2 offers
            # the membership sign-up and keeps the dialog open for another try.
            events, _ = self.run_sim("second", "135 press 6\n131 type 1004 pw\n131 press 1\n",
                                     "--set", "scoreServer=127.0.0.1:%d" % server.port)
            dialog = next(e for e in events if e["event"] == "dialog" and e["id"] == 131)
            self.assertEqual(dialog["controls"]["1003"], LOGIN)
            self.assertEqual(dialog["controls"]["1004"], "")
            self.assertEqual(dialog["focus"], 1004)
            self.assertEqual(len(server.requests), 2)
            self.assertEqual(decode_form(server.requests[1]["body"])[1]["f1"], LOGIN)
            self.assertEqual([e["url"] for e in events if e["event"] == "browser"],
                             ["http://redirect.ovuno.com/redirect.asp?gameid=27&button=new_user"])
            self.assertFalse([e for e in events if e["event"] == "message_box"])

    def verify(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        result = subprocess.run([SIM, "--verify", path], capture_output=True, text=True,
                                timeout=60)
        return result.returncode, json.loads(result.stdout)

    def test_a_server_that_knows_proofs_gets_the_proof_and_it_verifies(self):
        answers = "135 press 6\n131 type 1003 %s\n131 type 1004 pw\n131 press 1\nbox cancel\n" % LOGIN
        whole = os.path.join(self.dir.name, "whole.proof")
        with ScoreServer(["0\r\n1\r\nproof /proof/3f2a9c\r\n", "verified\n"]) as server:
            self.run_sim("proof", answers, "--set", "scoreServer=127.0.0.1:%d" % server.port,
                         "--record", whole)
            self.assertEqual([r["path"] for r in server.requests], ["/r0005.asp", "/proof/3f2a9c"])
            names, form = decode_form(server.requests[0]["body"])
            self.assertEqual(names, FIELD_ORDER)  # the 19 fields as ever
            sent = server.requests[1]
            self.assertEqual(sent["headers"]["Content-Type"], "application/octet-stream")
            proof = sent["body"].encode("latin-1")
            self.assertEqual(proof[:4], b"ZVPF")
        # The proof sent replays to the registered score; the run's whole proof, with the
        # accepted registration that cleared the best, verifies too.
        status, verdict = self.verify("sent.proof", proof)
        self.assertEqual((status, verdict["verdict"]), (0, "verified"), verdict)
        self.assertEqual(verdict["score"], int(form["f4"]))
        with open(whole, "rb") as f:
            status, verdict = self.verify("whole.proof", f.read())
        self.assertEqual((status, verdict["verdict"], verdict["score"]), (0, "verified", 0),
                         verdict)
        self.assertEqual(verdict["passes"], int(FRAMES))

    def test_refused_connection_registers_nothing(self):
        answers = "135 press 6\n131 type 1003 %s\n131 type 1004 pw\n131 press 1\n" % LOGIN
        events, _ = self.run_sim("refused", answers,
                                 "--set", "scoreServer=127.0.0.1:%d" % closed_port(),
                                 "--set", "httpTimeout=2")
        self.assertFalse([e for e in events if e["event"] in ("message_box", "browser")])
        self.assertNotIn(LOGIN, self.stored_files())

    def test_a_login_the_game_cannot_send_is_named_and_not_sent(self):
        # An emoji in the user name: the dialog says so and sends nothing; changed, it goes.
        answers = ("135 press 6\n131 type 1003 anna\U0001F600@example.se\n131 type 1004 pw\n"
                   "131 press 1\nbox ok\n131 type 1003 %s\n131 press 1\nbox cancel\n" % LOGIN)
        with ScoreServer(["0"]) as server:
            events, _ = self.run_sim("emoji", answers,
                                     "--set", "scoreServer=127.0.0.1:%d" % server.port)
            self.assertEqual(len(server.requests), 1)
            self.assertEqual(decode_form(server.requests[0]["body"])[1]["f1"], LOGIN)
        boxes = [e for e in events if e["event"] == "message_box"]
        self.assertEqual(boxes[0]["caption"], "Tecken som spelet inte kan skicka")
        self.assertIn("\u201dAnvändarnamn (e-postadress)\u201d innehåller tecken", boxes[0]["text"])
        self.assertEqual(boxes[1]["caption"], "Tack för din registrering!")
        self.assertIn(LOGIN, self.stored_files())

    def test_send_game_without_a_login_proposes_no_sender(self):
        events, _ = self.run_sim("send", "380 type 1014 me@x.se\n380 type 1017 you@y.se\n"
                                 "380 press 1\nbox yes\n380 press 2\n",
                                 more_keys="2 command 40031\n")
        dialog = next(e for e in events if e["event"] == "dialog" and e["id"] == 380)
        self.assertEqual(dialog["controls"]["1014"], "")
        self.assertEqual(dialog["title"], "Skicka spelet till en vän")  # a first start: Swedish
        urls = [e["url"] for e in events if e["event"] == "browser"]
        self.assertEqual(len(urls), 1)
        self.assertRegex(urls[0], r"^http://www\.ovuno\.com/sendgamefromgame\.asp\?computerid="
                                  r"[0-9A-F-]{36}&gameid=27&from=me%40x\.se&to=you%40y\.se$")
        # Yes keeps the dialog open for the next friend; Cancel then closes it.
        closed = [e for e in events if e["event"] == "dialog_closed" and e["id"] == 380]
        self.assertEqual(len(closed), 1)

    def test_bad_setting_is_refused_with_a_clear_error(self):
        for setting, message in [("fieldKey=12", "16 hexadecimal digits"),
                                 ("scoreServer=a b", "host or host:port"),
                                 ("httpTimeout=0", "whole seconds"),
                                 ("colour=red", "unknown setting")]:
            result = subprocess.run([SIM, "--frames", "1", "--set", setting],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(result.returncode, 2, setting)
            self.assertIn(message, result.stderr)


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main()
