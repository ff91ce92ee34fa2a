#!/usr/bin/python3
"""End-to-end tests of the zavelle desktop program: a real window under its own Xvfb, driven
like a user. AT-SPI reads the menus and buttons and activates them, xdotool types keys, the
close box is an X WM_DELETE_WINDOW request, and screenshots are judged by content against
the simulator's pictures of the same screens.

Run inside its own D-Bus session (dbus-run-session), with Debian's /usr/bin/python3:
    dbus-run-session -- /usr/bin/python3 e2e.py --zavelle BIN --sim BIN [--screen WxH] [-k NAME]
"""
import argparse
import collections
import http.server
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness.runner import run_cases  # noqa: E402
from harness.xserver import (  # noqa: E402
    difference, screenshot, start_xvfb, stop, wait_for, xdotool)

ZAVELLE = None
SIM = None
PAD_DRIVER = None  # the program with a virtual gamepad (tests/desktop/paddriver)
SETTINGS_FILE = os.path.join("zavelle", "SOFTWARE", "ovuno", "Zavelle.ini")
PICTURE_W, PICTURE_H = 440, 330


class Display:
    """Xvfb on a display number it picks itself (see start_xvfb), and the accessibility bus."""

    def __init__(self, workdir, screen):
        self.width, self.height = (int(n) for n in screen.split("x"))
        log = open(os.path.join(workdir, "xvfb.log"), "w")
        self.xvfb, self.name = start_xvfb(screen, log)
        os.environ["DISPLAY"] = self.name
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stderr=subprocess.DEVNULL)
        wait_for(self._bus_announced, 20, "the accessibility bus on " + self.name)

    def _bus_announced(self):
        """The bus launcher has put the bus's address on the root window."""
        if self.bus.poll() is not None:
            raise RuntimeError("at-spi-bus-launcher exited with %s" % self.bus.returncode)
        from Xlib import display
        d = display.Display(self.name)
        try:
            atom = d.get_atom("AT_SPI_BUS", only_if_exists=True)
            return atom != 0 and d.screen().root.get_full_property(atom, 0) is not None
        finally:
            d.close()

    def close(self):
        stop(self.bus, self.xvfb)


DISPLAY = None
WORKDIR = None


def sim_picture(keys, frame):
    """The simulator's picture after `frame` passes of the given key script."""
    out = tempfile.mkdtemp(dir=WORKDIR)
    script = os.path.join(out, "keys.txt")
    with open(script, "w") as f:
        f.write(keys)
    subprocess.run([SIM, "--keys", script, "--frames", str(frame + 1), "--png", out,
                    "--every", str(frame)], check=True, timeout=60, capture_output=True)
    return Image.open(os.path.join(out, "frame-%06d.png" % frame)).convert("RGB")


class Zavelle:
    """One run of the program with a given settings root (and more environment)."""

    def __init__(self, config_home, extra_env=None, program=None):
        import pyatspi  # needs the session bus of dbus-run-session
        self.pyatspi = pyatspi
        env = dict(os.environ, GDK_BACKEND="x11", NO_AT_BRIDGE="0",
                   GTK_MODULES="gail:atk-bridge", XDG_CONFIG_HOME=config_home,
                   SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", ""))
        env.update(extra_env or {})
        self.log = open(os.path.join(WORKDIR, "zavelle.log"), "a")
        self.log_start = self.log.tell()
        # Another program (the one with a virtual pad) takes its commands on standard input.
        self.process = subprocess.Popen([program or ZAVELLE], env=env, stdout=self.log,
                                        stderr=self.log,
                                        stdin=subprocess.PIPE if program else None, text=True)
        self.app = wait_for(self._find_app, 20, "the program on the accessibility bus")
        self.frame = wait_for(lambda: self.find(self.app, "frame", "Zavelle"), 10, "the window")
        xdotool("mousemove", "200", "200", check=True)
        self.focus()

    def _find_app(self):
        if self.process.poll() is not None:
            raise AssertionError("zavelle exited with %s" % self.process.returncode)
        for app in self.pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                pass
        return None

    def focus(self):
        ids = xdotool("search", "--onlyvisible", "--name", "^Zavelle$").split()
        if ids:
            xdotool("windowfocus", "--sync", ids[0])

    def find(self, node, role, name=None, depth=0):
        if node is None or depth > 12:
            return None
        try:
            if node.getRoleName() == role and (name is None or node.name == name):
                return node
            for child in node:
                found = self.find(child, role, name, depth + 1)
                if found is not None:
                    return found
        except Exception:
            return None
        return None

    def find_all(self, node, role, depth=0):
        found = []
        if node is None or depth > 12:
            return found
        try:
            if node.getRoleName() == role:
                found.append(node)
            for child in node:
                found.extend(self.find_all(child, role, depth + 1))
        except Exception:
            pass
        return found

    def menu_titles(self):
        bar = self.find(self.frame, "menu bar")
        return [child.name for child in bar]

    def button_labels(self):
        return [b.name for b in self.find_all(self.frame, "push button")]

    def activate(self, node):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "click":
                action.doAction(i)
                return
        action.doAction(0)

    def menu_entry(self, menu_node, item):
        """An entry of an open menu, a plain or a radio one."""
        return (self.find(menu_node, "menu item", item) or
                self.find(menu_node, "radio menu item", item))

    def choose(self, menu, item):
        """Opens the menu and chooses the item with the mouse, as a user would."""
        m = wait_for(lambda: self.find(self.frame, "menu", menu), 5, "menu " + menu)
        self.click(m)
        entry = wait_for(lambda: self.menu_entry(m, item), 5, "menu item " + item)
        wait_for(lambda: self.extents(entry).width > 0 and
                 entry.getState().contains(self.pyatspi.STATE_SHOWING), 5, item + " shown")
        time.sleep(0.2)
        self.click(entry)
        xdotool("mousemove", "200", "200", check=True)

    def extents(self, node):
        return node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)

    def click(self, node):
        e = self.extents(node)
        xdotool("mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2), "click", "1",
                check=True)

    def press_button(self, label):
        button = wait_for(lambda: self.find(self.frame, "push button", label), 5, label)
        self.activate(button)

    def key(self, name):
        self.focus()
        xdotool("key", "--delay", "60", name, check=True)

    def picture(self):
        """The 440 x 330 picture as shown: right under the menu bar, at the window's left."""
        bar = self.find(self.frame, "menu bar").queryComponent().getExtents(
            self.pyatspi.DESKTOP_COORDS)
        x, y = bar.x, bar.y + bar.height
        return screenshot().crop((x, y, x + PICTURE_W, y + PICTURE_H))

    def send_close_box_to(self, title):
        """The window manager's close box of this run's window of that title."""
        from Xlib import X, display, protocol
        found = self.x_window(title)
        assert found, "no window " + title
        d = display.Display(DISPLAY.name)
        w = d.create_resource_object("window", found[0])
        delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        d.sync()
        d.close()

    def send_close_box(self):
        from Xlib import X, display, protocol
        d = display.Display(DISPLAY.name)
        delete = d.intern_atom("WM_DELETE_WINDOW")
        protocols = d.intern_atom("WM_PROTOCOLS")
        pid_atom = d.intern_atom("_NET_WM_PID")
        for w in d.screen().root.query_tree().children:
            pid = w.get_full_property(pid_atom, 0)
            ours = pid is not None and list(pid.value) == [self.process.pid]
            if ours and w.get_wm_name() == "Zavelle" and delete in (w.get_wm_protocols() or []):
                event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                                     data=(32, [delete, X.CurrentTime, 0, 0, 0]))
                w.send_event(event, event_mask=X.NoEventMask)
                # A round trip before closing: the X server drops the requests it has not
                # read yet when it sees a client hang up, and a busy server often has not.
                d.sync()
                d.close()
                return
        d.close()
        raise AssertionError("no Zavelle window takes WM_DELETE_WINDOW")

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            where = ""
            if shutil.which("gdb"):
                where = subprocess.run(
                    ["gdb", "-batch", "-p", str(self.process.pid), "-ex", "thread apply all bt"],
                    capture_output=True, text=True, timeout=60).stdout[-4000:]
            raise AssertionError("zavelle did not exit\n" + where)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()

    def marked(self, menu):
        """The radio entries of a menu that carry the mark, by name."""
        m = wait_for(lambda: self.find(self.frame, "menu", menu), 5, "menu " + menu)
        return [e.name for e in self.find_all(m, "radio menu item")
                if e.getState().contains(self.pyatspi.STATE_CHECKED)]

    def dialog(self, name, timeout=10):
        return wait_for(lambda: self.find(self.app, "dialog", name), timeout, "dialog " + name)

    def sensitive(self, node):
        return node.getState().contains(self.pyatspi.STATE_SENSITIVE)

    def x_window(self, name):
        """This run's own top-level X window of that name: (id, x, y, width, height)."""
        from Xlib import display
        d = display.Display(DISPLAY.name)
        try:
            pid_atom = d.intern_atom("_NET_WM_PID")
            todo = list(d.screen().root.query_tree().children)
            while todo:
                w = todo.pop()
                pid = w.get_full_property(pid_atom, 0)
                if pid is not None and list(pid.value) == [self.process.pid] and \
                        w.get_wm_name() == name:
                    g = w.get_geometry()
                    origin = w.translate_coords(d.screen().root, 0, 0)
                    return w.id, -origin.x, -origin.y, g.width, g.height
                try:
                    todo.extend(w.query_tree().children)
                except Exception:
                    pass
        finally:
            d.close()
        return None

    def output(self):
        """What this run wrote to standard output and error, line by line."""
        if not self.log.closed:
            self.log.flush()
        with open(self.log.name, errors="replace") as f:
            f.seek(self.log_start)
            return f.read().splitlines()

    def toolkit_complaints(self):
        """GTK's own warnings about misuse (criticals, bad casts) during this run."""
        return [line for line in self.output() if "-CRITICAL **" in line or "-WARNING **" in line]


class DesktopCase(unittest.TestCase):
    def setUp(self):
        self.config = tempfile.mkdtemp(dir=WORKDIR)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.kill()
        for run in self.runs:
            self.assertEqual(run.toolkit_complaints(), [])

    def start(self, extra_env=None, program=None):
        run = Zavelle(self.config, extra_env, program)
        self.runs.append(run)
        return run

    def settings(self):
        path = os.path.join(self.config, SETTINGS_FILE)
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def quit_within(self, run, seconds, during):
        """SIGTERM to `run` `during` something ("while sending"): it ends with 0 within
        `seconds`, and the time it took is printed."""
        asked = time.monotonic()
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait_exit(), 0, "the exit status after SIGTERM " + during)
        took = time.monotonic() - asked
        print("ended %.2f s after SIGTERM %s" % (took, during))
        self.assertLess(took, seconds, "zavelle took %.2f s to end after SIGTERM %s, more "
                        "than the %g s allowed" % (took, during, seconds))

    def wait_labels(self, run, first_menu, first_button):
        wait_for(lambda: run.menu_titles()[0] == first_menu and
                 run.button_labels()[0] == first_button, 5,
                 "labels %s / %s, have %s / %s" % (first_menu, first_button,
                                                   run.menu_titles(), run.button_labels()))


class DesktopTest(DesktopCase):
    def test_first_start_is_swedish_and_english_survives_a_restart(self):
        """Also: the Settings and Language menus mark what is in force, and the music and
        effects switches survive a restart too."""
        run = self.start()
        self.assertEqual(run.menu_titles(),
                         ["Spel", "Info", "Internet", "Inst\u00e4llningar", " ", "Language"])
        self.assertEqual(run.button_labels()[:3],
                         ["Spelinstruktioner", "T\u00e4vlings-\ninformation",
                          "Registrera po\u00e4ng"])
        self.assertEqual(run.button_labels()[7], "")
        self.assertEqual(run.marked("Inst\u00e4llningar"), ["Musik P\u00e5", "Ljudeffekter P\u00e5"])
        self.assertEqual(run.marked("Language"), ["Swedish"])
        run.choose("Inst\u00e4llningar", "Musik Av")
        wait_for(lambda: run.marked("Inst\u00e4llningar") == ["Musik Av", "Ljudeffekter P\u00e5"],
                 5, "the mark on Musik Av")
        run.choose("Language", "English")
        self.wait_labels(run, "Game", "How to play")
        self.assertEqual(run.menu_titles(),
                         ["Game", "Info", "Internet", "Settings", " ", "Language"])
        wait_for(lambda: run.marked("Language") == ["English"], 5, "the mark on English")
        run.choose("Game", "Quit (Alt+F4)")
        self.assertEqual(run.wait_exit(), 0)
        self.assertIn("language=dword:00000001", self.settings())
        self.assertIn("music=dword:00000000", self.settings())
        self.assertIn("time=dword:", self.settings())

        again = self.start()
        self.wait_labels(again, "Game", "How to play")
        self.assertEqual(again.marked("Settings"), ["Music Off", "Sound Fx On"])
        self.assertEqual(again.marked("Language"), ["English"])
        again.choose("Language", "Swedish")
        self.wait_labels(again, "Spel", "Spelinstruktioner")
        wait_for(lambda: again.marked("Language") == ["Swedish"], 5, "the mark on Swedish")

    def test_how_to_play_opens_with_its_text_and_closes_with_ok(self):
        run = self.start()
        run.press_button("Spelinstruktioner")
        dialog = wait_for(lambda: run.find(run.app, "dialog", "Spelinstruktioner"), 10,
                          "the how-to-play dialog")
        text = run.find(dialog, "text")
        body = text.queryText().getText(0, -1)
        self.assertIn("MELLANSLAG", body)
        self.assertGreater(len(body), 500)
        ok = run.find(dialog, "push button", "OK")
        self.assertIsNotNone(ok)
        # Moved off the picture, the dialog leaves no trail: the picture is repainted.
        title = sim_picture("", 30)
        ids = xdotool("search", "--onlyvisible", "--name", "^Spelinstruktioner$").split()
        self.assertTrue(ids, "the dialog's window")
        xdotool("windowmove", "--sync", ids[0], "600", "420", check=True)
        wait_for(lambda: difference(run.picture(), title) < 8, 10,
                 "the picture repainted behind the moved dialog", interval=0.3)
        # ESC closes it.
        xdotool("key", "Escape", check=True)
        wait_for(lambda: run.find(run.app, "dialog", "Spelinstruktioner") is None, 10,
                 "the dialog to close on ESC")
        # SPACE held while it opens (as when pouring) does not close it, nor does its release.
        run.focus()
        xdotool("keydown", "space", check=True)
        try:
            time.sleep(1)  # the title takes it first, as a start (a command of its own)
            run.press_button("Spelinstruktioner")
            dialog = run.dialog("Spelinstruktioner")
            ids = xdotool("search", "--onlyvisible", "--name", "^Spelinstruktioner$").split()
            xdotool("windowfocus", "--sync", ids[0], check=True)  # no window manager here
            time.sleep(1.5)  # the key repeats meanwhile
        finally:
            xdotool("keyup", "space", check=True)
        time.sleep(0.5)
        self.assertIsNotNone(run.find(run.app, "dialog", "Spelinstruktioner"), "closed by SPACE")
        # After TAB into the text, ENTER presses OK.
        text = run.find(dialog, "text")
        xdotool("key", "Tab", check=True)
        wait_for(lambda: text.getState().contains(run.pyatspi.STATE_FOCUSED), 5,
                 "the focus in the text")
        xdotool("key", "Return", check=True)
        wait_for(lambda: run.find(run.app, "dialog", "Spelinstruktioner") is None, 10,
                 "the dialog to close on ENTER")
        self.assertIsNone(run.process.poll())

    def test_space_starts_the_game_and_f1_returns_to_the_title(self):
        title = sim_picture("", 30)
        play = sim_picture("10 SPACE tap\n", 60)
        self.assertGreater(difference(title, play), 10, "reference pictures must differ")
        run = self.start()
        time.sleep(1.5)
        shot = run.picture()
        shot.save(os.path.join(WORKDIR, "title.png"))
        self.assertLess(difference(shot, title), difference(shot, play) / 2, "title shown")
        # The column left of the panel is the window's black background.
        column = numpy.asarray(screenshot())[60:300, 440]
        self.assertLess(int(column.max()), 16)

        run.key("space")
        wait_for(lambda: difference(run.picture(), play) < difference(run.picture(), title) / 2,
                 10, "the play screen after SPACE", interval=0.5)
        run.picture().save(os.path.join(WORKDIR, "play.png"))
        run.key("F1")
        wait_for(lambda: difference(run.picture(), title) < difference(run.picture(), play) / 2,
                 10, "the title screen after F1", interval=0.5)

    def test_close_box_writes_the_play_time(self):
        title = sim_picture("", 30)
        run = self.start()
        wait_for(lambda: difference(run.picture(), title) < 8, 20, "the title screen",
                 interval=0.3)
        run.send_close_box()
        self.assertEqual(run.wait_exit(), 0)
        self.assertIn("time=dword:", self.settings())

    def test_a_damaged_settings_file_is_survived(self):
        path = os.path.join(self.config, SETTINGS_FILE)
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(b"\xff\xfe[Values\x00language=dword:zz\n\x80\x81")
        run = self.start()
        self.assertEqual(run.menu_titles()[0], "Spel")  # no readable language: Swedish
        run.choose("Language", "English")
        self.wait_labels(run, "Game", "How to play")
        run.choose("Game", "Quit (Alt+F4)")
        self.assertEqual(run.wait_exit(), 0)
        self.assertIn("language=dword:00000001", self.settings())
        self.assertIn("time=dword:", self.settings())
        with open(path + ".damaged", "rb") as f:  # the damaged bytes are kept aside
            self.assertTrue(f.read().startswith(b"\xff\xfe[Values"))


class WindowManagerCase(DesktopCase):
    """Full screen, minimizing and dialogs above others need a window manager: openbox."""

    def setUp(self):
        super().setUp()
        if shutil.which("openbox") is None:
            self.skipTest("openbox is not installed")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_for(self.window_manager_running, 10, "the window manager")

    def window_manager_running(self):
        from Xlib import display
        d = display.Display(DISPLAY.name)
        try:
            return d.screen().root.get_full_property(
                d.intern_atom("_NET_SUPPORTING_WM_CHECK"), 0) is not None
        finally:
            d.close()

    def tearDown(self):
        super().tearDown()
        self.wm.terminate()
        self.wm.wait(5)

    def full_screen(self):
        """The window manager shows the window full screen, at the screen's size."""
        from Xlib import display
        d = display.Display(DISPLAY.name)
        try:
            state, fullscreen = d.intern_atom("_NET_WM_STATE"), d.intern_atom(
                "_NET_WM_STATE_FULLSCREEN")
            for w in d.screen().root.query_tree().children:
                for c in [w] + list(w.query_tree().children):
                    if c.get_wm_name() == "Zavelle" and c.get_geometry().width > 10:
                        p = c.get_full_property(state, 0)
                        if p is not None and fullscreen in p.value:
                            return self.window_size() == (DISPLAY.width, DISPLAY.height)
        finally:
            d.close()
        return False

    def window_size(self):
        from Xlib import display
        d = display.Display(DISPLAY.name)
        try:
            for w in d.screen().root.query_tree().children:
                for c in [w] + list(w.query_tree().children):
                    if c.get_wm_name() == "Zavelle":
                        g = c.get_geometry()
                        if g.width > 10:
                            return g.width, g.height
        finally:
            d.close()
        return None

    def maximize_request(self, window_id):
        """What the title bar's maximize button asks of the window manager."""
        from Xlib import X, display, protocol
        d = display.Display(DISPLAY.name)
        window = d.create_resource_object("window", int(window_id))
        state = d.intern_atom("_NET_WM_STATE")
        horz = d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")
        vert = d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT")
        event = protocol.event.ClientMessage(window=window, client_type=state,
                                             data=(32, [1, horz, vert, 1, 0]))
        d.screen().root.send_event(event, event_mask=X.SubstructureRedirectMask |
                                   X.SubstructureNotifyMask)
        d.sync()
        d.close()

    def first_button(self, run, name="Spelinstruktioner"):
        """The top button's x and width, x counted from the window's client area (the menu
        bar's x)."""
        button = run.find(run.frame, "push button", name)
        bar = run.find(run.frame, "menu bar")
        coords = run.pyatspi.DESKTOP_COORDS
        extents = button.queryComponent().getExtents(coords)
        return extents.x - bar.queryComponent().getExtents(coords).x, extents.width

    def first_button_x(self, run):
        return self.first_button(run)[0]

    def enter_full_screen(self, run):
        """F11; then the whole client area at the largest whole factor, centred: the
        factor, and the picture's top left corner on the screen."""
        run.key("F11")
        wait_for(self.full_screen, 10, "full screen")
        bar = run.find(run.frame, "menu bar").queryComponent().getExtents(
            run.pyatspi.DESKTOP_COORDS)
        below = DISPLAY.height - bar.y - bar.height
        scale = min(DISPLAY.width // (PICTURE_W + 132), below // PICTURE_H)
        x0 = (DISPLAY.width - scale * (PICTURE_W + 132)) // 2
        y0 = bar.y + bar.height + (below - scale * PICTURE_H) // 2
        wait_for(lambda: self.first_button(run) == (x0 + scale * 441, scale * 130), 10,
                 "the panel at the picture's scale, at its right edge (%s, want %s)" %
                 (self.first_button(run), (x0 + scale * 441, scale * 130)))
        return scale, x0, y0



class FullScreenTest(WindowManagerCase):
    def test_f11_scales_the_picture_by_whole_factors_and_focus_loss_leaves(self):
        """Also: minimize and restore keep full screen; F11 again returns the window."""
        title = sim_picture("", 30)
        run = self.start()
        time.sleep(1)
        self.assertEqual(self.first_button_x(run), 441)
        # 1366 x 768 takes the whole client area twice: the picture and the button column.
        scale, x0, y0 = self.enter_full_screen(run)
        self.assertEqual(scale, 2)
        bar = run.find(run.frame, "menu bar").queryComponent().getExtents(
            run.pyatspi.DESKTOP_COORDS)
        shot = screenshot()
        big = shot.crop((x0, y0, x0 + scale * PICTURE_W, y0 + scale * PICTURE_H))
        big.save(os.path.join(WORKDIR, "fullscreen.png"))
        small = big.resize((PICTURE_W, PICTURE_H), Image.NEAREST)
        self.assertLess(difference(small, title), 8, "the title, doubled")
        self.assertLess(int(numpy.asarray(shot)[400, 2].max()), 16, "black beside the picture")

        # Minimized from full screen, it comes back in full screen.
        window_id = xdotool("search", "--onlyvisible", "--name", "^Zavelle$").split()[0]
        xdotool("windowminimize", "--sync", window_id, check=True)
        time.sleep(1)
        xdotool("windowactivate", window_id, check=True)
        wait_for(self.full_screen, 10, "full screen after restore")

        run.key("F11")
        wait_for(lambda: self.window_size() == (572, 330 + bar.height), 10, "the window again")
        wait_for(lambda: self.first_button_x(run) == 441, 10, "the panel back")
        # The Game menu's entry is the same switch; ESC leaves.
        run.choose("Spel", "Helsk\u00e4rm (F11)")
        wait_for(self.full_screen, 10, "full screen from the menu")
        run.key("Escape")
        wait_for(lambda: self.window_size() == (572, 330 + bar.height), 10, "the window after ESC")

        # A size forced on the window snaps back; the maximize button means full screen.
        xdotool("windowsize", window_id, "800", "600", check=True)
        time.sleep(1)
        wait_for(lambda: self.window_size() == (572, 330 + bar.height), 10, "the size back")
        self.maximize_request(window_id)
        wait_for(self.full_screen, 10, "full screen by maximize")

        # Another window in front leaves full screen for good.
        from Xlib import X, display, protocol
        d = display.Display(DISPLAY.name)
        other = d.screen().root.create_window(100, 100, 200, 200, 0, d.screen().root_depth,
                                              X.InputOutput, X.CopyFromParent)
        other.set_wm_name("other program")
        other.map()
        d.sync()
        wait_for(lambda: other.get_attributes().map_state == X.IsViewable, 10,
                 "the other window on screen")
        active = d.intern_atom("_NET_ACTIVE_WINDOW")

        def bring_other_to_front():
            # As a task bar would ask the window manager (source 2), then the focus itself.
            event = protocol.event.ClientMessage(window=other, client_type=active,
                                                 data=(32, [2, X.CurrentTime, 0, 0, 0]))
            d.screen().root.send_event(event, event_mask=X.SubstructureRedirectMask |
                                       X.SubstructureNotifyMask)
            other.set_input_focus(X.RevertToParent, X.CurrentTime)
            d.sync()
            return self.window_size() == (572, 330 + bar.height)

        try:
            wait_for(bring_other_to_front, 10, "the window after focus went elsewhere",
                     interval=0.5)
        except AssertionError as e:
            raise AssertionError("%s (size %s, active %s, focus %s, other %s)" % (
                e, self.window_size(), run.frame.getState().contains(run.pyatspi.STATE_ACTIVE),
                d.get_input_focus().focus, other.id))
        other.destroy()
        d.close()

class FullScreenDialogs:
    """What full-screen cases with dialogs share."""

    def stays_full_screen(self, seconds=1.5):
        """Full screen now and for a while: a dialog that throws it out does so at once."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.assertTrue(self.full_screen(), "the window left full screen")
            time.sleep(0.2)

    def shown_above(self, run, node):
        """The dialog's window stands above the main window in the stacking order."""
        from Xlib import display
        d = display.Display(DISPLAY.name)
        try:
            names = []  # the top-level (frame) windows bottom to top, by the client they hold
            for frame in d.screen().root.query_tree().children:
                todo, held = [frame], None
                while todo and held is None:
                    w = todo.pop()
                    if w.get_wm_name() in ("Zavelle", node.name):
                        held = w.get_wm_name()
                    try:
                        todo.extend(w.query_tree().children)
                    except Exception:
                        pass
                if held:
                    names.append(held)
        finally:
            d.close()
        return "Zavelle" in names and node.name in names and \
            names.index(node.name) > names.index("Zavelle")


class FullScreenDialogTest(WindowManagerCase, FullScreenDialogs):
    def test_dialogs_and_boxes_keep_full_screen_and_speak_the_games_language(self):
        """Over the full-screen window a dialog and a message box stand above it and leave it
        full screen, with every panel button at the picture's scale; the box's buttons read
        in the game's language, the first of them the default."""
        bin = tempfile.mkdtemp(dir=WORKDIR)
        urls = os.path.join(bin, "urls")
        stand_in(bin, "xdg-open", 'echo "$1" >> %s' % urls)
        run = self.start({"PATH": bin + ":" + os.environ["PATH"], "XDG_DATA_DIRS": bin,
                          "XDG_DATA_HOME": bin})
        scale, x0, y0 = self.enter_full_screen(run)
        self.assertEqual(scale, 2)
        for name, height in (("Spelinstruktioner", 38), ("T\u00e4vlings-\ninformation", 49),
                             ("Skicka spelet\ntill en v\u00e4n", 49)):
            e = run.extents(run.find(run.frame, "push button", name))
            self.assertEqual((e.width, e.height), (2 * 130, 2 * height), name)

        dialog, _ = send_game(run, "you@example.se")
        self.assertTrue(self.shown_above(run, dialog))
        box = wait_for(lambda: run.find(run.app, "alert",
                                        "Sidan \u00e4r \u00f6ppnad i webbl\u00e4saren"), 15,
                       "the question after sending")
        self.assertEqual([b.name for b in run.find_all(box, "push button")], ["Ja", "Nej"])
        yes = run.find(box, "push button", "Ja")
        wait_for(lambda: yes.getState().contains(run.pyatspi.STATE_FOCUSED), 5, "Ja the default")
        self.assertTrue(self.shown_above(run, box))
        self.stays_full_screen()
        run.click(run.find(box, "push button", "Nej"))
        wait_for(lambda: run.find(run.app, "dialog", "Skicka spelet till en v\u00e4n") is None,
                 10, "the send dialog to close")
        self.stays_full_screen()
        with open(urls) as f:
            self.assertEqual(len(f.read().splitlines()), 1)


class SlowScoreServer:
    """A score server on 127.0.0.1 that answers every POST after `delay` seconds with an
    HTTP error page. Once stopped, nothing listens on its port: connections are refused."""

    def __init__(self, delay, status):
        self.requests = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                owner.requests.append(self.path)
                time.sleep(delay)
                body = b"<html>server error</html>"
                self.send_response(status)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        if self.httpd is not None:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None


def cursor_now():
    """The pointer's current image (XFixes), to tell a busy pointer from the arrow."""
    from Xlib import display
    d = display.Display(DISPLAY.name)
    try:
        d.xfixes_query_version()
        c = d.xfixes_get_cursor_image(d.screen().root)
        return c.width, c.height, c.xhot, c.yhot, tuple(c.cursor_image)
    finally:
        d.close()


class RegistrationTest(WindowManagerCase, FullScreenDialogs):
    def play_to_a_new_best(self, run, x0, y0, scale):
        """Start, pour at the first table, wait for the game to end; the question opens."""
        title, play = sim_picture("", 30), sim_picture("10 SPACE tap\n", 60)

        def shown():
            big = screenshot().crop((x0, y0, x0 + scale * PICTURE_W, y0 + scale * PICTURE_H))
            return big.resize((PICTURE_W, PICTURE_H), Image.NEAREST)

        for attempt in range(3):
            wait_for(lambda: difference(shown(), title) < 8, 10, "the title", interval=0.2)
            run.key("space")
            wait_for(lambda: difference(shown(), play) < difference(shown(), title) / 2, 10,
                     "the play screen", interval=0.2)
            xdotool("keydown", "space", check=True)
            time.sleep(12)  # pouring at the first table earns the money
            xdotool("keyup", "space", check=True)
            try:
                return wait_for(lambda: run.find(run.app, "dialog", "Registrera po\u00e4ng"), 60,
                                "the register-score question")
            except AssertionError:
                run.key("F1")  # a game without money: start over
        self.fail("no new best score after three games")

    def repaint_behind(self, region):
        """Covers `region` of the screen with a window of our own and takes it away again;
        true when the picture there is back as it was within a few seconds."""
        from Xlib import X, display
        before = screenshot().crop(region)
        d = display.Display(DISPLAY.name)
        screen = d.screen()
        x, y, right, bottom = region
        cover = screen.root.create_window(x, y, right - x, bottom - y, 0, screen.root_depth,
                                          X.InputOutput, X.CopyFromParent,
                                          background_pixel=screen.white_pixel,
                                          override_redirect=True)
        cover.map()
        d.sync()
        wait_for(lambda: float(numpy.asarray(screenshot().crop(region)).mean()) > 250, 5,
                 "the covering window on screen")
        cover.destroy()
        d.sync()
        d.close()
        try:
            wait_for(lambda: difference(screenshot().crop(region), before) < 3, 3,
                     "the picture repainted", interval=0.1)
            return True
        except AssertionError:
            return False

    def test_registration_in_full_screen_keeps_painting_and_says_why(self):
        """At the end of a game in full screen the question and the registration open above
        the full-screen window and leave it so. While the form is measured and sent (a
        server that takes 5 s) OK reads "Skickar..." and is greyed, the pointer is busy and
        the picture behind is repainted; the server's error page then gives "Try again" and
        a line saying why, and so does a server that refuses the connection. Against a server
        that never answers, Cancel stays usable: it, ESC and the close box end the send at
        once; SIGTERM during the send ends the program within a second."""
        server = SlowScoreServer(delay=5, status=500)
        silent = socket.socket()
        silent.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        path = os.path.join(self.config, SETTINGS_FILE)
        os.makedirs(os.path.dirname(path))
        with open(path, "w") as f:
            f.write("[Values]\nscoreServer=string:127.0.0.1:%d\nhttpTimeout=string:10\n" %
                    server.port)
        try:
            run = self.start({k: "" for k in os.environ if "proxy" in k.lower()})
            scale, x0, y0 = self.enter_full_screen(run)
            question = self.play_to_a_new_best(run, x0, y0, scale)
            self.assertTrue(self.shown_above(run, question))
            self.stays_full_screen()
            xdotool("key", "Return", check=True)  # Yes, the default
            dialog = wait_for(lambda: next((d for d in run.find_all(run.app, "dialog")
                                            if d.name.startswith("Registrera din po\u00e4ng (")),
                                           None), 10, "the registration dialog")
            self.assertTrue(self.shown_above(run, dialog))
            self.stays_full_screen()
            user, password = run.find(dialog, "text"), run.find(dialog, "password text")
            wait_for(lambda: user.getState().contains(run.pyatspi.STATE_FOCUSED), 5,
                     "the focus in the user name")
            xdotool("type", "--delay", "20", "anna@example.se", check=True)
            xdotool("key", "Tab", check=True)
            xdotool("type", "--delay", "20", "hemligt", check=True)
            wait_for(lambda: password.queryText().characterCount == 7, 5, "the typing")
            e = run.extents(dialog)
            xdotool("mousemove", str(e.x + e.width // 2), str(e.y + e.height // 3),
                    check=True)
            arrow = cursor_now()
            xdotool("key", "Return", check=True)  # OK, the default

            sending = wait_for(lambda: run.find(dialog, "push button", "Skickar..."), 5,
                               "OK relabelled while sending")
            self.assertFalse(run.sensitive(sending))
            self.assertTrue(run.sensitive(run.find(dialog, "push button", "Avbryt")))
            wait_for(lambda: cursor_now() != arrow, 3, "a busy pointer")
            self.assertTrue(self.repaint_behind((x0 + 10, y0 + 10, x0 + 300, y0 + 200)),
                            "the picture behind repainted while sending")
            self.assertIsNotNone(run.find(dialog, "push button", "Skickar..."), "still sending")
            self.stays_full_screen(0.5)

            again = wait_for(lambda: run.find(dialog, "push button", "F\u00f6rs\u00f6k igen"),
                             30, "Try again after the error page")
            self.assertTrue(run.sensitive(again))
            reasons = [l.name for l in run.find_all(dialog, "label")]
            self.assertIn("Po\u00e4ngservern svarade med ett fel.", reasons)
            self.assertEqual(cursor_now(), arrow, "the arrow back")
            # The seed ticket asked for at start-up hung as long, in the background: the game
            # was played meanwhile, and it got none.
            self.assertEqual(server.requests, ["/ticket", "/r0005.asp"])

            server.stop()  # from now on the connection is refused
            run.click(again)
            wait_for(lambda: run.find(dialog, "label", "Kunde inte n\u00e5 po\u00e4ngservern."), 20,
                     "the reason for a refused connection")
            self.assertIsNotNone(run.find(dialog, "push button", "F\u00f6rs\u00f6k igen"))

            # A server that takes the connection and never answers: Cancel, ESC and the close
            # box end the send at once, and the dialog stands as after a failure.
            silent.bind(("127.0.0.1", server.port))
            silent.listen(8)

            def send_and(stop):
                run.click(run.find(dialog, "push button", "F\u00f6rs\u00f6k igen"))
                wait_for(lambda: run.find(dialog, "push button", "Skickar..."), 5, "sending")
                time.sleep(0.5)
                stop()
                again = wait_for(lambda: run.find(dialog, "push button",
                                                  "F\u00f6rs\u00f6k igen"), 1.5,
                                 "Try again at once after the cancel")
                self.assertIsNotNone(run.find(dialog, "label", "S\u00e4ndningen avbr\u00f6ts."))
                self.assertTrue(run.sensitive(again))
            send_and(lambda: run.click(run.find(dialog, "push button", "Avbryt")))
            send_and(lambda: xdotool("key", "Escape", check=True))
            send_and(lambda: run.send_close_box_to(dialog.name))
            title = dialog.name
            self.assertIsNotNone(run.find(run.app, "dialog", title))
            # Quitting while it sends: the program ends within a second, the time written.
            os.remove(path)
            run.click(run.find(dialog, "push button", "F\u00f6rs\u00f6k igen"))
            wait_for(lambda: run.find(dialog, "push button", "Skickar..."), 5, "sending")
            time.sleep(0.5)
            self.quit_within(run, 2.0, "while sending")
            self.assertIn("time=dword:", self.settings())
        finally:
            server.stop()
            silent.close()


Box = collections.namedtuple("Box", "x y width height")


def stand_in(directory, name, body):
    """A program `name` in `directory` (put first on PATH) running the shell `body`."""
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path


def send_game(run, friend):
    """Opens the send dialog (Swedish), types both addresses and presses Send."""
    run.press_button("Skicka spelet\ntill en v\u00e4n")
    dialog = run.dialog("Skicka spelet till en v\u00e4n")
    sender, recipient = run.find_all(dialog, "text")
    wait_for(lambda: sender.getState().contains(run.pyatspi.STATE_FOCUSED), 5,
             "the focus in the sender's field")
    xdotool("type", "--delay", "20", "me@example.se", check=True)
    xdotool("key", "Tab", check=True)
    xdotool("type", "--delay", "20", friend, check=True)
    wait_for(lambda: recipient.queryText().getText(0, -1) == friend, 5, "the typing")
    # With the mouse: a dialog's own loop runs inside the click, and an action asked
    # through the accessibility bus would hold that bus until it returns.
    run.click(run.find(dialog, "push button", "Skicka"))
    return dialog, recipient


def warning_given(picture):
    """The first of the three warning lights at the bottom left is lit (red)."""
    light = numpy.asarray(picture.crop((14, 302, 36, 324)), dtype=numpy.int16)
    return float((light[:, :, 0] - light[:, :, 1]).mean()) > 80


class SignalTest(DesktopCase):
    def test_termination_signals_end_the_program_as_quit_does(self):
        """SIGTERM, SIGINT and SIGHUP end the program with 0 and the play time written:
        without a sound device, with SDL's audio running (its dummy driver), and with a
        dialog open; so does the main window's close box with a dialog open. Without a sound device the program says so in one line."""
        path = os.path.join(self.config, SETTINGS_FILE)
        cases = [(signal.SIGTERM, {}, False), (signal.SIGINT, {"SDL_AUDIODRIVER": "dummy"}, True),
                 (signal.SIGHUP, {"SDL_AUDIODRIVER": "dummy"}, False),
                 (None, {"SDL_AUDIODRIVER": "dummy"}, True)]  # the main window's close box
        for sig, env, in_dialog in cases:
            with self.subTest(signal=sig.name if sig else "close box"):
                if os.path.exists(path):
                    os.remove(path)
                run = self.start(env)
                if in_dialog:
                    run.press_button("Spelinstruktioner")
                    run.dialog("Spelinstruktioner")
                if sig:
                    run.process.send_signal(sig)
                else:
                    run.send_close_box()
                self.assertEqual(run.wait_exit(), 0)
                self.assertIn("time=dword:", self.settings())
                said = run.output()
                if not env:
                    self.assertEqual(
                        [l for l in said if "sound" in l or "ALSA" in l],
                        ["zavelle: no sound device found; the game runs silent"], said)


    def test_quit_does_not_wait_for_the_seed_ticket(self):
        """Against a score server that accepts and never answers, the seed ticket asked for
        at start-up is still waiting when SIGTERM comes: the program ends within a second."""
        silent = socket.socket()
        silent.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        silent.bind(("127.0.0.1", 0))
        silent.listen(4)
        path = os.path.join(self.config, SETTINGS_FILE)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("[Values]\nscoreServer=string:127.0.0.1:%d\nhttpTimeout=string:10\n" %
                    silent.getsockname()[1])
        try:
            run = self.start({k: "" for k in os.environ if "proxy" in k.lower()})
            silent.settimeout(10)
            connection, _ = silent.accept()  # the ticket's request, never answered
            self.quit_within(run, 1.0, "while the ticket was asked for")
            connection.close()
        finally:
            silent.close()


class LayoutTest(WindowManagerCase):
    def text_extents(self, run, node, count=None):
        """The extents of a text node's characters (the first `count` of them)."""
        text = node.queryText()
        n = text.characterCount if count is None else min(count, text.characterCount)
        return [Box(*text.getCharacterExtents(i, run.pyatspi.DESKTOP_COORDS)) for i in range(n)]

    def assert_text_inside(self, run, label, box):
        """Every character of the label lies inside `box` (x, y, w, h): nothing is cut (every
        third character looked at, and the last)."""
        extents = self.text_extents(run, label)
        for e in extents[::3] + extents[-1:]:
            if e.width == 0:
                continue
            self.assertGreaterEqual(e.x, box[0], label.name)
            self.assertLessEqual(e.x + e.width, box[0] + box[2], label.name)
            self.assertGreaterEqual(e.y, box[1], label.name)
            self.assertLessEqual(e.y + e.height, box[1] + box[3], label.name)

    def captions_inside(self, run, margin):
        """Every panel caption keeps `margin` pixels clear of its button's edges: no dark
        caption pixel in that band (a caption cut by its button reaches the edge)."""
        buttons = [b for b in run.find_all(run.frame, "push button") if b.name.strip()]
        self.assertEqual(len(buttons), 7)
        shot = screenshot()
        for button in buttons:
            x, y, w, h = self.extent_box(run, button)
            dark = numpy.asarray(shot.crop((x, y, x + w, y + h))).min(axis=2) < 100
            self.assertTrue(dark.any(), "no caption on %r" % button.name)
            inner = dark[1:-1, 1:-1].copy()
            inner[margin:-margin, margin:-margin] = False
            self.assertFalse(inner.any(), "%r reaches its button's edge" % button.name)

    def extent_box(self, run, node):
        e = run.extents(node)
        return e.x, e.y, e.width, e.height

    def open_dialog(self, run, button, title):
        run.press_button(button)
        return run.dialog(title)

    def close_dialog(self, run, dialog, button, title):
        run.activate(run.find(dialog, "push button", button))
        wait_for(lambda: run.find(run.app, "dialog", title) is None, 10, "the dialog to close")

    def test_dialogs_keep_their_templates_proportions_and_cut_no_text(self):
        """The information and send dialogs are sized from their templates' dialog units in
        both languages; every text of them lies inside its control; the information text
        keeps clear of its edges and scroll bar; the send dialog starts in its first empty
        field; a panel caption too long for its button is laid out to fit."""
        run = self.start()
        languages = [("Swedish", "Spelinstruktioner", "Skicka spelet\ntill en v\u00e4n",
                      "Skicka spelet till en v\u00e4n", "Avbryt"),
                     ("English", "How to play", "Send the game\nto a friend",
                      "Send the game to a friend", "Cancel")]
        sizes = {}
        for language, info, send_button, send_title, cancel in languages:
            if language == "English":
                run.choose("Language", "English")
                self.wait_labels(run, "Game", "How to play")
            dialog = self.open_dialog(run, info, info)
            frame = self.extent_box(run, dialog)
            text = run.find(dialog, "text")
            bars = [b for b in run.find_all(dialog, "scroll bar") if run.extents(b).width > 1]
            self.assertEqual(len(bars), 1)
            left = run.extents(text).x
            first = [e for e in self.text_extents(run, text, 120) if e.width > 0]
            line = [e for e in first if e.y == first[0].y]
            self.assertGreaterEqual(line[0].x - left, 6, "room left of the text")
            self.assertGreaterEqual(run.extents(bars[0]).x - max(e.x + e.width for e in line), 6,
                                    "room between the text and its scroll bar")
            self.close_dialog(run, dialog, "OK", info)

            dialog = self.open_dialog(run, send_button, send_title)
            box = self.extent_box(run, dialog)
            fields = run.find_all(dialog, "text")
            self.assertEqual(len(fields), 2)
            wait_for(lambda: fields[0].getState().contains(run.pyatspi.STATE_FOCUSED), 5,
                     "the focus in the sender's field")
            for label in run.find_all(dialog, "label"):
                self.assert_text_inside(run, label, self.extent_box(run, label))
            for button in run.find_all(dialog, "push button"):
                self.assertGreaterEqual(run.extents(button).height, 20)
            sizes[language] = (frame, box)
            self.close_dialog(run, dialog, cancel, send_title)

        want = (186 / 167) / (277 / 127)  # the two templates' shapes, whatever the font
        for language, (info, send) in sizes.items():
            got = (send[2] / send[3]) / (info[2] / info[3])
            self.assertAlmostEqual(got / want, 1, delta=0.04, msg="%s %s %s" % (language, info,
                                                                                 send))
        self.assertAlmostEqual(sizes["English"][1][3] / sizes["Swedish"][1][3], 1, delta=0.1)

        # English: "Corvane competition", too wide for its button at the panel's font, is
        # laid out to fit and keeps clear of the button's edges, as every caption does.
        self.captions_inside(run, 3)


class PanelTextTest(LayoutTest):
    def test_panel_captions_fit_at_every_text_size(self):
        """At 1x, 1.5x and 2x text every caption keeps all its lines inside its button, clear
        of its edges (English at 1x: LayoutTest)."""
        for scale in ("1", "1.5", "2"):
            with self.subTest(text_scale=scale):
                self.config = tempfile.mkdtemp(dir=WORKDIR)  # a first start: Swedish
                run = self.start({"GDK_DPI_SCALE": scale})
                self.wait_labels(run, "Spel", "Spelinstruktioner")
                time.sleep(0.5)
                screenshot().save(os.path.join(WORKDIR, "panel-text-%s.png" % scale))
                self.captions_inside(run, 3)
                run.key("alt+F4")
                run.wait_exit()


class BrowserTest(WindowManagerCase):
    def setUp(self):
        super().setUp()
        self.bin = tempfile.mkdtemp(dir=WORKDIR)
        self.urls = os.path.join(self.bin, "urls")
        self.pids = os.path.join(self.bin, "pids")

    def tearDown(self):
        # The stand-in browser that hangs: ended by its own process id.
        if os.path.exists(self.pids):
            with open(self.pids) as f:
                pids = f.read().split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except ProcessLookupError:
                    pass
        super().tearDown()

    def opened(self):
        if not os.path.exists(self.urls):
            return []
        with open(self.urls) as f:
            return f.read().splitlines()

    def send_game(self, run, friend):
        return send_game(run, friend)

    def test_a_hanging_browser_freezes_nothing_and_a_missing_one_sends_nothing(self):
        """A URL handler that never returns: the game plays on after a link, and sending the
        game counts as done. No handler at all: the player is told, no success question
        follows, and the send dialog keeps what was typed."""
        stand_in(self.bin, "xdg-open", 'echo "$1" >> %s\necho $$ >> %s\nexec sleep 600' %
                 (self.urls, self.pids))
        title, play = sim_picture("", 30), sim_picture("10 SPACE tap\n", 60)
        run = self.start({"PATH": self.bin + ":" + os.environ["PATH"],
                          "XDG_DATA_DIRS": self.bin, "XDG_DATA_HOME": self.bin})
        wait_for(lambda: difference(run.picture(), title) < 8, 20, "the title", interval=0.3)
        run.press_button("T\u00e4vla med Corvane")
        wait_for(lambda: self.opened(), 10, "the link handed to the handler")
        self.assertEqual(self.opened(),
                         ["http://redirect.ovuno.com/redirect.asp?gameid=27&button=zavelle"])
        run.key("space")  # the handler still runs: the game must answer anyway
        wait_for(lambda: difference(run.picture(), play) < difference(run.picture(), title) / 2,
                 5, "the play screen while the handler hangs", interval=0.2)

        dialog, _ = self.send_game(run, "you@example.se")
        # With the handler still hanging, the box says only what is true: the page is open.
        box = wait_for(lambda: run.find(run.app, "alert",
                                        "Sidan \u00e4r \u00f6ppnad i webbl\u00e4saren"), 15,
                       "the question after sending")
        said = ("Sidan f\u00f6r att skicka spelet har \u00f6ppnats i din webbl\u00e4sare; spelet "
                "skickas n\u00e4r du trycker p\u00e5 Skicka d\u00e4r. Vill du skicka spelet till "
                "fler v\u00e4nner nu?")
        self.assertIsNotNone(run.find(box, "label", said))
        self.assertEqual(len(self.opened()), 2)
        self.assertIn("&from=me%40example.se&to=you%40example.se", self.opened()[1])
        run.click(run.find(box, "push button", "Nej"))
        wait_for(lambda: run.find(run.app, "dialog", "Skicka spelet till en v\u00e4n") is None,
                 10, "the send dialog to close")

        os.remove(os.path.join(self.bin, "xdg-open"))  # now there is no handler at all
        dialog, recipient = self.send_game(run, "other@example.se")
        # The failure in the game's language.
        box = wait_for(lambda: run.find(run.app, "alert", "fel"), 15, "the failure message")
        message = run.find(box, "label",
                           "Det gick inte att \u00f6ppna ett webbl\u00e4sarf\u00f6nster")
        self.assertGreaterEqual(run.extents(message).y - run.extents(box).y, 12,
                                "the text clear of the title bar")
        run.click(run.find(box, "push button", "OK"))
        wait_for(lambda: run.find(run.app, "alert", "fel") is None, 10, "the message to close")
        wait_for(lambda: run.sensitive(run.find(dialog, "push button", "Skicka")), 5,
                 "the dialog ready again")
        self.assertIsNone(run.find(run.app, "alert",
                                   "Sidan \u00e4r \u00f6ppnad i webbl\u00e4saren"))
        self.assertIsNotNone(run.find(run.app, "dialog", "Skicka spelet till en v\u00e4n"))
        self.assertEqual(recipient.queryText().getText(0, -1), "other@example.se")
        self.assertEqual(len(self.opened()), 2)
        run.activate(run.find(dialog, "push button", "Avbryt"))


class ScaleTest(WindowManagerCase):
    def find_picture(self, shot, x, y_from, y_to, reference, scale=2):
        """The best place (y) and difference of the picture at `scale` at x in a screenshot."""
        best = (1e9, None)
        for y in range(y_from, y_to):
            area = numpy.asarray(shot.crop((x, y, x + scale * PICTURE_W, y + scale * PICTURE_H)))
            d = difference(Image.fromarray(area[::scale, ::scale]), reference)
            best = min(best, (d, y))
        return best[1], best[0]

    def test_full_screen_takes_the_largest_whole_factor_of_device_pixels(self):
        """On a 1920 x 1080 screen full screen shows the client area (picture and panel,
        572 x 330) three times over in device pixels, whatever the toolkit's scale or text
        size: each picture pixel a sharp 3 x 3 block, centred, the panel beside it at the
        same scale; leaving puts the window back where it was, at its own size."""
        title = sim_picture("", 30)
        k = 3  # 1920 // 572, and (1080 - a menu bar of up to 90 pixels) // 330
        x0 = (DISPLAY.width - k * 572) // 2
        for env in ({}, {"GDK_SCALE": "2"}, {"GDK_DPI_SCALE": "1.5"}):
            with self.subTest(env=env):
                run = self.start(env)
                try:
                    self.full_screen_and_back(run, title, k, x0, int(env.get("GDK_SCALE", 1)))
                finally:
                    run.kill()  # a failed case leaves no first copy for the next one

    def full_screen_and_back(self, run, title, k, x0, factor):
        wait_for(lambda: run.x_window("Zavelle"), 10, "the window")
        time.sleep(1)
        windowed = run.x_window("Zavelle")
        _, wx, wy, ww, wh = windowed
        panel_box = (wx + 441 * factor, wy + wh - PICTURE_H * factor, wx + ww, wy + wh)
        panel = screenshot().crop(panel_box)
        run.key("F11")
        wait_for(self.full_screen, 10, "full screen")

        def centred():
            shot = screenshot()
            y, d = self.find_picture(shot, x0, 0, DISPLAY.height - k * PICTURE_H + 1, title, k)
            return (y, d, shot) if d < 8 else None

        try:
            y, d, shot = wait_for(centred, 15, "the picture %d times over" % k, interval=0.5)
        except AssertionError:
            screenshot().save(os.path.join(WORKDIR, "full-screen-%d.png" %
                                           run.process.pid))
            raise
        shot.save(os.path.join(WORKDIR, "full-screen-%d.png" % run.process.pid))
        area = numpy.asarray(shot.crop((x0, y, x0 + k * PICTURE_W, y + k * PICTURE_H)),
                             dtype=numpy.int16)
        blocks = [area[i::k, j::k] for i in range(k) for j in range(k)]
        self.assertLess(max(float(numpy.abs(b - blocks[0]).mean()) for b in blocks), 1,
                        "each picture pixel a sharp %d x %d block" % (k, k))
        screen = numpy.asarray(shot, dtype=numpy.int16)
        self.assertLess(int(screen[y:y + k * PICTURE_H, 4:x0 - 4].max()), 16,
                        "black left of the picture")
        self.assertLess(int(screen[y:y + k * PICTURE_H, x0 + k * 572 + 4:-4].max()), 16,
                        "black right of the panel")
        # The first button (130 x 38) at the panel's left edge, at the same scale.
        face = screen[y + 2 * k:y + 36 * k, x0 + k * 441 + 4 * k:x0 + k * 571 - 4 * k]
        self.assertGreater(float(face.mean()), 150, "the first button %d times over" % k)
        self.assertLess(int(screen[y + 2 * k:y + 36 * k, x0 + k * 441 - 3].max()), 16,
                        "black between picture and button")

        run.key("F11")
        wait_for(lambda: run.x_window("Zavelle") == windowed, 10,
                 "the window back as it was (%s, was %s)" %
                 (run.x_window("Zavelle"), windowed))
        # The captions back at their own size too.
        wait_for(lambda: difference(screenshot().crop(panel_box), panel) < 2, 10,
                 "the panel as it was")
        run.key("alt+F4")
        self.assertEqual(run.wait_exit(), 0)

    def test_device_scale_two_shows_one_sharp_picture_windowed_and_full(self):
        """At GDK_SCALE=2 the picture fills its area at twice the size, each pixel a 2 x 2
        block, below the menu bar, with the panel at the same scale; in full screen one such
        picture stands centred on black, with no second copy."""
        title = sim_picture("", 30)
        run = self.start({"GDK_SCALE": "2"})
        wait_for(lambda: run.x_window("Zavelle"), 10, "the window")
        _, wx, wy, ww, wh = run.x_window("Zavelle")
        self.assertEqual(ww, 2 * 572)

        def placed():
            shot = screenshot()
            y, d = self.find_picture(shot, wx, wy + 20, wy + 120, title)
            return (y, d, shot) if d < 8 else None

        y, d, shot = wait_for(placed, 15, "the doubled title picture", interval=0.5)
        area = numpy.asarray(shot.crop((wx, y, wx + 2 * PICTURE_W, y + 2 * PICTURE_H)),
                             dtype=numpy.int16)
        blocks = [area[0::2, 0::2], area[1::2, 0::2], area[0::2, 1::2], area[1::2, 1::2]]
        self.assertLess(max(float(numpy.abs(b - blocks[0]).mean()) for b in blocks), 1,
                        "each picture pixel a sharp 2 x 2 block")
        bar = numpy.asarray(shot.crop((wx + 2, wy + 2, wx + 400, y - 2)), dtype=numpy.int16)
        self.assertGreater(float(bar.mean()), 180, "the menu bar left as it is")
        column = numpy.asarray(shot.crop((wx + 2 * 441 + 20, y + 10, wx + 2 * 571 - 20,
                                          y + 60)), dtype=numpy.int16)
        self.assertGreater(float(column.mean()), 150, "the first button at twice its size")

        run.key("F11")
        wait_for(self.full_screen, 10, "full screen")
        x0 = (DISPLAY.width - 2 * 572) // 2

        def centred():
            shot = screenshot()
            y, d = self.find_picture(shot, x0, 40, DISPLAY.height - 2 * PICTURE_H + 1, title)
            return (y, d, shot) if d < 8 else None

        y, d, shot = wait_for(centred, 15, "the picture centred in full screen", interval=0.5)
        screen = numpy.asarray(shot, dtype=numpy.int16)
        self.assertLess(int(screen[y:y + 2 * PICTURE_H, 4:x0 - 4].max()), 16, "black left of it")
        self.assertLess(int(screen[y + 2 * PICTURE_H + 4:, 4:DISPLAY.width - 4].max(initial=0)),
                        16, "black below it")


class MinimizeTest(WindowManagerCase):
    def test_a_minimized_game_stands_still_and_goes_on_after(self):
        """Minimized for longer than any guest waits, the game gives no warning; back on
        screen it goes on, and a guest left waiting walks out in time."""
        title, play = sim_picture("", 30), sim_picture("10 SPACE tap\n", 60)
        run = self.start()
        wait_for(lambda: difference(run.picture(), title) < 8, 20, "the title", interval=0.3)
        run.key("space")
        wait_for(lambda: difference(run.picture(), play) < difference(run.picture(), title) / 2,
                 10, "the play screen", interval=0.2)
        self.assertFalse(warning_given(run.picture()))
        # An open drop-down pauses the game the same way (as the Windows menu loop must).
        game_menu = run.find(run.frame, "menu", "Spel")
        run.click(game_menu)
        wait_for(lambda: game_menu.getState().contains(run.pyatspi.STATE_SELECTED) or
                 run.menu_entry(game_menu, "Nytt spel (F1)").getState().contains(
                     run.pyatspi.STATE_SHOWING), 5, "the Game menu open")
        time.sleep(15)
        run.key("Escape")
        run.key("Escape")
        shown = wait_for(lambda: run.picture() if difference(run.picture(), play) < 30 else None,
                         10, "the game after the menu", interval=0.2)
        self.assertFalse(warning_given(shown), "no guest walked out behind the open menu")
        window_id = run.x_window("Zavelle")[0]
        xdotool("windowminimize", "--sync", str(window_id), check=True)
        time.sleep(15)  # the time away: a guest walks out after 13 s of play at the latest
        xdotool("windowactivate", "--sync", str(window_id), check=True)
        shown = wait_for(lambda: run.picture() if difference(run.picture(), play) < 30 else None,
                         10, "the game back on screen", interval=0.2)
        self.assertFalse(warning_given(shown), "no guest walked out while minimized")
        wait_for(lambda: warning_given(run.picture()), 20, "a warning once play went on",
                 interval=0.3)


class GamepadTest(DesktopCase):
    """A virtual pad of SDL's (the game controller kind) in the program's own process."""

    def pad(self, run, command):
        run.process.stdin.write(command + "\n")
        run.process.stdin.flush()
        wait_for(lambda: ("done " + command) in self.output(run) or
                 ("failed " + command) in self.output(run), 10, "the pad command " + command)
        self.assertNotIn("failed " + command, self.output(run), self.output(run)[-500:])

    def output(self, run):
        run.log.flush()
        with open(run.log.name) as f:
            f.seek(run.log_start)
            return f.read()

    def test_a_pad_starts_the_game_moves_to_the_bar_and_back_and_pours(self):
        """The stick's drift makes no key; unplugging the pad mid-pour lets go of SPACE."""
        if PAD_DRIVER is None:
            self.skipTest("no --pad-driver")
        title, play = sim_picture("", 30), sim_picture("10 SPACE tap\n", 60)
        at_bar = sim_picture("10 SPACE tap\n40 UP tap\n", 80)
        behind_bar = (80, 30, 200, 120)  # where the player stands at the bar
        run = self.start(program=PAD_DRIVER)
        wait_for(lambda: difference(run.picture(), title) < 8, 20, "the title", interval=0.3)
        self.pad(run, "plug")
        # A resting stick that drifts inside the dead zone: still the title.
        for x, y in ((3000, -2000), (-9000, 6000), (12000, 0), (0, -14000), (800, 300)):
            self.pad(run, "axis leftx %d" % x)
            self.pad(run, "axis lefty %d" % y)
        time.sleep(0.5)
        self.assertNotIn("\nkey ", self.output(run))
        self.pad(run, "button a 1")
        self.pad(run, "button a 0")
        wait_for(lambda: difference(run.picture(), play) < difference(run.picture(), title) / 2,
                 10, "the play screen after A", interval=0.2)

        def near(region, picture):
            return difference(run.picture().crop(region), picture.crop(region))

        self.pad(run, "button dpup 1")
        self.pad(run, "button dpup 0")
        wait_for(lambda: near(behind_bar, at_bar) < near(behind_bar, play) / 2, 10,
                 "the player at the bar after the d-pad's up", interval=0.2)
        self.pad(run, "axis lefty 30000")
        self.pad(run, "axis lefty 0")
        wait_for(lambda: near(behind_bar, play) < near(behind_bar, at_bar) / 2, 10,
                 "the player back at the first table after the stick's down", interval=0.2)

        meter = (80, 100, 135, 120)  # the glass meter over the player at the first table

        def glass():
            """The glass meter's yellow: less of it, less in the glass."""
            a = numpy.asarray(run.picture().crop(meter), dtype=numpy.int16)
            return int(((a[:, :, 0] > 200) & (a[:, :, 1] > 140) & (a[:, :, 2] < 110)).sum())

        full = glass()
        self.assertGreater(full, 40, "a full glass shows")
        self.pad(run, "button a 1")  # held: pours once the table has guests
        wait_for(lambda: glass() < full - 10, 25, "the glass pouring while A is held",
                 interval=0.2)
        run.picture().save(os.path.join(WORKDIR, "pouring.png"))
        self.pad(run, "unplug")
        time.sleep(0.3)
        run.picture().save(os.path.join(WORKDIR, "unplugged.png"))
        left = glass()
        self.assertGreater(left, 0, "unplugged before the glass was empty")
        self.assertIn("key a 32 up", self.output(run).split("done unplug")[-1])
        time.sleep(1.5)  # a held SPACE would empty the glass in half of that
        run.picture().save(os.path.join(WORKDIR, "after.png"))
        # (A new day fills the glass: up is fine, down is pouring.)
        self.assertGreaterEqual(glass(), left, "no more pouring once the pad is gone")

        out = self.output(run)
        for line in ("key a 32 down", "key dpup 38 down", "key lefty+ 40 down", "key a 32 up"):
            self.assertIn(line, out)
        self.assertIn("pad Virtual test pad", out)
        # The time from the pad's change to the pass that saw it, for the record.
        delays = sorted(float(line.split()[4]) for line in out.splitlines()
                        if line.startswith("key ") and " down " in line)
        print("pad to pass: %d presses, median %.1f ms, max %.1f ms" % (
            len(delays), delays[len(delays) // 2], delays[-1]), file=sys.stderr)


class SecondCopyTest(WindowManagerCase):
    def test_a_second_copy_brings_the_first_to_the_front_and_ends(self):
        run = self.start()
        window_id = run.x_window("Zavelle")[0]
        xdotool("windowminimize", "--sync", str(window_id), check=True)
        wait_for(lambda: not run.frame.getState().contains(run.pyatspi.STATE_ACTIVE), 10,
                 "the first copy minimized")
        env = dict(os.environ, GDK_BACKEND="x11", XDG_CONFIG_HOME=self.config,
                   SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", ""))
        second = subprocess.run([ZAVELLE], env=env, timeout=20, capture_output=True)
        self.assertEqual(second.returncode, 0, second.stderr[-2000:])
        wait_for(lambda: run.frame.getState().contains(run.pyatspi.STATE_ACTIVE), 10,
                 "the first copy in front again")
        shown = xdotool("search", "--onlyvisible", "--name", "^Zavelle$").split()
        self.assertEqual(len(shown), 1, "one window")
        run.key("alt+F4")
        self.assertEqual(run.wait_exit(), 0)


def main():
    global ZAVELLE, SIM, PAD_DRIVER, DISPLAY, WORKDIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--zavelle", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--pad-driver", help="the program with a virtual gamepad")
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("--screen", default="1024x768", help="the X screen's size, WxH")
    args, rest = parser.parse_known_args()
    ZAVELLE, SIM = os.path.abspath(args.zavelle), os.path.abspath(args.sim)
    PAD_DRIVER = args.pad_driver and os.path.abspath(args.pad_driver)
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run inside dbus-run-session", file=sys.stderr)
        return 2
    WORKDIR = tempfile.mkdtemp(prefix="zavelle-e2e-")
    DISPLAY = Display(WORKDIR, args.screen)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return run_cases(rest, WORKDIR, args.keep, DISPLAY.close)


if __name__ == "__main__":
    sys.exit(main())
