#!/usr/bin/python3
"""Writes the installer's welcome and finish picture (164 x 314, 24-bit BMP) from the
game's own title screen, as the simulator draws it: the whole screen scaled down above,
the bartender's corner of it at full size below.

    installer_picture.py TITLE.png OUT.bmp
"""
import sys

from PIL import Image

WIDTH, HEIGHT = 164, 314
TOP = 123  # the whole title at 164 x 123


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    title = Image.open(sys.argv[1]).convert("RGB")
    if title.size != (440, 330):
        sys.exit("installer_picture.py: %s is not a 440 x 330 title screen" % sys.argv[1])
    out = Image.new("RGB", (WIDTH, HEIGHT))
    out.paste(title.resize((WIDTH, TOP), Image.LANCZOS), (0, 0))
    out.paste(title.crop((18, 60, 18 + WIDTH, 60 + HEIGHT - TOP)), (0, TOP))
    out.save(sys.argv[2], "BMP")


if __name__ == "__main__":
    main()
