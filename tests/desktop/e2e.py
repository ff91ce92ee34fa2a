#!/usr/bin/python3
"""End-to-end tests of the zavelle desktop program: a real window under its own Xvfb, driven
like a user. AT-SPI reads the menus and buttons and activates them, xdotool types keys, the
close box is an X WM_DELETE_WINDOW request, and screenshots are judged by content against
the simulator's pictures of the same screens.

Run inside its own D-Bus session (dbus-run-session), with Debian's /usr/bin/python3:
    dbus-run-session -- /usr/bin/python3 e2e.py --zavelle BIN --sim BIN [-k NAME]
"""
import argparse
import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy
from PIL import Image

ZAVELLE = None
SIM = None
SETTINGS_FILE = os.path.join("zavelle", "SOFTWARE", "ovuno", "Zavelle.ini")
PICTURE_W, PICTURE_H = 440, 330


def wait_for(predicate, timeout, what, interval=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for " + what)


class Display:
    """Xvfb on a display number it picks itself, and the accessibility bus.

    Xvfb runs with -noreset. By default an X server starts over whenever its last client
    leaves, and a client that connects meanwhile is dropped: the accessibility bus launcher
    connects, sets its root window property and leaves again, so the program started just
    after it could find no display (and the property was gone). The display number comes
    through a pipe of its own: on standard output, which Xvfb closes after writing it, the
    first client's connection would become Xvfb's (and xkbcomp's) standard output.
    """

    def __init__(self, workdir):
        log = open(os.path.join(workdir, "xvfb.log"), "w")
        ready, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        with os.fdopen(ready) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start: see " + log.name)
        self.name = ":" + number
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
        for p in (self.bus, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


DISPLAY = None
WORKDIR = None


def screenshot():
    png = subprocess.run(["import", "-window", "root", "png:-"], check=True,
                         capture_output=True, timeout=20).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def sim_picture(keys, frame):
    """The simulator's picture after `frame` passes of the given key script."""
    out = tempfile.mkdtemp(dir=WORKDIR)
    script = os.path.join(out, "keys.txt")
    with open(script, "w") as f:
        f.write(keys)
    subprocess.run([SIM, "--keys", script, "--frames", str(frame + 1), "--png", out,
                    "--every", str(frame)], check=True, timeout=60, capture_output=True)
    return Image.open(os.path.join(out, "frame-%06d.png" % frame)).convert("RGB")


def difference(a, b):
    return float(numpy.abs(numpy.asarray(a, dtype=numpy.int16) -
                           numpy.asarray(b, dtype=numpy.int16)).mean())


class Zavelle:
    """One run of the program with a given settings root."""

    def __init__(self, config_home):
        import pyatspi  # needs the session bus of dbus-run-session
        self.pyatspi = pyatspi
        env = dict(os.environ, GDK_BACKEND="x11", NO_AT_BRIDGE="0",
                   GTK_MODULES="gail:atk-bridge", XDG_CONFIG_HOME=config_home,
                   SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", ""))
        self.log = open(os.path.join(WORKDIR, "zavelle.log"), "a")
        self.log_start = self.log.tell()
        self.process = subprocess.Popen([ZAVELLE], env=env, stdout=self.log, stderr=self.log)
        self.app = wait_for(self._find_app, 20, "the program on the accessibility bus")
        self.frame = wait_for(lambda: self.find(self.app, "frame", "Zavelle"), 10, "the window")
        subprocess.run(["xdotool", "mousemove", "200", "200"], check=True)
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
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Zavelle$"],
                             capture_output=True, text=True).stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], capture_output=True)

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

    def choose(self, menu, item):
        """Opens the menu and chooses the item with the mouse, as a user would."""
        m = wait_for(lambda: self.find(self.frame, "menu", menu), 5, "menu " + menu)
        self.click(m)
        entry = wait_for(lambda: self.find(m, "menu item", item), 5, "menu item " + item)
        wait_for(lambda: self.extents(entry).width > 0 and
                 entry.getState().contains(self.pyatspi.STATE_SHOWING), 5, item + " shown")
        time.sleep(0.2)
        self.click(entry)
        subprocess.run(["xdotool", "mousemove", "200", "200"], check=True)

    def extents(self, node):
        return node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)

    def click(self, node):
        e = self.extents(node)
        subprocess.run(["xdotool", "mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2),
                        "click", "1"], check=True)

    def press_button(self, label):
        button = wait_for(lambda: self.find(self.frame, "push button", label), 5, label)
        self.activate(button)

    def key(self, name):
        self.focus()
        subprocess.run(["xdotool", "key", "--delay", "60", name], check=True)

    def picture(self):
        """The 440 x 330 picture as shown: right under the menu bar, at the window's left."""
        bar = self.find(self.frame, "menu bar").queryComponent().getExtents(
            self.pyatspi.DESKTOP_COORDS)
        x, y = bar.x, bar.y + bar.height
        return screenshot().crop((x, y, x + PICTURE_W, y + PICTURE_H))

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
                d.flush()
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

    def toolkit_complaints(self):
        """GTK's own warnings about misuse (criticals, bad casts) during this run."""
        with open(self.log.name, errors="replace") as f:
            f.seek(self.log_start)
            return [line for line in f if "-CRITICAL **" in line or "-WARNING **" in line]


class DesktopCase(unittest.TestCase):
    def setUp(self):
        self.config = tempfile.mkdtemp(dir=WORKDIR)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.kill()
        for run in self.runs:
            self.assertEqual(run.toolkit_complaints(), [])

    def start(self):
        run = Zavelle(self.config)
        self.runs.append(run)
        return run

    def settings(self):
        path = os.path.join(self.config, SETTINGS_FILE)
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_labels(self, run, first_menu, first_button):
        wait_for(lambda: run.menu_titles()[0] == first_menu and
                 run.button_labels()[0] == first_button, 5,
                 "labels %s / %s, have %s / %s" % (first_menu, first_button,
                                                   run.menu_titles(), run.button_labels()))


class DesktopTest(DesktopCase):
    def test_first_start_is_swedish_and_english_survives_a_restart(self):
        run = self.start()
        self.assertEqual(run.menu_titles(),
                         ["Spel", "Info", "Internet", "Inst\u00e4llningar", " ", "Language"])
        self.assertEqual(run.button_labels()[:3],
                         ["Spelinstruktioner", "T\u00e4vlings-\ninformation",
                          "Registrera po\u00e4ng"])
        self.assertEqual(run.button_labels()[7], "")
        run.choose("Language", "English")
        self.wait_labels(run, "Game", "How to play")
        self.assertEqual(run.menu_titles(),
                         ["Game", "Info", "Internet", "Settings", " ", "Language"])
        run.choose("Game", "Quit (Alt+F4)")
        self.assertEqual(run.wait_exit(), 0)
        self.assertIn("language=dword:00000001", self.settings())
        self.assertIn("time=dword:", self.settings())

        again = self.start()
        self.wait_labels(again, "Game", "How to play")
        again.choose("Language", "Swedish")
        self.wait_labels(again, "Spel", "Spelinstruktioner")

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
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Spelinstruktioner$"],
                             capture_output=True, text=True).stdout.split()
        self.assertTrue(ids, "the dialog's window")
        subprocess.run(["xdotool", "windowmove", "--sync", ids[0], "600", "420"], check=True)
        wait_for(lambda: difference(run.picture(), title) < 8, 10,
                 "the picture repainted behind the moved dialog", interval=0.3)
        # ESC is ignored: only OK closes this dialog.
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        time.sleep(0.5)
        self.assertIsNotNone(run.find(run.app, "dialog", "Spelinstruktioner"))
        run.activate(ok)
        wait_for(lambda: run.find(run.app, "dialog", "Spelinstruktioner") is None, 10,
                 "the dialog to close")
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


class FullScreenTest(DesktopCase):
    """Full screen needs a window manager to honour the request: openbox here."""

    def setUp(self):
        super().setUp()
        if shutil.which("openbox") is None:
            self.skipTest("openbox is not installed")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(1)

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
                            return self.window_size() == (1024, 768)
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
        d.flush()
        d.close()

    def first_button_x(self, run):
        """The top button's x, counted from the window's client area (the menu bar's x)."""
        button = run.find(run.frame, "push button", "Spelinstruktioner")
        bar = run.find(run.frame, "menu bar")
        coords = run.pyatspi.DESKTOP_COORDS
        return (button.queryComponent().getExtents(coords).x -
                bar.queryComponent().getExtents(coords).x)

    def test_f11_scales_the_picture_by_whole_factors_and_focus_loss_leaves(self):
        """Also: minimize and restore keep full screen; F11 again returns the window."""
        title = sim_picture("", 30)
        run = self.start()
        time.sleep(1)
        self.assertEqual(self.first_button_x(run), 441)
        run.key("F11")
        wait_for(self.full_screen, 10, "full screen")
        # 1024 x 768 takes the picture twice, centred with the panel at its right edge.
        scale, x0 = 2, (1024 - 2 * PICTURE_W - 132) // 2
        wait_for(lambda: self.first_button_x(run) == x0 + 2 * PICTURE_W + 1, 10,
                 "the panel at the picture's right edge")
        bar = run.find(run.frame, "menu bar").queryComponent().getExtents(
            run.pyatspi.DESKTOP_COORDS)
        y0 = bar.y + bar.height + (768 - bar.y - bar.height - scale * PICTURE_H) // 2
        shot = screenshot()
        big = shot.crop((x0, y0, x0 + scale * PICTURE_W, y0 + scale * PICTURE_H))
        big.save(os.path.join(WORKDIR, "fullscreen.png"))
        small = big.resize((PICTURE_W, PICTURE_H), Image.NEAREST)
        self.assertLess(difference(small, title), 8, "the title, doubled")
        self.assertLess(int(numpy.asarray(shot)[400, 2].max()), 16, "black beside the picture")

        # Minimized from full screen, it comes back in full screen.
        window_id = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Zavelle$"],
                                   capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowminimize", "--sync", window_id], check=True)
        time.sleep(1)
        subprocess.run(["xdotool", "windowactivate", window_id], check=True)
        wait_for(self.full_screen, 10, "full screen after restore")

        run.key("F11")
        wait_for(lambda: self.window_size() == (572, 330 + bar.height), 10, "the window again")
        wait_for(lambda: self.first_button_x(run) == 441, 10, "the panel back")

        # A size forced on the window snaps back; the maximize button means full screen.
        subprocess.run(["xdotool", "windowsize", window_id, "800", "600"], check=True)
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


def main():
    global ZAVELLE, SIM, DISPLAY, WORKDIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--zavelle", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    args, rest = parser.parse_known_args()
    ZAVELLE, SIM = os.path.abspath(args.zavelle), os.path.abspath(args.sim)
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run inside dbus-run-session", file=sys.stderr)
        return 2
    WORKDIR = tempfile.mkdtemp(prefix="zavelle-e2e-")
    DISPLAY = Display(WORKDIR)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
        ok = result.wasSuccessful() and result.testsRun > 0
    finally:
        DISPLAY.close()
        if args.keep or not ok:
            print("work directory kept:", WORKDIR, file=sys.stderr)
        else:
            shutil.rmtree(WORKDIR, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
