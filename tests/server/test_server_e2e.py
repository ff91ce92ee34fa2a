"""zavelle-server end to end with the real game: the simulator registers against the real
server (SQLite or PostgreSQL), the pages it opens in the browser are fetched, mail goes to a
loopback SMTP sink, and SIGTERM stops the server.
Run: python3 test_server_e2e.py PATH/TO/zavelle-server PATH/TO/zavelle-sim sqlite|postgresql
"""
import http.client
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gameform import build_form  # noqa: E402
from server_process import ServerProcess, TestDatabase, free_port, run_cli  # noqa: E402
from smtp_sink import SmtpSink  # noqa: E402

SERVER = SIM = BACKEND = None
# Start, pour at the first table (the first guests pay), then wait for the three walk-outs:
# the game ends with a new best and the question to register it opens.
KEYS = "5 SPACE tap\n60 SPACE down\n160 SPACE up\n"
FRAMES = "1400"
SIGNUP_PASSWORD = "Hemligt-9"
BO_PASSWORD = "bospass1"
BOT_PASSWORD = "botpass1"
TIA_PASSWORD = "tiapass1"
# The careful bot's eleven days from seed 7 (tests/replay/data), then a short second game that
# is no new best: one registration, with the proof of both games.
BOT_KEYS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "replay",
                        "data", "careful-bot-seed7.keys")


class ServerEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.database = TestDatabase(BACKEND, cls.dir.name)
        if cls.database.skip:
            raise unittest.SkipTest(cls.database.skip)
        cls.sink = SmtpSink().__enter__()
        cls.port = free_port()
        cls.origin = "http://127.0.0.1:%d" % cls.port
        config = {
            "publicUrl": cls.origin,
            "smtp": {"url": "smtp://127.0.0.1:%d" % cls.sink.port, "from": "zavelle@example.com",
                     "tls": "never"},
            # The simulator plays its virtual minutes in a second: a ticketed game's play time
            # fits its ticket's age only with this slack (tests/server/ServerTest.cpp checks
            # the time with the default).
            "replay": {"ticketSlackSeconds": 600},
        }
        cls.config = os.path.join(cls.dir.name, "server.json")
        with open(cls.config, "w") as f:
            json.dump(config, f)
        cls.server = ServerProcess(SERVER, cls.database.url, cls.config, cls.port,
                                   os.path.join(cls.dir.name, "server.log"))
        cls.runs = 0
        cls.posts = 0

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "server"):
            cls.server.stop()
        if hasattr(cls, "sink"):
            cls.sink.__exit__(None, None, None)
        cls.database.close()
        cls.dir.cleanup()

    # --- helpers -------------------------------------------------------------------------

    def request(self, method, target, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        headers = dict(headers or {})
        if isinstance(body, dict):
            body = urllib.parse.urlencode(body)
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        connection.request(method, target, body=body, headers=headers)
        response = connection.getresponse()
        data = response.read().decode("utf-8")
        result = (response.status, {k.lower(): v for k, v in response.getheaders()}, data)
        connection.close()
        if method == "POST" and target == "/r0005.asp":
            type(self).posts += 1
        return result

    def path_of(self, url):
        self.assertTrue(url.startswith(self.origin), url)
        return url[len(self.origin):]

    def top(self):
        status, _, body = self.request("GET", "/api/top?gameid=27")
        self.assertEqual(status, 200)
        return json.loads(body)["entries"]

    def play(self, name, answers, more_keys="", keys_text=None, frames=FRAMES, extra=()):
        """One game in the simulator against the server; its event log."""
        folder = os.path.join(self.dir.name, name)
        os.makedirs(folder)
        keys, script, log = (os.path.join(folder, n) for n in ("keys", "dialogs", "log"))
        with open(keys, "w") as f:
            f.write((KEYS if keys_text is None else keys_text) + more_keys)
        with open(script, "w", encoding="utf-8") as f:
            f.write(answers)
        host = "127.0.0.1:%d" % self.port
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        result = subprocess.run(
            [SIM, "--keys", keys, "--frames", frames, "--dialogs", script, "--log", log, *extra,
             "--config", os.path.join(folder, "config"), "--set", "scoreServer=" + host,
             "--set", "webServer=" + host, "--set", "redirectServer=" + host],
            capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        if "135 press 6" in answers:
            type(self).posts += 1
        with open(log, encoding="utf-8") as f:
            return [json.loads(line) for line in f.read().splitlines()]

    @staticmethod
    def register_answers(login, password):
        return ("135 press 6\n131 type 1003 %s\n131 type 1004 %s\n131 press 1\nbox ok\n"
                % (login, password))

    @staticmethod
    def score_of(events):
        dialog = next(e for e in events if e["event"] == "dialog" and e["id"] == 131)
        return int(dialog["title"].split("(")[1].rstrip(")"))

    @staticmethod
    def browser(events):
        return [e["url"] for e in events if e["event"] == "browser"]

    def exported(self):
        result = run_cli(SERVER, "export", "--database", self.database.url)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [json.loads(line) for line in result.stdout.splitlines()]

    # --- the cases, in order ----------------------------------------------------------------

    def test_1_sign_up_by_mail(self):
        status, _, body = self.request("POST", "/signup", {
            "email": "cilla@example.se", "name": "Cilla", "password": SIGNUP_PASSWORD,
            "password2": SIGNUP_PASSWORD, "lang": "en"})
        self.assertEqual(status, 200, body)
        mails = self.sink.wait_for(1)
        self.assertEqual(len(mails), 1)
        self.assertEqual(mails[0]["to"], ["cilla@example.se"])
        message = mails[0]["message"]
        self.assertEqual(message["Subject"], "Welcome to Zavelle: confirm your membership")
        link = re.search(r"(http://\S+/confirm\?token=[0-9a-f]{64}\S*)", message.get_content())
        self.assertTrue(link, message.get_content())
        status, _, page = self.request("GET", self.path_of(link.group(1)))
        self.assertEqual(status, 200)
        token = re.search(r'name="token" value="([0-9a-f]{64})"', page).group(1)
        status, _, page = self.request("POST", "/confirm", {"token": token,
                                                            "password": SIGNUP_PASSWORD})
        self.assertEqual(status, 200)
        self.assertIn("You are a member now", page)

    def test_2_unknown_build_is_stored_but_not_listed(self):
        added = run_cli(SERVER, "member", "add", "bo@example.se", "--name", "Bo", "--database",
                        self.database.url, stdin=BO_PASSWORD + "\n")
        self.assertEqual(added.returncode, 0, added.stderr)
        events = self.play("unknown-build", self.register_answers("bo@example.se", BO_PASSWORD))
        box = next(e for e in events if e["event"] == "message_box")
        self.assertEqual(box["caption"], "Tack för din registrering!")  # answered 0, no hint
        self.assertEqual(self.top(), [])
        stored = [r for r in self.exported() if r["f1"] == "bo@example.se"]
        self.assertEqual(len(stored), 1)
        self.assertEqual((stored[0]["verified"], stored[0]["reason"]), (0, "unknown build"))
        self.assertEqual(stored[0]["score"], self.score_of(events))
        self.assertNotIn("f3", stored[0])  # the password is never stored

    def test_3_member_registers_a_best_sees_it_and_sends_the_game(self):
        accepted = run_cli(SERVER, "build", "accept", SIM, "--database", self.database.url)
        self.assertEqual(accepted.returncode, 0, accepted.stderr)
        answers = (self.register_answers("cilla@example.se", SIGNUP_PASSWORD) +
                   "380 type 1017 friend@example.org\n380 press 1\nbox no\n")
        events = self.play("best", answers, more_keys="1300 command 40031\n")
        score = self.score_of(events)
        self.assertGreater(score, 0)
        # The game posted its proof: the server's replay verified it, and the game says so.
        box = next(e for e in events if e["event"] == "message_box")
        self.assertEqual(box["caption"], "Tack för din registrering!")
        self.assertIn("Poängservern spelade om ditt spel och fick samma poäng", box["text"])
        entry = self.entry_of("Cilla")
        self.assertEqual(self.top(), [{"rank": 1, "player": "Cilla", "score": score,
                                       "when": entry["when"], "verified": True}])
        user_url, send_url = self.browser(events)

        # The player's page as the browser opens it: the password in the address only until
        # the server has turned it into a session.
        self.assertIn("loginpassword=***", user_url)
        target = self.path_of(user_url).replace("loginpassword=***", "loginpassword=" +
                                                urllib.parse.quote(SIGNUP_PASSWORD))
        status, headers, _ = self.request("GET", target)
        self.assertEqual(status, 303)
        self.assertTrue(headers["location"].startswith("/user/"), headers["location"])
        self.assertNotIn(SIGNUP_PASSWORD, headers["location"])
        self.assertIn("HttpOnly", headers["set-cookie"])
        session = headers["set-cookie"].split(";")[0]
        status, _, page = self.request("GET", headers["location"], headers={"Cookie": session})
        self.assertEqual(status, 200)
        self.assertIn("Your best score is %d: number 1 of all time." % score, page)

        # Sending the game: the page alone mails nobody; its Send button mails the friend once.
        self.assertIn("/sendgamefromgame.asp?", send_url)
        before = len(self.sink.received())
        status, _, page = self.request("GET", self.path_of(send_url))
        self.assertEqual(status, 200)
        self.assertIn("friend@example.org", page)
        self.assertEqual(len(self.sink.wait_for(before + 1, timeout=1.0)), before)
        token = re.search(r'name="token" value="([0-9A-Za-z_.-]+)"', page).group(1)
        # Logged in, the member sends from their own address at once.
        status, _, _ = self.request("POST", "/sendgamefromgame.asp", {"token": token},
                                    {"Cookie": session})
        self.assertEqual(status, 200)
        mails = self.sink.wait_for(before + 1)
        self.assertEqual(len(mails), before + 1)
        mail = mails[-1]
        self.assertEqual(mail["to"], ["friend@example.org"])
        self.assertNotIn("cilla", mail["message"]["Subject"])  # no caller text there
        body = mail["message"].get_content()
        self.assertIn("cilla@example.se", body)
        self.assertIn(self.origin + "/dll/", body)  # the game's download address
        status, _, _ = self.request("POST", "/sendgamefromgame.asp", {"token": token},
                                    {"Cookie": session})
        self.assertEqual(status, 410)
        self.assertEqual(len(self.sink.wait_for(before + 2, timeout=1.0)), before + 1)

    def test_4_unknown_login_gets_2_and_the_sign_up_page(self):
        events = self.play("unknown", self.register_answers("nobody@example.se", "whatever1"))
        self.assertFalse([e for e in events if e["event"] == "message_box"])
        urls = self.browser(events)
        self.assertEqual(urls, [self.origin + "/redirect.asp?gameid=27&button=new_user"])
        status, headers, _ = self.request("GET", self.path_of(urls[0]))
        self.assertEqual(status, 302)
        status, _, page = self.request("GET", self.path_of(headers["location"]))
        self.assertEqual(status, 200)
        self.assertIn('action="/signup"', page)

    def test_5_wrong_password_gets_3_and_the_forgotten_password_page(self):
        events = self.play("wrong", self.register_answers("cilla@example.se", "not-it-1"))
        self.assertFalse([e for e in events if e["event"] == "message_box"])
        urls = self.browser(events)
        self.assertEqual(urls, [self.origin + "/getpass.asp?mail=cilla%40example.se"])
        status, _, page = self.request("GET", self.path_of(urls[0]))
        self.assertEqual(status, 200)
        self.assertIn('value="cilla@example.se"', page)

    def test_6_tampered_score_is_stored_but_not_listed(self):
        listed = self.top()
        accepted = run_cli(SERVER, "build", "accept", SIM, "--database", self.database.url)
        numbers = re.search(r"checksum (\d+), size (\d+)", accepted.stdout)
        body = build_form("cilla@example.se", SIGNUP_PASSWORD, 99999, checksum=int(numbers.group(1)),
                          size=int(numbers.group(2)), tampered=True)
        status, _, reply = self.request("POST", "/r0005.asp", body,
                                        {"Content-Type": "application/x-www-form-urlencoded"})
        # Answered as an honest 99999 would be, a proof asked for as of every registration.
        self.assertEqual(status, 200)
        self.assertRegex(reply, "^0\r\n1\r\nproof /proof/[0-9a-f]{64}\r\n$")
        self.assertEqual(self.top(), listed)
        stored = self.exported()[-1]
        self.assertEqual((stored["score"], stored["verified"], stored["reason"]),
                         (-99999, 0, "tamper sign"))

    def entry_of(self, player, present=True):
        """The top list's entry of `player` once it is (or is no longer) listed: the list is
        made again off the request after a change, the last one served meanwhile."""
        for _ in range(100):
            found = [e for e in self.top() if e["player"] == player]
            if bool(found) == present:
                return found[0] if found else None
            time.sleep(0.05)
        self.fail("%s %s listed: %s" % (player, "never" if present else "still", self.top()))

    def test_6a_a_bots_games_register_with_their_proof_and_are_listed_verified(self):
        added = run_cli(SERVER, "member", "add", "bot@example.se", "--name", "Bot", "--database",
                        self.database.url, stdin=BOT_PASSWORD + "\n")
        self.assertEqual(added.returncode, 0, added.stderr)
        with open(BOT_KEYS) as f:
            keys = f.read() + "16005 SPACE tap\n16060 SPACE down\n16160 SPACE up\n"
        record = os.path.join(self.dir.name, "bot.proof")
        events = self.play("bot", self.register_answers("bot@example.se", BOT_PASSWORD),
                           keys_text=keys, frames="17600", extra=("--seed", "7", "--record", record))
        score = self.score_of(events)
        entry = self.entry_of("Bot")
        self.assertEqual((entry["score"], entry["verified"]), (score, True))
        self.assertRegex(self.server.log(), r"POST /proof/\*\*\* 200 \d+ [\d.]+ms proof of "
                                            r"registration \d+: verified")
        # Replayed by hand: the run's proof (its best since the registration the server took
        # is the second game's), and one with a byte changed.
        result = run_cli(SERVER, "replay", record)
        verdict = json.loads(result.stdout)
        self.assertEqual((result.returncode, verdict["verdict"], verdict["days"]),
                         (0, "verified", 12), result.stdout)
        self.assertEqual(verdict["passes"], 17600)
        with open(record, "rb") as f:
            damaged = bytearray(f.read())
        damaged[len(damaged) // 2] ^= 1
        with open(record + ".changed", "wb") as f:
            f.write(damaged)
        result = run_cli(SERVER, "replay", record + ".changed")
        verdict = json.loads(result.stdout)
        self.assertEqual((result.returncode, verdict["verdict"]), (1, "refused"), result.stdout)
        self.assertTrue(verdict["reason"])
        self.assertIn("pass", verdict)

    def test_6b_the_operator_takes_scores_and_members_off_the_list(self):
        bot = [r for r in self.exported() if r["f1"] == "bot@example.se"]
        self.assertEqual(len(bot), 1)
        removed = run_cli(SERVER, "score", "remove", str(bot[0]["id"]), "--reason",
                          "a bot's game", "--database", self.database.url)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.entry_of("Bot", present=False)
        self.assertIsNotNone(self.entry_of("Cilla"))
        banned = run_cli(SERVER, "member", "ban", "cilla@example.se", "--reason", "shared login",
                         "--database", self.database.url)
        self.assertEqual(banned.returncode, 0, banned.stderr)
        self.entry_of("Cilla", present=False)
        missing = run_cli(SERVER, "score", "remove", "999999", "--reason", "x", "--database",
                          self.database.url)
        self.assertNotEqual(missing.returncode, 0)
        self.assertIn("no registration 999999", missing.stderr)
        actions = [json.loads(line) for line in
                   run_cli(SERVER, "actions", "--database", self.database.url).stdout.splitlines()]
        self.assertEqual([(a["action"], a["subject"], a["reason"]) for a in actions],
                         [("score remove", str(bot[0]["id"]), "a bot's game"),
                          ("member ban", "cilla@example.se", "shared login")])

    def test_6c_a_ticketed_game_is_listed_verified(self):
        added = run_cli(SERVER, "member", "add", "tia@example.se", "--name", "Tia", "--database",
                        self.database.url, stdin=TIA_PASSWORD + "\n")
        self.assertEqual(added.returncode, 0, added.stderr)
        record = os.path.join(self.dir.name, "tia.proof")
        # Whatever the ticket's seed: pour at each table in turn, twice over, then wait for the
        # walk-outs. One round alone scores nothing for about one seed in 300 (the guests sit
        # elsewhere); two rounds scored for each of 5,700 seeds tried.
        keys = ("5 SPACE tap\n60 SPACE down\n200 SPACE up\n210 RIGHT tap\n220 SPACE down\n"
                "360 SPACE up\n370 RIGHT tap\n380 SPACE down\n520 SPACE up\n530 RIGHT tap\n"
                "540 SPACE down\n680 SPACE up\n690 RIGHT tap\n700 SPACE down\n840 SPACE up\n"
                "850 RIGHT tap\n860 SPACE down\n1000 SPACE up\n")
        events = self.play("ticketed", self.register_answers("tia@example.se", TIA_PASSWORD),
                           keys_text=keys, frames="2000", extra=("--ticket", "--record", record))
        score = self.score_of(events)
        entry = self.entry_of("Tia")
        self.assertEqual((entry["score"], entry["verified"]), (score, True))
        self.assertRegex(self.server.log(), r"POST /ticket 200 ")
        self.assertRegex(self.server.log(), r"proof of registration \d+: verified [^\n]*ticketed")
        box = next(e for e in events if e["event"] == "message_box")
        self.assertIn("Poängservern spelade om ditt spel och fick samma poäng", box["text"])
        with open(record, "rb") as f:
            self.assertEqual(f.read()[4:6], b"\x02\x00")  # format version 2: with its ticket

    def test_7_sigterm_stops_and_the_log_keeps_no_secret(self):
        self.assertEqual(self.server.stop(signal.SIGTERM), 0)
        log = self.server.log()
        self.assertIn("stopped", log)
        for secret in (SIGNUP_PASSWORD, BO_PASSWORD, BOT_PASSWORD, TIA_PASSWORD, "not-it-1",
                       "zavelle_session="):
            self.assertNotIn(secret, log)
        self.assertNotRegex(log, r"token=[0-9a-f]{64}")
        self.assertNotRegex(log, r"/proof/[0-9a-f]")
        # One line a request: every registration posted shows once.
        self.assertEqual(log.count(" POST /r0005.asp "), self.posts)


if __name__ == "__main__":
    SERVER, SIM, BACKEND = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
