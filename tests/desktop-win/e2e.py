#!/usr/bin/python3
"""End-to-end tests of zavelle.exe under Wine: one X server (Xvfb), one Wine prefix and one
wineserver for the whole run, the program in Wine's virtual desktop, driven like a user with
xdotool (keys, the mouse on menus and buttons) and judged by screenshots against the
simulator's pictures, by the event log the program writes on request (ZAVELLE_LOG: dialogs
with their texts, message boxes, browser opens, settings writes, commands, the window's
texts and place), by the registry and by a loopback score server.

Run with Debian's /usr/bin/python3:
    e2e.py --zavelle zavelle.exe --installer zavelle-setup.exe --sim zavelle-sim[.exe] \
           --prefix DIR [-k NAME]
"""
import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

import numpy
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "online"))
sys.path.insert(0, os.path.join(HERE, ".."))
from harness.runner import run_cases  # noqa: E402
from harness.xserver import (  # noqa: E402
    difference, screenshot, start_xvfb, stop, wait_for, xdotool)
from score_server import FIELD_ORDER, ScoreServer, decode_form  # noqa: E402

ARGS = None
WINE = None
WORKDIR = None
PICTURE_W, PICTURE_H = 440, 330
SETTINGS_KEY = r"HKCU\SOFTWARE\ovuno\Zavelle"
OLD_KEY = r"HKLM\SOFTWARE\ovuno\Zavelle"
SWEDISH_MENU = {"0": "Spel", "1": "Info", "2": "Internet", "3": "Inst\u00e4llningar", "4": " ",
                "5": "Language"}
ENGLISH_MENU = {"0": "Game", "1": "Info", "2": "Internet", "3": "Settings", "4": " ",
                "5": "Language"}
# Menu positions: (drop-down, entry counted from 1).
NEW_GAME, START, FULL_SCREEN, QUIT = (0, 1), (0, 2), (0, 3), (0, 4)
RULES, COMPETITION, MAKER = (1, 1), (1, 2), (1, 3)
REGISTER, SEND, MAKER_PAGE, CLIENT_PAGE = (2, 1), (2, 2), (2, 3), (2, 4)
MUSIC_ON, MUSIC_OFF, EFFECTS_ON, EFFECTS_OFF = (3, 1), (3, 2), (3, 3), (3, 4)
ENGLISH, SWEDISH = (5, 1), (5, 2)


class Wine:
    """Xvfb, the prefix (made once, kept between runs) and a wineserver for the run."""

    def __init__(self, prefix):
        # Room for the larger desktop of the high-DPI case; the others use 1024 x 768.
        self.xvfb, display = start_xvfb("1920x1200")
        self.prefix = prefix
        self.env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        self.env.update(DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winemenubuilder.exe=d")
        os.makedirs(prefix, exist_ok=True)
        self.restart_server()
        if not os.path.exists(os.path.join(prefix, ".made")):
            self.wine("cmd", "/c", "exit", timeout=300)
            open(os.path.join(prefix, ".made"), "w").close()
        self.desktop = None
        self.park = (1000, 750)  # where the pointer rests between clicks
        self.clicks = 0
        self.configure_desktop("1024x768", 96)

    def configure_desktop(self, size, dpi):
        """Every program in one virtual desktop at the screen's top left corner, so that the
        desktop's picture is the screen's, at this size and DPI; for a new wineserver."""
        self.reg("add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d", "Default", "/f")
        self.reg("add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default", "/d", size,
                 "/f")
        self.reg("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                 "/d", str(dpi), "/f")
        self.restart_server()
        self.desktop = None

    def restart_server(self):
        # The wineserver and the services Wine starts outlive the program that started them:
        # none of them may hold one of this script's pipes (nothing would ever end).
        for option in ("-k", "-p"):
            subprocess.run(["wineserver", option], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stop(self.xvfb, timeout=10)

    def wine(self, *args, timeout=60, env=None):
        """Runs a Windows program to its end; its output comes through a file."""
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(["wine", *args], env=dict(self.env, **(env or {})),
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                  timeout=timeout)
            out.seek(0)
            done.stdout = out.read()
        return done

    def popen(self, args, env=None, log=None):
        return subprocess.Popen(["wine", *args], env=dict(self.env, **(env or {})),
                                stdin=subprocess.DEVNULL, stdout=log or subprocess.DEVNULL,
                                stderr=log or subprocess.DEVNULL)

    def reg(self, *args):
        return self.wine("reg", *args).returncode == 0

    def reg_shell(self, commands):
        """Several reg commands in one Wine process (each process start costs time)."""
        self.wine("cmd", "/c", " & ".join(commands))

    def reg_values(self, key, view=None):
        """The values of a key as {name: (type, text)}; {} when it is missing."""
        args = ["query", key] + (["/reg:%d" % view] if view else [])
        out = self.wine("reg", *args).stdout.decode("utf-8", "replace")
        values = {}
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
        return values

    def forget_settings(self):
        self.reg_shell([r"reg delete HKCU\SOFTWARE\ovuno /f",
                        r"reg delete HKLM\SOFTWARE\ovuno /f /reg:32",
                        r"reg delete HKLM\SOFTWARE\ovuno /f /reg:64"])

    def xdo(self, *args):
        return xdotool(*args, env=self.env)

    def focus_desktop(self):
        if not self.desktop:
            found = wait_for(lambda: self.xdo("search", "--name", "Wine desktop").split(), 20,
                             "Wine's desktop window")
            self.desktop = found[0]
        self.xdo("windowfocus", "--sync", self.desktop)

    def key(self, *names):
        self.focus_desktop()
        self.xdo("key", "--delay", "40", *names)

    def type(self, text):
        self.focus_desktop()
        self.xdo("type", "--delay", "30", text)

    def click(self, x, y):
        # Two clicks on one spot within the double-click time would be a double click:
        # every other click lands a few pixels to the side.
        self.clicks += 1
        x += 6 if self.clicks % 2 else -6
        self.focus_desktop()
        self.xdo("mousemove", str(x), str(y), "click", "1")
        self.xdo("mousemove", *map(str, self.park))

    def screenshot(self):
        return screenshot(self.env)

    def user_dir(self):
        return glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData"))


def sim_run(keys="", dialogs="", frames=40, png_every=None):
    """The simulator with a key script (and dialog answers): its event log and, when asked,
    its picture at frame `png_every`."""
    out = tempfile.mkdtemp(dir=WORKDIR)
    with open(os.path.join(out, "keys.txt"), "w") as f:
        f.write(keys)
    with open(os.path.join(out, "dialogs.txt"), "w") as f:
        f.write(dialogs)
    # The Windows simulator runs under Wine (in the same prefix), a Linux one as it is.
    on_wine = ARGS.sim.lower().endswith(".exe")
    path = Program.winpath if on_wine else (lambda p: p)
    args = ["--keys", path(os.path.join(out, "keys.txt")), "--dialogs",
            path(os.path.join(out, "dialogs.txt")), "--frames", str(frames), "--log",
            path(os.path.join(out, "log.jsonl"))]
    if png_every:
        args += ["--png", path(out), "--every", str(png_every)]
    if on_wine:
        done = WINE.wine(ARGS.sim, *args, timeout=120)
        if done.returncode != 0:
            raise AssertionError("the simulator failed: %r" % done.stdout[-2000:])
    else:
        subprocess.run([ARGS.sim, *args], check=True, timeout=60, capture_output=True)
    with open(os.path.join(out, "log.jsonl"), encoding="utf-8") as f:
        log = [json.loads(line) for line in f if line.strip()]
    picture = None
    if png_every:
        picture = Image.open(os.path.join(out, "frame-%06d.png" % png_every)).convert("RGB")
    return log, picture


def same(a, b):
    return a.size == b.size and not numpy.any(numpy.asarray(a) != numpy.asarray(b))


def warning_given(picture):
    """The first of the three warning lights at the bottom left is lit (red)."""
    light = numpy.asarray(picture.crop((14, 302, 36, 324)), dtype=numpy.int16)
    return float((light[:, :, 0] - light[:, :, 1]).mean()) > 80


def whole_scale(big, k):
    """Each pixel of the picture is a k x k square on screen."""
    pixels = numpy.asarray(big)
    return all(numpy.array_equal(pixels[0::k, 0::k], pixels[i::k, i::k]) for i in range(1, k))


def caption_rows(shot, rect):
    """How many pixel rows inside a button (its edges left out) hold dark caption pixels."""
    left, top, right, bottom = rect
    inner = numpy.asarray(shot.crop((left + 3, top + 3, right - 3, bottom - 3)))
    return int((inner.max(axis=2) < 60).any(axis=1).sum())


def lines(text):
    return text.replace("\r\n", "\n")


def dark_text(shot, rect):
    """How many near-black pixels the middle band of a push button holds (its caption when
    it can be pressed; a greyed caption has none), the button's edges and focus frame left
    out."""
    left, top, right, bottom = map(int, rect.split(","))
    middle = (top + bottom) // 2
    band = numpy.asarray(shot.crop((left + 8, middle - 4, right - 8, middle + 4)))
    return int((band.max(axis=2) < 60).sum())


def captions_cut(run, shot, margin=3):
    """The panel buttons whose caption reaches into the band `margin` pixels wide inside the
    button's edge (2 pixels) at its top, bottom or right (a caption cut by its button, or
    one without room); on the left the button keeps its own room (BS_LEFT)."""
    cut = []
    rects = dict(run.texts()["button_rects"])
    for e in run.events():  # where the buttons are now (full screen moves them)
        if e["event"] == "button_place":
            rects[str(e["button"])] = e["rect"]
    for handle, rect in rects.items():
        if not run.texts()["buttons"][handle].strip():
            continue
        left, top, right, bottom = map(int, rect.split(","))
        dark = numpy.asarray(shot.crop((left, top, right, bottom))).max(axis=2) < 60
        if not dark[2:-2, 2:-2].any():
            cut.append((handle, "no caption"))
            continue
        inner = dark[2:-2, 2:-2]
        if inner[:margin].any() or inner[-margin:].any() or inner[:, -margin:].any():
            cut.append((handle, run.texts()["buttons"][handle]))
    return cut


def answer_slowly(server, seconds):
    """The score server answers each request only after `seconds`."""
    handler = server._httpd.RequestHandlerClass

    class Slow(handler):
        def do_POST(self):
            time.sleep(seconds)
            handler.do_POST(self)
    server._httpd.RequestHandlerClass = Slow


def marks(run):
    """The radio marks of the Settings and Language menus as the menus show them now."""
    found = run.last("menu_marks")
    return found and found["marks"]


class Program:
    """One run of zavelle.exe with its own event log."""

    def __init__(self, exe=None, env=None):
        self.log_path = tempfile.mktemp(dir=WORKDIR, suffix=".jsonl")
        self.output = open(self.log_path + ".out", "w")
        self.process = WINE.popen([exe or ARGS.zavelle],
                                  env=dict({"ZAVELLE_LOG": self.winpath(self.log_path),
                                            "ZAVELLE_NO_BROWSER": "1"}, **(env or {})),
                                  log=self.output)
        self.wait_event("window", 60)
        # Wine's desktop passes keys on to the window only once the pointer has been over it.
        w = self.last("window")
        WINE.park = (w["picture_x"] + 220, w["picture_y"] + 300)
        WINE.xdo("mousemove", str(WINE.park[0] + 1), str(WINE.park[1]))
        WINE.xdo("mousemove", *map(str, WINE.park))

    @staticmethod
    def winpath(path):
        return "Z:" + path.replace("/", "\\")

    def events(self):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        found = []
        for line in text.splitlines():
            try:
                found.append(json.loads(line))
            except ValueError:
                pass  # a line being written
        return found

    def mark(self):
        return len(self.events())

    def wait_event(self, event, timeout=20, after=0, **fields):
        def match():
            ended = self.process.poll() is not None
            for e in self.events()[after:]:
                if e["event"] == event and all(e.get(k) == v for k, v in fields.items()):
                    return e
            if ended:
                raise AssertionError("zavelle.exe ended (%s) waiting for %s" %
                                     (self.process.returncode, event))
            return None
        return wait_for(match, timeout, "event %s %s" % (event, fields))

    def last(self, name):
        found = [e for e in self.events() if e["event"] == name]
        return found[-1] if found else None

    def texts(self):
        return self.last("window_texts")

    def picture(self):
        """The picture as shown, at its size (a scaled one taken back to 440 x 330)."""
        w = self.last("window")
        x, y, k = w["picture_x"], w["picture_y"], w["scale"]
        big = WINE.screenshot().crop((x, y, x + PICTURE_W * k, y + PICTURE_H * k))
        return big.resize((PICTURE_W, PICTURE_H), Image.NEAREST), big

    def shows(self, reference):
        return same(self.picture()[0], reference)

    def choose(self, entry):
        """Opens a drop-down with the mouse and takes its entry with the arrow keys."""
        menu, item = entry
        left, top, right, bottom = map(int, self.texts()["menu_rects"][str(menu)].split(","))
        WINE.click((left + right) // 2, (top + bottom) // 2)
        WINE.key(*(["Down"] * item), "Return")

    def command(self, entry, id):
        at = self.mark()
        self.choose(entry)
        self.wait_event("command", 10, after=at, menu=id)
        return at

    def press_button(self, handle):
        at = self.mark()
        left, top, right, bottom = map(int, self.texts()["button_rects"][str(handle)].split(","))
        WINE.click((left + right) // 2, (top + bottom) // 2)
        self.wait_event("command", 10, after=at, button=handle)
        return at

    def wait_exit(self, timeout=30):
        code = self.process.wait(timeout)
        self.output.close()
        return code

    def quit(self):
        self.command(QUIT, 40024)
        return self.wait_exit()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.output.close()


class WindowsDesktopTest(unittest.TestCase):
    title = None
    play = None

    @classmethod
    def setUpClass(cls):
        if WindowsDesktopTest.title is None:
            _, WindowsDesktopTest.title = sim_run(frames=31, png_every=30)
            _, WindowsDesktopTest.play = sim_run("10 SPACE tap\n", frames=61, png_every=60)

    def setUp(self):
        self.runs = []
        WINE.forget_settings()

    def tearDown(self):
        # The screen at a failure is kept in the work directory.
        outcome = getattr(self, "_outcome", None)
        errors = getattr(getattr(outcome, "result", None), "failures", []) + \
            getattr(getattr(outcome, "result", None), "errors", [])
        if any(test is self for test, _ in errors):
            WINE.screenshot().save(os.path.join(WORKDIR, self._testMethodName + ".png"))
        for run in self.runs:
            run.kill()

    def start(self, exe=None, env=None):
        run = Program(exe, env)
        self.runs.append(run)
        return run

    def is_play(self, run):
        shot = run.picture()[0]
        return difference(shot, self.play) < difference(shot, self.title) / 2

    def assert_over_the_game(self, run, shown):
        """The message box stands centred over the main window, off the screen's middle (the
        window is elsewhere): the same middle across as the window's client area, and down
        a little above it (the title bar and the menu bar make the window's frame taller
        above the client area than below), and the screen shows it there."""
        w = run.last("window")
        left, top, right, bottom = map(int, shown["rect"].split(","))
        middle = (w["x"] + w["width"] / 2, w["y"] + w["height"] / 2)
        self.assertNotEqual(middle[0], 1024 / 2, "the window is centred itself: no test")
        self.assertLessEqual(abs((left + right) / 2 - middle[0]), 2, shown["rect"])
        self.assertTrue(middle[1] - 40 <= (top + bottom) / 2 <= middle[1], shown["rect"])
        time.sleep(0.5)
        shot = WINE.screenshot()
        shot.save(os.path.join(WORKDIR, "message-box-over-the-game.png"))
        # The box's face: plain light grey or white rows right across its middle, where the
        # game's picture was.
        face = numpy.asarray(shot.crop((left + 8, top + 30, right - 8, bottom - 8)),
                             dtype=numpy.int16)
        self.assertGreater(float((face.min(axis=2) > 180).mean()), 0.6, "the box on screen")

    def test_a_title_space_f1_and_f1_with_another_window_in_front(self):
        run = self.start()
        # A first start speaks Swedish; the title is the simulator's, pixel for pixel.
        self.assertEqual(run.texts()["menu"], SWEDISH_MENU)
        self.assertEqual(run.texts()["buttons"]["2"], "T\u00e4vlings-\ninformation")
        wait_for(lambda: run.shows(self.title), 20, "the title screen")
        w = run.last("window")
        self.assertEqual((w["width"], w["height"], w["full_screen"]), (572, 330, False))
        self.assertEqual(captions_cut(run, WINE.screenshot()), [])
        shot = numpy.asarray(WINE.screenshot())
        column = shot[w["y"] + 60:w["y"] + 300, w["x"] + 440]
        self.assertLess(int(column.max()), 16, "black between picture and panel")
        self.assertEqual([e["ok"] for e in run.events() if e["event"] == "midi_open"], [False],
                         "no MIDI output here: the player fails once and the game goes on")

        WINE.key("space")
        wait_for(lambda: self.is_play(run), 10, "the play screen after SPACE", interval=0.3)
        # An open menu holds the game as minimizing does: longer than any guest waits, and
        # no warning after.
        at = run.mark()
        left, top, right, bottom = map(int, run.texts()["menu_rects"]["0"].split(","))
        WINE.click((left + right) // 2, (top + bottom) // 2)
        run.wait_event("menu_loop", 10, after=at, open=True)
        time.sleep(15)
        WINE.key("Escape", "Escape")
        run.wait_event("menu_loop", 10, after=at, open=False)
        time.sleep(0.5)
        self.assertFalse(warning_given(run.picture()[0]), "a guest walked out behind the menu")
        WINE.key("F1")
        wait_for(lambda: run.shows(self.title), 10, "the title after F1", interval=0.3)

        # Another program in front: F1 goes to it and the game goes on.
        WINE.key("space")
        wait_for(lambda: self.is_play(run), 10, "the play screen", interval=0.3)
        at = run.mark()
        other = WINE.popen(["notepad"])
        try:
            run.wait_event("activate", 20, after=at, active=False)
            WINE.key("F1")
            end = time.monotonic() + 2
            while time.monotonic() < end:
                self.assertFalse(run.shows(self.title), "F1 reached the game from behind")
                time.sleep(0.2)
        finally:
            other.kill()
            other.wait()
        w = run.last("window")
        at = run.mark()
        WINE.click(w["picture_x"] + 200, w["picture_y"] + 200)  # back to the game
        run.wait_event("activate", 20, after=at, active=True)
        WINE.key("F1")
        wait_for(lambda: run.shows(self.title), 10, "the title after F1 in front", interval=0.3)

        # The close box (Alt+F4) ends it like Quit, and the play time is written.
        at = run.mark()
        WINE.key("alt+F4")
        self.assertEqual(run.wait_exit(), 0)
        run.wait_event("settings_write", 5, after=at, name="time")
        self.assertEqual(WINE.reg_values(SETTINGS_KEY)["time"][0], "REG_DWORD")

    def test_b_every_menu_command_and_the_panel(self):
        # What the simulator shows for the same commands.
        sim_log, _ = sim_run("5 command 40002\n10 command 40030\n15 command 40006\n"
                             "20 command 40031\n25 command 40010\n30 command 40009\n",
                             "129 press 1\n129 press 1\n129 press 1\n380 press 2\n")
        sim_dialogs = [e for e in sim_log if e["event"] == "dialog"]
        sim_urls = [e["url"] for e in sim_log if e["event"] == "browser"]
        self.assertEqual([d["id"] for d in sim_dialogs], [129, 129, 129, 380])

        run = self.start()
        wait_for(lambda: run.shows(self.title), 20, "the title screen")
        run.command(START, 40028)
        wait_for(lambda: self.is_play(run), 10, "play after Start", interval=0.3)
        run.command(NEW_GAME, 40001)
        wait_for(lambda: run.shows(self.title), 10, "the title after New game", interval=0.3)

        # The three information texts, as the simulator has them; ESC closes them, and so
        # does ENTER after TAB into the text.
        for n, (entry, id) in enumerate([(RULES, 40002), (COMPETITION, 40030), (MAKER, 40006)]):
            at = run.command(entry, id)
            shown = run.wait_event("dialog", 10, after=at, id=129)
            run.wait_event("dialog_shown", 10, after=at, id=129)
            expected = sim_dialogs[n]
            self.assertEqual(shown["title"], expected["title"])
            self.assertEqual(lines(shown["controls"]["1007"]), lines(expected["controls"]["1007"]))
            self.assertEqual(shown["controls"]["1"], "OK")
            if n == 0:
                WINE.key("Escape")
            elif n == 1:
                WINE.key("Tab", "Return")
            else:
                WINE.key("Return")
            closed = run.wait_event("dialog_closed", 10, after=at, id=129)
            self.assertEqual(closed["result"], 1)
            self.assertEqual(len([e for e in run.events()[at:] if e["event"] == "dialog_closed"]),
                             1)

        # Registering with no score says so in a box, over the game; sending the game opens
        # dialog 380.
        at = run.command(REGISTER, 40007)
        box = run.wait_event("message_box_shown", 10, after=at)
        self.assertEqual(box["caption"], "Registrera po\u00e4ng")
        self.assert_over_the_game(run, box)
        WINE.key("Return")
        box = run.wait_event("message_box", 10, after=at)
        self.assertEqual(box["text"], "Det finns ingen b\u00e4sta po\u00e4ng att registrera "
                                      "\u00e4n: spela ett spel f\u00f6rst.")
        at = run.command(SEND, 40031)
        shown = run.wait_event("dialog", 10, after=at)
        self.assertEqual(shown["id"], 380, "the registration dialog opened without a score")
        self.assertEqual(shown["title"], sim_dialogs[3]["title"])
        for control in ("1019", "1015", "1016", "1", "2"):
            self.assertEqual(lines(shown["controls"][control]),
                             lines(sim_dialogs[3]["controls"][control]))
        run.wait_event("dialog_shown", 10, after=at, id=380)
        # The sender's field has the focus; the friend's address has a space in it.
        WINE.type("me@example.se")
        WINE.key("Tab")
        WINE.type("a friend@example.se")
        WINE.key("Return")
        shown = run.wait_event("message_box_shown", 10, after=at)
        # The box's buttons in the game's language, as the box shows them.
        self.assertEqual(shown["labels"], {"6": "Ja", "7": "Nej"})
        time.sleep(0.5)
        WINE.screenshot().save(os.path.join(WORKDIR, "swedish-message-box.png"))
        WINE.key("Tab", "Return")  # from Yes to No
        box = run.wait_event("message_box", 10, after=at)
        self.assertEqual(box["answer"], "no")
        self.assertEqual(box["buttons"], "yes_no")
        # Only the page's own Send sends the game: the box says the page was opened.
        self.assertEqual(box["caption"], "Sidan \u00e4r \u00f6ppnad i webbl\u00e4saren")
        url = run.wait_event("browser", 10, after=at)["url"]
        self.assertIn("/sendgamefromgame.asp?", url)
        self.assertIn("&from=me%40example.se&to=a%20friend%40example.se", url)
        run.wait_event("dialog_closed", 10, after=at, id=380)

        # The web links, with the simulator's URLs.
        at = run.command(MAKER_PAGE, 40010)
        run.command(CLIENT_PAGE, 40009)
        wait_for(lambda: len([e for e in run.events()[at:] if e["event"] == "browser"]) == 2, 10,
                 "two browser opens")
        self.assertEqual([e["url"] for e in run.events()[at:] if e["event"] == "browser"],
                         sim_urls)

        # The panel: how to play, the blank button (nothing), the client channel's page.
        # SPACE held while it opens (as when pouring) does not close it, nor its release.
        WINE.xdo("keydown", "space")
        try:
            time.sleep(1)  # the title takes it first, as a start (a command of its own)
            at = run.press_button(1)
            run.wait_event("dialog_shown", 10, after=at, id=129)
            time.sleep(1.5)  # the key repeats meanwhile
        finally:
            WINE.xdo("keyup", "space")
        time.sleep(0.5)
        self.assertFalse([e for e in run.events()[at:] if e["event"] == "dialog_closed"],
                         "SPACE held from before closed the dialog")
        WINE.key("Return")
        run.wait_event("dialog_closed", 10, after=at, id=129)
        at = run.press_button(8)
        run.press_button(7)
        self.assertIn("button=tevelo", run.wait_event("browser", 10, after=at)["url"])
        self.assertFalse([e for e in run.events()[at:] if e["event"] == "dialog"])

        # Music and effects off and on: taken, the menu's radio mark follows, and the game
        # plays on.
        for entry, id, other in [(MUSIC_OFF, 40033, 40032), (MUSIC_ON, 40032, 40033),
                                 (EFFECTS_OFF, 40035, 40034), (EFFECTS_ON, 40034, 40035)]:
            run.command(entry, id)
            wait_for(lambda: marks(run) and marks(run)[str(id)] == "radio", 10,
                     "the mark on %d" % id)
            self.assertEqual(marks(run)[str(other)], "")
        self.assertEqual(marks(run)["40026"], "radio")  # Swedish
        self.assertEqual(marks(run)["40025"], "")
        run.command(START, 40028)
        wait_for(lambda: self.is_play(run), 10, "play after the sound switches", interval=0.3)

        # The languages relabel menu and buttons and are stored at once.
        at = run.command(ENGLISH, 40025)
        wait_for(lambda: run.texts()["menu"] == ENGLISH_MENU, 10, "English menus")
        self.assertEqual(run.texts()["buttons"]["1"], "How to play")
        run.wait_event("settings_write", 10, after=at, name="language", value=1)
        wait_for(lambda: marks(run)["40025"] == "radio", 10, "the mark on English")
        self.assertEqual(marks(run)["40026"], "")
        # The menus relabelled in English (logged as they are drawn) keep the switches' marks.
        relabelled = run.texts()["marks"]
        self.assertEqual((relabelled["40032"], relabelled["40034"]), ("radio", "radio"))
        self.assertEqual((marks(run)["40032"], marks(run)["40034"]), ("radio", "radio"))
        at = run.command(SWEDISH, 40026)
        wait_for(lambda: run.texts()["menu"] == SWEDISH_MENU, 10, "Swedish menus")
        self.assertEqual(run.texts()["buttons"]["1"], "Spelinstruktioner")
        run.wait_event("settings_write", 10, after=at, name="language", value=0)
        wait_for(lambda: marks(run)["40026"] == "radio", 10, "the mark on Swedish")
        self.assertEqual(marks(run)["40025"], "")

        self.assertEqual(run.quit(), 0)

    def test_c_the_language_survives_a_restart_and_an_old_machine_value_is_read(self):
        # An earlier install (a 32-bit program writing for administrators) left English
        # under HKEY_LOCAL_MACHINE; nothing for this user yet.
        self.assertTrue(WINE.reg("add", OLD_KEY, "/v", "language", "/t", "REG_DWORD", "/d", "1",
                                 "/f", "/reg:32"))
        run = self.start()
        self.assertEqual(run.texts()["menu"], ENGLISH_MENU)
        run.command(SWEDISH, 40026)
        wait_for(lambda: run.texts()["menu"] == SWEDISH_MENU, 10, "Swedish menus")
        self.assertEqual(run.quit(), 0)
        self.assertEqual(WINE.reg_values(SETTINGS_KEY)["language"], ("REG_DWORD", "0x0"))
        self.assertEqual(WINE.reg_values(OLD_KEY, 32)["language"], ("REG_DWORD", "0x1"))

        again = self.start()
        self.assertEqual(again.texts()["menu"], SWEDISH_MENU)
        again.command(ENGLISH, 40025)
        wait_for(lambda: again.texts()["menu"] == ENGLISH_MENU, 10, "English menus")
        self.assertEqual(again.quit(), 0)
        third = self.start()
        self.assertEqual(third.texts()["menu"], ENGLISH_MENU)
        # A second copy brings the first to the front and ends.
        at = third.mark()
        other = WINE.popen(["notepad"])
        try:
            third.wait_event("activate", 20, after=at, active=False)
            log = tempfile.mktemp(dir=WORKDIR, suffix=".jsonl")
            second = WINE.popen([ARGS.zavelle], env={"ZAVELLE_LOG": Program.winpath(log)})
            self.assertEqual(second.wait(30), 0)
            with open(log, encoding="utf-8") as f:
                self.assertIn("other_copy", [json.loads(l)["event"] for l in f if l.strip()])
            third.wait_event("activate", 20, after=at, active=True)
        finally:
            other.kill()
            other.wait()
        self.assertEqual(third.quit(), 0)

    def test_d_full_screen_on_and_off(self):
        # Full screen scales the picture and the button column together: a desktop that
        # takes the whole client area twice over.
        WINE.configure_desktop("1280x1024", 96)
        try:
            self.full_screen_on_and_off()
        finally:
            WINE.configure_desktop("1024x768", 96)

    def full_screen_on_and_off(self):
        run = self.start()
        wait_for(lambda: run.shows(self.title), 20, "the title screen")
        windowed = run.last("window")

        def full(scale):
            w = run.last("window")
            return w if w["full_screen"] and w["scale"] == scale else None

        def check_full_screen():
            w = wait_for(lambda: full(2), 10, "full screen at twice the size")
            self.assertEqual((w["x"], w["width"]), (0, 1280))
            # The picture and the panel, both doubled, centred together on black.
            self.assertEqual(w["picture_x"], (1280 - 2 * (PICTURE_W + 132)) // 2)
            wait_for(lambda: run.shows(self.title), 10, "the title, doubled", interval=0.3)
            self.assertTrue(whole_scale(run.picture()[1], 2), "whole-number scale")
            shot = numpy.asarray(WINE.screenshot())
            self.assertLess(int(shot[400, 2].max()), 16, "black beside the picture")

        WINE.key("F11")
        check_full_screen()
        # The captions grow with their buttons, and stay inside them.
        time.sleep(0.5)
        shot = WINE.screenshot()
        self.assertEqual(captions_cut(run, shot, 6), [])
        left, top, right, bottom = map(int, run.texts()["button_rects"]["1"].split(","))
        self.assertGreater(caption_rows(shot, (left, top, right, bottom)), 16,
                           "the caption of the first button, doubled")
        WINE.key("F11")
        w = wait_for(lambda: not run.last("window")["full_screen"] and run.last("window"), 10,
                     "windowed again")
        self.assertEqual((w["x"], w["y"], w["width"], w["height"], w["scale"]),
                         (windowed["x"], windowed["y"], 572, 330, 1))
        wait_for(lambda: run.shows(self.title), 10, "the title windowed", interval=0.3)

        # The Game menu's entry is the same switch, and ESC leaves, back to the same place.
        run.command(FULL_SCREEN, 40036)
        check_full_screen()
        WINE.key("Escape")
        w = wait_for(lambda: not run.last("window")["full_screen"] and run.last("window"), 10,
                     "windowed after ESC")
        self.assertEqual((w["x"], w["y"], w["width"]), (windowed["x"], windowed["y"], 572))

        # The window's own maximize command (from its system menu) is the same switch.
        WINE.key("alt+space")
        WINE.key("x")
        check_full_screen()
        # Another program in front leaves full screen for good.
        at = run.mark()
        other = WINE.popen(["notepad"])
        try:
            run.wait_event("activate", 20, after=at, active=False)
            wait_for(lambda: not run.last("window")["full_screen"], 10, "windowed on focus loss")
        finally:
            other.kill()
            other.wait()
        self.assertEqual(run.last("window")["width"], 572)

    def test_e_a_new_best_is_registered_with_the_loopback_score_server(self):
        login, password = "anna@example.se", "hemligt"
        with ScoreServer(["0", "0"], lifetime=240) as server:
            answer_slowly(server, 2.5)
            WINE.reg_shell([r'reg add %s /v scoreServer /t REG_SZ /d 127.0.0.1:%d /f' %
                            (SETTINGS_KEY, server.port),
                            r'reg add %s /v httpTimeout /t REG_SZ /d 10 /f' % SETTINGS_KEY,
                            r'reg add %s /v language /t REG_DWORD /d 1 /f' % SETTINGS_KEY])
            run = self.start()
            wait_for(lambda: run.shows(self.title), 20, "the title screen")
            # Start, pour at the first table while guests come and pay (when they come is
            # the game's chance: it is seeded from the clock), then wait for the three
            # walk-outs that end the game. A game without money is started over.
            question = None
            for attempt in range(3):
                at = run.mark()
                WINE.key("space")
                wait_for(lambda: self.is_play(run), 10, "the play screen", interval=0.3)
                WINE.focus_desktop()
                WINE.xdo("keydown", "space")
                time.sleep(12)
                WINE.xdo("keyup", "space")
                try:
                    question = run.wait_event("dialog", 90, after=at, id=135)
                    break
                except AssertionError:
                    WINE.key("F1")
                    wait_for(lambda: run.shows(self.title), 10, "the title", interval=0.3)
            self.assertIsNotNone(question, "no new best score")
            self.assertEqual(question["title"], "Register your score")
            run.wait_event("dialog_shown", 10, after=at, id=135)
            WINE.key("Return")  # Yes is the default button
            dialog = run.wait_event("dialog", 10, after=at, id=131)
            score = dialog["title"].split("(")[-1].rstrip(")")
            run.wait_event("dialog_shown", 10, after=at, id=131)
            WINE.type(login)
            WINE.key("Tab")
            WINE.type(password)
            ready = WINE.screenshot()
            WINE.key("Return")
            # While the slow server keeps the form waiting, the dialog is painted with its
            # buttons greyed and still answers: the sign-up button opens its page.
            busy = run.wait_event("dialog_busy", 10, after=at, id=131, busy=True)
            rects = busy["button_rects"]
            for id in ("1", "2"):
                self.assertGreater(dark_text(ready, rects[id]), 0, "button %s before" % id)

            def greyed_shot():
                shot = WINE.screenshot()
                return shot if dark_text(shot, rects["1"]) == 0 else None
            greyed = wait_for(greyed_shot, 2, "OK greyed during the wait", interval=0.05)
            self.assertGreater(dark_text(greyed, rects["2"]), 0)  # Cancel can be pressed
            greyed.save(os.path.join(WORKDIR, "registration-waiting.png"))
            self.assertGreater(dark_text(greyed, rects["1002"]), 0)  # sign-up can be pressed
            left, top, right, bottom = map(int, rects["1002"].split(","))
            WINE.click((left + right) // 2, (top + bottom) // 2)
            opened = run.wait_event("browser", 5, after=at)
            self.assertIn("new_user", opened["url"])
            events = run.events()
            ended = [i for i, e in enumerate(events) if e["event"] == "dialog_busy" and
                     not e["busy"]]
            opened_at = [i for i, e in enumerate(events) if e["event"] == "browser"][-1]
            self.assertTrue(not ended or opened_at < ended[0],
                            "the sign-up page opened only after the work")
            self.assertEqual(len(server.requests), 0, "the server answered too early")
            # ESC (Cancel) ends the send at once: the dialog stands with "Try again".
            WINE.key("Escape")
            ended = run.wait_event("dialog_busy", 2, after=at, id=131, busy=False)
            self.assertTrue(ended["abandoned"])
            self.assertFalse([e for e in run.events()[at:]
                              if e["event"] == "dialog_closed" and e["id"] == 131])
            retry = run.mark()
            left, top, right, bottom = map(int, rects["1"].split(","))
            WINE.click((left + right) // 2, (top + bottom) // 2)  # Try again
            run.wait_event("dialog_busy", 10, after=retry, id=131, busy=False, abandoned=False)
            run.wait_event("message_box_shown", 30, after=retry)
            self.assertIn(len(server.requests), (1, 2))  # the first may have gone out
            WINE.key("Escape")  # Cancel: no browser
            box = run.wait_event("message_box", 10, after=at)
            self.assertEqual((box["caption"], box["answer"]), ("Reg OK", "cancel"))
            run.wait_event("settings_write", 10, after=at, name="lastLogin", value=login)
            self.assertEqual(run.quit(), 0)

        request = server.requests[-1]
        self.assertEqual(request["path"], "/r0005.asp")
        self.assertEqual(request["headers"]["User-Agent"], "ZureRovi")
        self.assertEqual(request["headers"]["Content-Type"], "application/x-www-form-urlencoded")
        names, form = decode_form(request["body"])
        self.assertEqual(names, FIELD_ORDER)
        self.assertEqual((form["f1"], form["f2"], form["f3"], form["f4"]),
                         (login, "27", password, score))
        self.assertEqual(form["f9"], str(os.path.getsize(ARGS.zavelle)))
        self.assertRegex(form["f7"], r"^CPU INTEL PENTIUM Ver \d+\.\d+ Build \d+$")
        # The machine's identity, kept for this user.
        stored = WINE.reg_values(r"HKCU\SOFTWARE\ovuno\ComputerID")["ID"]
        self.assertEqual(stored[0], "REG_BINARY")
        self.assertEqual(form["fc"], str(uuid.UUID(bytes_le=bytes.fromhex(stored[1]))).upper())
        values = WINE.reg_values(SETTINGS_KEY)
        self.assertEqual(values["lastLogin"], ("REG_SZ", login))
        self.assertNotIn(password, json.dumps(values))
        self.assertEqual(WINE.reg_values(OLD_KEY, 32), {})

    def test_g_a_high_dpi_monitor_scales_everything_by_a_whole_factor(self):
        # 192 DPI on a 1920 x 1080 monitor: room for the window twice as large, and in full
        # screen for the picture and the panel three times over in the monitor's pixels.
        WINE.configure_desktop("1920x1080", 192)
        try:
            run = self.start()
            w = run.last("window")
            self.assertEqual((w["width"], w["height"], w["scale"]), (2 * 572, 2 * 330, 2))
            wait_for(lambda: run.shows(self.title), 20, "the title, doubled", interval=0.3)
            self.assertTrue(whole_scale(run.picture()[1], 2), "whole-number scale")
            left, top, right, bottom = map(int, run.texts()["button_rects"]["1"].split(","))
            self.assertEqual((left - w["x"], top - w["y"], right - left, bottom - top),
                             (2 * 441, 2 * 2, 2 * 130, 2 * 38))
            shot = WINE.screenshot()
            shot.save(os.path.join(WORKDIR, "panel-192dpi.png"))
            self.assertEqual(captions_cut(run, shot, 6), [])
            self.full_screen_at_192_dpi(run, w)
            WINE.key("space")
            wait_for(lambda: self.is_play(run), 10, "the play screen", interval=0.3)
            self.assertEqual(run.quit(), 0)
            # Large text on a window at its own size (144 DPI: one and a half times the
            # font, no whole factor): every caption fits its button.
            WINE.configure_desktop("1024x768", 144)
            large = self.start()
            wait_for(lambda: large.shows(self.title), 20, "the title at 144 DPI")
            shot = WINE.screenshot()
            shot.save(os.path.join(WORKDIR, "panel-144dpi.png"))
            self.assertEqual(captions_cut(large, shot), [])
            self.assertEqual(large.quit(), 0)
            # Where the window would not fit twice as large, it stays at its own size.
            WINE.configure_desktop("1024x768", 192)
            small = self.start()
            self.assertEqual(small.last("window")["scale"], 1)
            self.assertEqual(small.quit(), 0)
        finally:
            WINE.configure_desktop("1024x768", 96)

    def full_screen_at_192_dpi(self, run, windowed):
        WINE.key("F11")
        wait_for(lambda: run.last("window")["full_screen"], 10, "full screen")
        wait_for(lambda: run.shows(self.title), 10, "the title in full screen", interval=0.3)
        w = run.last("window")
        # 3 x 572 of the monitor's 1920 pixels across (its own 960 would allow only 2).
        self.assertEqual((w["x"], w["width"], w["scale"]), (0, 1920, 3))
        self.assertEqual(w["picture_x"], (1920 - 3 * (PICTURE_W + 132)) // 2)
        self.assertEqual(w["picture_y"], w["y"] + (w["height"] - 3 * PICTURE_H) // 2)
        self.assertTrue(whole_scale(run.picture()[1], 3), "whole-number scale")
        time.sleep(0.5)
        shot = WINE.screenshot()
        shot.save(os.path.join(WORKDIR, "full-screen-192dpi.png"))
        self.assertLess(int(numpy.asarray(shot)[w["picture_y"] + 400, 40].max()), 16,
                        "black beside the picture")
        # The panel beside the picture at the same factor, its captions grown and whole.
        place = {e["button"]: e["rect"] for e in run.events() if e["event"] == "button_place"}
        left, top, right, bottom = map(int, place[1].split(","))
        self.assertEqual((left, top, right - left, bottom - top),
                         (w["picture_x"] + 3 * 441, w["picture_y"] + 3 * 2, 3 * 130, 3 * 38))
        self.assertEqual(captions_cut(run, shot, 6), [])
        self.assertGreater(caption_rows(shot, (left, top, right, bottom)), 26,
                           "the caption of the first button, three times over")
        # Back where it was, at twice the size, the captions as before.
        WINE.key("F11")
        w = wait_for(lambda: not run.last("window")["full_screen"] and run.last("window"), 10,
                     "windowed again")
        self.assertEqual((w["x"], w["y"], w["width"], w["height"], w["scale"]),
                         (windowed["x"], windowed["y"], 2 * 572, 2 * 330, 2))
        wait_for(lambda: run.shows(self.title), 10, "the title windowed", interval=0.3)
        time.sleep(0.5)
        self.assertEqual(captions_cut(run, WINE.screenshot(), 6), [])

    def test_f_the_installer_runs_silently_and_the_installed_program_starts(self):
        def installed():
            found = glob.glob(os.path.join(WINE.prefix, "drive_c", "users", "*", "AppData", "Local",
                                           "Programs", "Zavelle", "zavelle.exe"))
            return found[0] if found else None

        def shortcut():
            return glob.glob(os.path.join(WINE.prefix, "drive_c", "users", "*", "AppData",
                                          "Roaming", "Microsoft", "Windows", "Start Menu",
                                          "Programs", "Zavelle.lnk"))

        uninstall_key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zavelle"
        # Swedish chosen in the installer (as a silent run takes it from an earlier install):
        # it becomes the game's first language, and the uninstaller's.
        WINE.forget_settings()
        WINE.wine("reg", "add", uninstall_key, "/v", "InstallerLanguage", "/t", "REG_SZ", "/d",
                  "1053", "/f")
        self.assertEqual(WINE.wine(ARGS.installer, "/S", timeout=120).returncode, 0)
        exe = wait_for(installed, 20, "the installed program")
        self.assertTrue(shortcut(), "the Start-menu entry")
        entry = WINE.reg_values(uninstall_key)
        self.assertEqual(entry["DisplayName"], ("REG_SZ", "Zavelle"))
        self.assertEqual(entry["InstallerLanguage"], ("REG_SZ", "1053"))
        self.assertEqual(WINE.reg_values(SETTINGS_KEY).get("language"), ("REG_DWORD", "0x0"))
        quiet = entry["QuietUninstallString"][1]
        self.assertTrue(quiet.endswith(" /S"), quiet)
        uninstaller = quiet[:-3].strip('"')

        run = self.start(exe=exe)
        wait_for(lambda: run.shows(self.title), 20, "the installed program's title screen")
        self.assertEqual(run.quit(), 0)
        self.assertIn("time", WINE.reg_values(SETTINGS_KEY))

        # Uninstalled: the program goes, the player's settings stay.
        WINE.wine(uninstaller, "/S", timeout=60)
        wait_for(lambda: installed() is None and not shortcut(), 30, "the program removed")
        wait_for(lambda: not WINE.reg_values(uninstall_key), 10, "its uninstall entry removed")
        self.assertIn("time", WINE.reg_values(SETTINGS_KEY))
        # Installed again in English: the player's language from before stays.
        WINE.wine("reg", "add", uninstall_key, "/v", "InstallerLanguage", "/t", "REG_SZ", "/d",
                  "1033", "/f")
        WINE.wine("reg", "add", SETTINGS_KEY, "/v", "language", "/t", "REG_DWORD", "/d", "0",
                  "/f")
        # Asked to (/PURGE), it takes the settings too.
        self.assertEqual(WINE.wine(ARGS.installer, "/S", timeout=120).returncode, 0)
        wait_for(installed, 20, "installed again")
        self.assertEqual(WINE.reg_values(SETTINGS_KEY).get("language"), ("REG_DWORD", "0x0"))
        WINE.wine(uninstaller, "/S", "/PURGE", timeout=60)
        wait_for(lambda: installed() is None, 30, "the program removed again")
        wait_for(lambda: not WINE.reg_values(SETTINGS_KEY), 10, "the settings removed")

    def test_h_a_pad_starts_moves_to_the_bar_and_back_and_pours(self):
        """Through a stand-in XInputGetState: a drifting stick makes no key, each key a pad
        makes is a "pad" line of the log, and a pad pulled out mid-pour lets go of SPACE."""
        if not ARGS.pad_driver:
            self.skipTest("no --pad-driver")
        _, at_bar = sim_run("10 SPACE tap\n40 UP tap\n", frames=81, png_every=80)
        behind_bar = (80, 30, 200, 120)  # where the player stands at the bar
        meter = (80, 100, 135, 120)  # the glass meter over the player at the first table
        commands = os.path.join(WORKDIR, "pad-commands.txt")
        open(commands, "w").close()

        def pad(*lines):
            with open(commands, "a") as f:
                f.write("".join(line + "\n" for line in lines))

        def near(region, picture):
            return difference(run.picture()[0].crop(region), picture.crop(region))

        def glass():
            a = numpy.asarray(run.picture()[0].crop(meter), dtype=numpy.int16)
            return int(((a[:, :, 0] > 200) & (a[:, :, 1] > 140) & (a[:, :, 2] < 110)).sum())

        run = self.start(ARGS.pad_driver, {"ZAVELLE_PAD_COMMANDS": Program.winpath(commands)})
        wait_for(lambda: run.shows(self.title), 20, "the title screen")
        at = run.mark()
        pad("plug", "axis leftx 9000", "axis lefty -12000", "axis leftx -14000", "axis lefty 3000")
        time.sleep(1)
        self.assertEqual([e for e in run.events()[at:] if e["event"] == "pad"], [])
        pad("button a 1", "button a 0")
        run.wait_event("pad", 10, after=at, name="XInput pad 2", control="a", key="SPACE",
                       down=True)
        wait_for(lambda: self.is_play(run), 10, "the play screen after A", interval=0.3)
        pad("button dpup 1", "button dpup 0")
        wait_for(lambda: near(behind_bar, at_bar) < near(behind_bar, self.play) / 2, 10,
                 "the player at the bar after the d-pad's up", interval=0.3)
        pad("axis lefty -30000", "axis lefty 0")  # XInput's down is negative
        run.wait_event("pad", 10, after=at, control="lefty+", key="DOWN", down=True)
        wait_for(lambda: near(behind_bar, self.play) < near(behind_bar, at_bar) / 2, 10,
                 "the player back at the first table after the stick's down", interval=0.3)
        full = glass()
        self.assertGreater(full, 40, "a full glass shows")
        pad("button a 1")
        wait_for(lambda: glass() < full - 10, 25, "the glass pouring while A is held",
                 interval=0.3)
        at = run.mark()
        pad("unplug")
        run.wait_event("pad", 10, after=at, control="a", key="SPACE", down=False)
        time.sleep(0.3)
        left = glass()
        time.sleep(1.5)  # a held SPACE would empty the glass in half of that
        self.assertGreaterEqual(glass(), left, "no more pouring once the pad is gone")
        run.quit()


def main():
    global ARGS, WINE, WORKDIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--zavelle", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--sim", required=True,
                        help="the simulator (zavelle-sim.exe runs under Wine), for the reference")
    parser.add_argument("--prefix", required=True, help="Wine prefix (made when missing)")
    parser.add_argument("--pad-driver", help="the program with a stand-in XInputGetState")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    ARGS, rest = parser.parse_known_args()
    if ARGS.pad_driver:
        ARGS.pad_driver = os.path.abspath(ARGS.pad_driver)
    for name in ("zavelle", "installer", "sim", "prefix"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    WORKDIR = tempfile.mkdtemp(prefix="zavelle-wine-e2e-")
    WINE = Wine(ARGS.prefix)
    return run_cases(rest, WORKDIR, ARGS.keep, WINE.close)


if __name__ == "__main__":
    sys.exit(main())
