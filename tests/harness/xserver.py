"""An X server of its own for a program under test, and the tools that drive and watch it:
Xvfb, xdotool, screenshots, and waiting for a condition."""
import io
import os
import subprocess
import time


def wait_for(predicate, timeout, what, interval=0.1):
    """The first true value of predicate(), asked every `interval` s for `timeout` s."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for " + what)


def start_xvfb(screen, log=None, options=()):
    """Xvfb with one screen of `screen` ("WxH", 24 bits) on a display number it picks
    itself: (process, display name such as ":5"). Its output goes to `log` (a file), or
    nowhere.

    Xvfb runs with -noreset. By default an X server starts over whenever its last client
    leaves, and a client that connects meanwhile is dropped: a short client (xdotool, the
    accessibility bus launcher) that connects and leaves just before the program starts can
    leave the program with no display. The display number comes through a pipe of its own:
    on standard output, which Xvfb closes after writing it, the first client's connection
    would become Xvfb's (and xkbcomp's) standard output.
    """
    out = log or subprocess.DEVNULL
    ready, write_end = os.pipe()
    try:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", screen + "x24",
             "-nolisten", "tcp", *options], pass_fds=(write_end,), stdout=out, stderr=out)
    finally:
        os.close(write_end)
    with os.fdopen(ready) as f:
        number = f.readline().strip()
    if not number:
        stop(xvfb)
        raise RuntimeError("Xvfb did not start" + (": see " + log.name if log else ""))
    return xvfb, ":" + number


def stop(*processes, timeout=5):
    """Ends each process that still runs: terminated, killed after `timeout` s."""
    for p in processes:
        if p is not None and p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def xdotool(*args, env=None, check=False, timeout=20):
    """Runs xdotool (on env's DISPLAY, else this process's); its standard output."""
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                          check=check, timeout=timeout).stdout


def screenshot(env=None):
    """The whole screen as an RGB picture."""
    from PIL import Image
    png = subprocess.run(["import", "-window", "root", "png:-"], env=env, check=True,
                         capture_output=True, timeout=20).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def difference(a, b):
    """The mean difference of two pictures of one size, per pixel and channel (0 to 255)."""
    import numpy
    return float(numpy.abs(numpy.asarray(a, dtype=numpy.int16) -
                           numpy.asarray(b, dtype=numpy.int16)).mean())
