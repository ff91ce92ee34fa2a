"""The score registration in the desktop program under Xvfb, driven like a user with
xdotool: a game ends with a new best, the question opens, Yes, dialog 131, the login is
typed, OK, the loopback score server records the form, the thank-you box, "lastLogin" is
stored, and the next start proposes the login (the second registration sends it without
it being typed again).

Run: python3 test_registration.py PATH/TO/zavelle
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "online"))
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import xserver  # noqa: E402
from score_server import FIELD_ORDER, ScoreServer, decode_form  # noqa: E402

PROGRAM = None
LOGIN = "anna@example.se"
PASSWORD = "hemligt"


class Desktop:
    """Xvfb on a display of its own, stopped at the end."""

    def __enter__(self):
        self.xvfb, self.display = xserver.start_xvfb("1024x768")
        return self

    def __exit__(self, *exc):
        xserver.stop(self.xvfb, timeout=10)


class RegistrationDesktopTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zavelle-e2e-")
        self.ini = os.path.join(self.dir, "zavelle", "SOFTWARE", "ovuno", "Zavelle.ini")
        os.makedirs(os.path.dirname(self.ini))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def xdo(self, *args):
        return xserver.xdotool(*args, env=self.env).split()

    def wait_window(self, pattern, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            found = self.xdo("search", "--onlyvisible", "--name", pattern)
            if found:
                return found[-1]
            if self.program.poll() is not None:
                self.fail("the program ended while waiting for %r" % pattern)
            time.sleep(0.2)
        return None

    def focus(self, window):
        self.xdo("windowfocus", "--sync", window)
        time.sleep(0.3)

    def play_to_a_new_best(self):
        """Start, pour at the first table, wait for the game to end; the question opens."""
        main = self.wait_window("^Zavelle$", 15)
        self.assertIsNotNone(main, "no main window")
        for attempt in range(3):
            self.focus(main)
            self.xdo("key", "space")
            time.sleep(3)
            self.xdo("keydown", "space")
            time.sleep(12)
            self.xdo("keyup", "space")
            question = self.wait_window("^Register your score$", 60)
            if question:
                return question
            self.focus(main)
            self.xdo("key", "F1")  # a game without money: start over
            time.sleep(1)
        self.fail("no new best score after three games")

    def run_program(self, server, typed_login):
        self.program = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        try:
            question = self.play_to_a_new_best()
            self.focus(question)
            self.xdo("key", "Return")  # Yes is the default button
            dialog = self.wait_window(r"^Register your score \([0-9]+\)$", 10)
            self.assertIsNotNone(dialog, "dialog 131 did not open")
            title = xserver.xdotool("getwindowname", dialog, env=self.env).strip()
            time.sleep(1)  # let the dialog settle its keyboard focus before typing
            self.focus(dialog)
            if typed_login:
                self.xdo("type", "--delay", "20", LOGIN)
            # The focus starts on the empty field: the user name, or the password when the
            # login is proposed.
            if typed_login:
                self.xdo("key", "Tab")
            self.xdo("type", "--delay", "20", PASSWORD)
            requests_before = len(server.requests)
            self.xdo("key", "Return")  # OK
            thanks = self.wait_window("^Reg OK$", 30)
            if thanks is None:
                self.keep_screenshot("no-thank-you-box")
            self.assertIsNotNone(thanks, "no thank-you box")
            self.assertEqual(len(server.requests), requests_before + 1)
            self.focus(thanks)
            self.xdo("key", "Escape")  # Cancel: no browser
            self.assertTrue(self.wait_gone(thanks, 10), "thank-you box stayed")
            return re.search(r"\(([0-9]+)\)", title).group(1)
        finally:
            xserver.stop(self.program, timeout=10)

    def keep_screenshot(self, name):
        """With E2E_ARTIFACTS set, the screen at a failure is kept there."""
        where = os.environ.get("E2E_ARTIFACTS")
        if where:
            os.makedirs(where, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(where, name + ".png")],
                           env=self.env, timeout=20)

    def wait_gone(self, window, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if window not in self.xdo("search", "--onlyvisible", "--name", "."):
                return True
            time.sleep(0.2)
        return False

    def test_best_score_registers_and_the_next_start_proposes_the_login(self):
        with Desktop() as desktop, ScoreServer(["0", "1"], lifetime=280) as server:
            with open(self.ini, "w") as f:
                f.write("[Values]\nlanguage=dword:00000001\n"
                        "scoreServer=string:127.0.0.1:%d\nhttpTimeout=string:10\n" % server.port)
            self.env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
            self.env.update(DISPLAY=desktop.display, XDG_CONFIG_HOME=self.dir,
                            NO_AT_BRIDGE="1", GDK_BACKEND="x11")

            score = self.run_program(server, typed_login=True)
            self.assertEqual(len(server.requests), 1)
            request = server.requests[0]
            self.assertEqual(request["path"], "/r0005.asp")
            self.assertEqual(request["headers"]["User-Agent"], "ZureRovi")
            names, form = decode_form(request["body"])
            self.assertEqual(names, FIELD_ORDER)
            self.assertEqual((form["f1"], form["f2"], form["f3"], form["f4"]),
                             (LOGIN, "27", PASSWORD, score))
            self.assertEqual(form["f9"], str(os.path.getsize(PROGRAM)))
            self.assertGreater(int(form["f6"]), 0)  # the speed count ran
            with open(self.ini) as f:
                stored = f.read()
            self.assertIn("lastLogin=string:" + LOGIN, stored)
            self.assertNotIn(PASSWORD, stored)
            # At start-up, in the background, the game asked for a seed ticket (the server
            # issues none): the game and no login, none being stored yet.
            self.assertEqual([t["body"] for t in server.ticket_requests], ["gameid=27"])

            # The next start proposes the login: only the password is typed this time.
            self.run_program(server, typed_login=False)
            self.assertEqual(len(server.requests), 2)
            _, form = decode_form(server.requests[1]["body"])
            self.assertEqual((form["f1"], form["f3"]), (LOGIN, PASSWORD))
            # The second start's ticket request names the last login, and nothing more.
            self.assertEqual(len(server.ticket_requests), 2)
            self.assertEqual(urllib.parse.parse_qs(server.ticket_requests[1]["body"]),
                             {"gameid": ["27"], "login": [LOGIN]})


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
