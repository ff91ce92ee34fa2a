#!/usr/bin/python3
"""CPU use of the desktop program, silent and with sound, on the title screen and in play.

Each round starts zavelle twice on its own Xvfb with a fresh settings directory: once with
SDL's disk audio driver (the mix written to /dev/null at the pace of a sound card: the
music and, in play, the effects) and once with no audio driver at all (silent: no mixing,
no synthesiser rendering), the order alternating from round to round. In each run it
measures the title screen, then presses SPACE, holds SPACE (so that no guest walks out and
the play screen stays) and measures play. A figure is the process's CPU time over the
measuring window as a share of one core; the threads are named beside it. The sound
variant's cost on top of the silent one is taken in each round.

    /usr/bin/python3 bench/desktop_cpu.py --zavelle build/release/apps/zavelle/zavelle \
        [--rounds 3] [--seconds 15] [--against OTHER_BUILD] [--variant LABEL:KEY=VALUE,...]

--against runs a second program (an earlier build, say) silent and with sound in the same
rounds; --variant runs this program with sound and extra environment variables. Each sound
run is paired with its program's silent run of the same round.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from harness.cpu import measure  # noqa: E402
from harness.xserver import screenshot, start_xvfb, stop, xdotool  # noqa: E402


def run_once(zavelle, sound, seconds, settle, extra_env=None):
    """(title share, play share, title threads, play threads, thread count) of one run."""
    work = tempfile.mkdtemp(prefix="zavelle-cpu-")
    xvfb, display = start_xvfb("1024x768")
    app = None
    try:
        env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        if sound:
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
        else:
            env.update(SDL_AUDIODRIVER="no-such-driver")
        env.update(extra_env or {})
        app = subprocess.Popen([os.path.abspath(zavelle)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(settle)
        if app.poll() is not None:
            raise RuntimeError("zavelle exited early with %s" % app.returncode)
        title, title_threads, count = measure(app.pid, seconds)
        ids = xdotool("search", "--onlyvisible", "--name", "^Zavelle$", env=env).split()
        if not ids:
            raise RuntimeError("no Zavelle window")
        xdotool("windowfocus", "--sync", ids[0], env=env)
        before = screenshot(env)
        xdotool("key", "--delay", "60", "space", env=env)
        time.sleep(0.5)
        xdotool("keydown", "space", env=env)
        time.sleep(2.0)
        if list(screenshot(env).getdata()) == list(before.getdata()):
            raise RuntimeError("the play screen did not come up")
        play, play_threads, _ = measure(app.pid, seconds)
        xdotool("keyup", "space", env=env)
        return title, play, title_threads, play_threads, count
    finally:
        stop(app, xvfb)
        shutil.rmtree(work, ignore_errors=True)


def spread(values):
    return "%6.2f %6.2f %6.2f" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zavelle", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=15.0)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--against", help="another build, run with sound in the same rounds")
    parser.add_argument("--variant", action="append", default=[],
                        help="LABEL:KEY=VALUE,... this build with sound and these variables")
    args = parser.parse_args()

    # (label, program, sound, environment, index of its silent run); the first two are the
    # pair of the goals.
    runs = [("silent", args.zavelle, False, {}, None), ("sound", args.zavelle, True, {}, 0)]
    if args.against:
        runs.append(("silent, " + args.against, args.against, False, {}, None))
        runs.append(("sound, " + args.against, args.against, True, {}, len(runs) - 1))
    for v in args.variant:
        label, _, assignments = v.partition(":")
        env = dict(a.split("=", 1) for a in assignments.split(",") if a)
        runs.append(("sound, " + label, args.zavelle, True, env, 0))
    results = [[] for _ in runs]
    for r in range(args.rounds):
        for k in range(len(runs)):
            i = (k + r) % len(runs)
            label, program, sound, env, _ = runs[i]
            results[i].append(run_once(program, sound, args.seconds, args.settle, env))

    print("desktop_cpu: %s, %d rounds of %.0f s a screen, %d cores; %% of one core"
          % (args.zavelle, args.rounds, args.seconds, os.cpu_count()))
    print("%-44s %6s %6s %6s" % ("", "median", "min", "max"))
    for i, (label, _, sound, _, silent) in enumerate(runs):
        for screen, index, goal in (("title", 0, "goal <= 3"), ("play", 1, "goal <= 4")):
            print("%-44s %s   %s" % ("%s: %s" % (screen, label), spread(
                [run[index] for run in results[i]]), goal if sound else ""))
        if silent is None:
            continue
        for screen, index in (("title", 0), ("play", 1)):
            extra = [s[index] - q[index] for s, q in zip(results[i], results[silent])]
            print("%-44s %s   %s" % ("%s: %s, on top of silent" % (screen, label),
                                     spread(extra), "goal <= 1.5"))
    print("\nthreads (median % of one core at the title / in play; threads at the title):")
    for i, (label, _, _, _, _) in enumerate(runs):
        names = sorted({n for run in results[i] for n in run[2]} |
                       {n for run in results[i] for n in run[3]})
        shown = []
        for n in names:
            t = statistics.median(run[2].get(n, 0.0) for run in results[i])
            p = statistics.median(run[3].get(n, 0.0) for run in results[i])
            if t >= 0.05 or p >= 0.05:
                shown.append("%s %.2f / %.2f" % (n, t, p))
        print("  %-26s %3d threads   %s" % (label, statistics.median(
            run[4] for run in results[i]), ", ".join(shown)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
