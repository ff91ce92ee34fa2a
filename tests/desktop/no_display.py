#!/usr/bin/python3
"""zavelle started where there is no display: one line that says so and names the
simulator, a non-zero exit status, and no settings written."""
import os
import subprocess
import sys
import tempfile

binary = sys.argv[1]
with tempfile.TemporaryDirectory() as config:
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["XDG_CONFIG_HOME"] = config
    done = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=30)
    lines = done.stderr.splitlines()
    problems = []
    if done.returncode == 0:
        problems.append("exit status 0")
    if len(lines) != 1 or "no display" not in lines[0] or "zavelle-sim" not in lines[0]:
        problems.append("stderr %r" % done.stderr)
    if done.stdout:
        problems.append("stdout %r" % done.stdout)
    if os.listdir(config):
        problems.append("wrote %s" % os.listdir(config))
    if problems:
        print("; ".join(problems))
        sys.exit(1)
    print("ok:", lines[0])
