#!/usr/bin/python3
"""Start-up time of the desktop program: from exec to its first frame on screen.

Starts a program on its own Xvfb (black root, no window manager, so the window stands at the
screen's corner) and watches a part of the screen where the picture will be until it is
painted. The subjects are zavelle in several audio setups (no sound device, SDL's dummy
driver, SDL's disk driver into /dev/null); the reference is a trivial GTK window of the same
size (zavelle-startup-reference: what any GTK program needs on this machine). Every round
starts each of them once, the order reversed from round to round, after one warm-up start
of each; printed are the medians (min, max) and the median of each round's ratio to the
reference.

    /usr/bin/python3 bench/desktop_startup.py --zavelle BIN --reference BIN [--rounds 15]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from harness.xserver import start_xvfb, stop  # noqa: E402

# A band inside the picture (below the menu bar), well away from the window's edges.
REGION = (20, 100, 400, 150)


def painted(root):
    """True when most of the band is no longer the black root."""
    x, y, w, h = REGION
    data = root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
    lit = sum(1 for i in range(0, len(data), 64) if data[i] > 24 or data[i + 1] > 24 or
              data[i + 2] > 24)
    return lit > 0.6 * len(data) / 64


def start_once(argv, env, root):
    """Milliseconds from exec to the band painted; the program is ended afterwards."""
    t0 = time.perf_counter()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = t0 + 20
        while not painted(root):
            if time.perf_counter() > deadline or process.poll() is not None:
                raise RuntimeError("%s showed nothing" % argv[0])
        return (time.perf_counter() - t0) * 1000.0
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        end = time.perf_counter() + 10
        while painted(root) and time.perf_counter() < end:
            time.sleep(0.01)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zavelle", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="zavelle-startup-")
    xvfb, name = start_xvfb("1024x768", options=("-br",))
    try:
        d = display.Display(name)
        root = d.screen().root
        base = dict(os.environ, DISPLAY=name, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                    XDG_CONFIG_HOME=os.path.join(work, "config"))
        base.pop("SDL_AUDIODRIVER", None)
        setups = [
            ("reference GTK window", [args.reference], {}),
            ("zavelle, no sound device", [args.zavelle], {}),
            ("zavelle, SDL dummy driver", [args.zavelle], {"SDL_AUDIODRIVER": "dummy"}),
            ("zavelle, SDL disk driver", [args.zavelle],
             {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.devnull}),
        ]
        times = {label: [] for label, _, _ in setups}
        for label, argv, extra in setups:
            start_once(argv, dict(base, **extra), root)  # warm-up: caches, fonts, settings
        for round_no in range(args.rounds):
            order = setups if round_no % 2 == 0 else list(reversed(setups))
            for label, argv, extra in order:
                times[label].append(start_once(argv, dict(base, **extra), root))
        reference = times[setups[0][0]]
        print("first frame on screen after exec, %d rounds: median ms (min, max), and the "
              "median ratio to the reference" % args.rounds)
        for label, _, _ in setups:
            t = times[label]
            ratio = statistics.median(a / b for a, b in zip(t, reference))
            print("  %-28s %7.1f (%6.1f, %6.1f)  x%.2f" %
                  (label, statistics.median(t), min(t), max(t), ratio))
        d.close()
        return 0
    finally:
        stop(xvfb)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
