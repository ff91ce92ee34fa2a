#!/usr/bin/python3
"""Writes the game's how-to-play texts, English and Swedish, as plain text files for the
package's documentation: how-to-play.py DIR writes DIR/how-to-play.txt and
DIR/how-to-play.sv.txt from the texts the program shows (src/text/make_tables.py)."""
import os
import sys
import textwrap

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "src", "text"))
import make_tables  # noqa: E402

out = sys.argv[1]
for name, title, text in (("how-to-play.txt", "Zavelle: how to play", make_tables.GAMERULES_EN),
                          ("how-to-play.sv.txt", "Zavelle: spelinstruktioner",
                           make_tables.GAMERULES_SV)):
    paragraphs = [textwrap.fill(p.strip(), 72) for p in text.split("\r\n\r\n")]
    with open(os.path.join(out, name), "w", encoding="utf-8") as f:
        f.write(title + "\n" + "=" * len(title) + "\n\n" + "\n\n".join(paragraphs) + "\n")
