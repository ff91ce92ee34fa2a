#!/usr/bin/python3
"""cmake --install puts the program, its menu entry, its AppStream metainfo and its icons in
place under a prefix; the metainfo is valid by appstreamcli (offline) and names the entry."""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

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
    metainfo = os.path.join(prefix, "share", "metainfo", "com.ovuno.Zavelle.metainfo.xml")
    if not os.path.isfile(metainfo):
        problems.append("no share/metainfo/com.ovuno.Zavelle.metainfo.xml")
    else:
        root = ElementTree.parse(metainfo).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        if root.findtext("id") != "com.ovuno.Zavelle":
            problems.append("metainfo id %r" % root.findtext("id"))
        if root.findtext("launchable") != "zavelle.desktop":
            problems.append("metainfo launches %r" % root.findtext("launchable"))
        if not any(s.get(lang) == "sv" for s in root.findall("summary")):
            problems.append("no Swedish summary")
        if not root.findall("screenshots/screenshot/image"):
            problems.append("no screenshots")
        if shutil.which("appstreamcli"):
            check = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                                   capture_output=True, text=True, timeout=60)
            if check.returncode != 0:
                problems.append("appstreamcli: " + check.stdout.strip())
        else:
            problems.append("appstreamcli is not installed")
    icons = os.path.join(prefix, "share", "icons", "hicolor")
    sizes = sorted(d for d in os.listdir(icons)
                   if os.path.isfile(os.path.join(icons, d, "apps", "zavelle.png"))) \
        if os.path.isdir(icons) else []
    if "48x48" not in sizes:
        problems.append("icons %s lack 48x48" % sizes)
    if problems:
        print("; ".join(problems))
        sys.exit(1)
    print("installed: bin/zavelle, zavelle.desktop, the metainfo, icons", " ".join(sizes))
