#!/usr/bin/env python3
"""The check of the rule of the rooms finds each kind of violation in a small planted tree,
and passes the same tree without them."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "tools", "check_rooms.py")

# A tree that keeps the rule: every room once, two backends sharing a room shared by
# backends, one with its toolkit header.
CLEAN = {
    "platform/Clock.h": "#include <cstdint>\n",
    "platform/Services.cpp": '#include "platform/Clock.h"\n',
    "engine/Stage.h": '#include <vector>\n#include "platform/Clock.h"\n',
    "text/TextTable.h": '#include <string>\n#include "platform/Clock.h"\n',
    "audio/SoundDevice.h": '#include "engine/Stage.h"\n#include "text/TextTable.h"\n',
    "ui/MainWindow.h": '#include "engine/Stage.h"\n#include "text/TextTable.h"\n',
    "game/BarGame.h": '#include "audio/SoundDevice.h"\n#include "ui/MainWindow.h"\n',
    "online/Links.h": '#include "ui/MainWindow.h"\n',
    "shell/Shell.h": '#include "game/BarGame.h"\n#include "online/Links.h"\n',
    "sim/Simulator.h": ('#include <nlohmann/json.hpp>\n#include "shell/Shell.h"\n'
                        '#include "platform/headless/Window.h"\n'),
    "platform/eventlog/Log.h": '#include "text/TextTable.h"\n#include "platform/posix/Files.h"\n',
    "platform/posix/Files.h": '#include <unistd.h>\n#include "platform/Clock.h"\n',
    "platform/headless/Window.h": ('#include "ui/MainWindow.h"\n#include "platform/Clock.h"\n'
                                   '#include "platform/eventlog/Log.h"\n'),
    "platform/gtk/Window.cpp": ('#include <gtk/gtk.h>\n#include <unistd.h>\n'
                                '#include "platform/eventlog/Log.h"\n#include "text/TextTable.h"\n'
                                '#include "platform/common/Cache.h"\n'),
    "platform/common/Cache.h": '#include <vector>\n#include "platform/Clock.h"\n',
    "platform/common/Cache.cpp": '#include "platform/common/Cache.h"\n',
}

# One violation each: the file, the line added to it, and a word the message must carry.
PLANTED = [
    ("engine/Image.cpp", "#include <gtk/gtk.h>\n", "not a standard header"),
    ("shell/Shell.cpp", "#include <unistd.h>\n", "not a standard header"),
    ("audio/Device.cpp", "#include <sys/stat.h>\n", "not a standard header"),
    ("text/Store.cpp", "#include <windows.h>\n", "not a standard header"),
    ("platform/Window.h", "#include <SDL.h>\n", "not a standard header"),
    ("platform/Window.h", '#include "game/BarGame.h"\n', "the seam includes"),
    ("platform/Dialogs.h", '#include "ui/MainWindow.h"\n', "the seam includes"),
    ("platform/Keys.h", '#include "text/TextTable.h"\n', "the seam includes"),
    ("engine/Node.h", '#include "text/TextTable.h"\n', "engine/ may include only platform"),
    ("engine/Node.h", '#include "shell/Shell.h"\n', "engine/ may include only platform"),
    ("ui/Panel.cpp", '#include "shell/Shell.h"\n', "ui/ may include only"),
    ("game/Rules.cpp", '#include "shell/Shell.h"\n', "game/ may include only"),
    ("text/Relabel.cpp", '#include "ui/MainWindow.h"\n', "text/ may include only"),
    ("platform/gtk/Menu.cpp", '#include "shell/Shell.h"\n', "no backend reaches shell/"),
    ("platform/headless/Sim.cpp", '#include "sim/Simulator.h"\n', "no backend reaches sim/"),
    ("platform/sdl/Audio.cpp", '#include "game/BarGame.h"\n', "no backend reaches game/"),
    ("shell/Shell.cpp", '#include "platform/gtk/Window.h"\n', "backend header"),
    ("platform/gtk/Keys.cpp", '#include "platform/headless/Window.h"\n',
     "of the backend platform/headless/"),
    ("platform/eventlog/Writer.cpp", '#include "platform/gtk/Window.h"\n',
     "of the backend platform/gtk/"),
    ("ui/Panel.cpp", '#include "Panel.h"\n', "without its room"),
    ("game/Rules.cpp", '#include "tools/Thing.h"\n', "which is no room"),
    ("newroom/Thing.cpp", "#include <vector>\n", "which is no room"),
    ("platform/common/Icons.cpp", "#include <gtk/gtk.h>\n", "shared by the backends"),
    ("platform/common/Icons.cpp", '#include "platform/gtk/Window.h"\n', "shared by the backends"),
    ("platform/common/Icons.cpp", '#include "ui/MainWindow.h"\n', "shared by the backends"),
]


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)


def run(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


class RoomsCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_rule_passes(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, CLEAN)
            result = run(root)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertEqual(result.stdout, "")

    def test_each_planted_violation_is_found_with_its_file_and_line(self):
        for rel, line, word in PLANTED:
            with self.subTest(file=rel, include=line.strip()):
                with tempfile.TemporaryDirectory() as root:
                    plant(root, CLEAN)
                    plant(root, {rel: "// a file\n" + line})
                    result = run(root)
                    self.assertEqual(result.returncode, 1, result.stdout)
                    problems = [l for l in result.stdout.splitlines() if l.startswith("src/")]
                    self.assertEqual(len(problems), 1, result.stdout)
                    where = "src/%s:%d:" % (rel, 0 if rel.startswith("newroom/") else 2)
                    self.assertTrue(problems[0].startswith(where), problems[0])
                    self.assertIn(word, problems[0])


if __name__ == "__main__":
    unittest.main()
