#!/usr/bin/python3
"""CPU use of the paced main loop while the title screen shows: starts zavelle on its own
Xvfb with a fresh settings directory, lets it settle, then reads the process's CPU time
over a measuring window (20 s by default) and prints it as a share of one core.

    /usr/bin/python3 title_cpu.py --zavelle BIN [--seconds 20] [--limit 3]
Exit status 1 when the share is above --limit percent.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import cpu, xserver  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zavelle", required=True)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--limit", type=float, default=3.0)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="zavelle-cpu-")
    xvfb, display = xserver.start_xvfb("1024x768")
    app = None
    try:
        env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        app = subprocess.Popen([os.path.abspath(args.zavelle)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(args.settle)
        if app.poll() is not None:
            print("zavelle exited early with", app.returncode, file=sys.stderr)
            return 2
        start_wall = time.monotonic()
        start_cpu, start_x = cpu.process_seconds(app.pid), cpu.process_seconds(xvfb.pid)
        time.sleep(args.seconds)
        wall = time.monotonic() - start_wall
        used = cpu.process_seconds(app.pid) - start_cpu
        server = cpu.process_seconds(xvfb.pid) - start_x
        share = 100.0 * used / wall
        print("title loop: %.2f %% of one core (%.2f s CPU in %.1f s); X server %.2f %%"
              % (share, used, wall, 100.0 * server / wall))
        return 0 if share <= args.limit else 1
    finally:
        xserver.stop(app, xvfb)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
