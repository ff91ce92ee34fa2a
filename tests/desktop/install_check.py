#!/usr/bin/python3
"""cmake --install puts the program, its menu entry and its icons in place under a prefix."""
import configparser
import os
import subprocess
import sys
import tempfile

build = sys.argv[1]
with tempfile.TemporaryDirectory() as prefix:
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   capture_output=True, timeout=120)
    problems = []
    program = os.path.join(prefix, "bin", "zavelle")
    if not os.access(program, os.X_OK):
        problems.append("no executable bin/zavelle")
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    desktop = os.path.join(prefix, "share", "applications", "zavelle.desktop")
    if not entry.read(desktop, encoding="utf-8"):
        problems.append("no share/applications/zavelle.desktop")
    else:
        e = entry["Desktop Entry"]
        for key, want in (("Type", "Application"), ("Name", "Zavelle"), ("Exec", "zavelle"),
                          ("Icon", "zavelle"), ("Terminal", "false")):
            if e.get(key) != want:
                problems.append("%s=%r, want %r" % (key, e.get(key), want))
        if "Game" not in e.get("Categories", "").split(";"):
            problems.append("not in the Game category")
    icons = os.path.join(prefix, "share", "icons", "hicolor")
    sizes = sorted(d for d in os.listdir(icons)
                   if os.path.isfile(os.path.join(icons, d, "apps", "zavelle.png"))) \
        if os.path.isdir(icons) else []
    if "48x48" not in sizes:
        problems.append("icons %s lack 48x48" % sizes)
    if problems:
        print("; ".join(problems))
        sys.exit(1)
    print("installed: bin/zavelle, zavelle.desktop, icons", " ".join(sizes))
