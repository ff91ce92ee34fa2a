#!/usr/bin/python3
"""Renders single drawings (unquantised) at 3 x for a quick look: look.py NAME.svg... OUT.png"""
import sys
from PIL import Image
import build

names, out = sys.argv[1:-1], sys.argv[-1]
ims = [build.render_svg(n, '/tmp/zavelle-look') for n in names]
w = sum(i.width for i in ims) + 4 * (len(ims) + 1)
h = max(i.height for i in ims) + 8
sheet = Image.new('RGBA', (w, h), (96, 96, 104, 255))
x = 4
for i in ims:
    sheet.alpha_composite(i.point(lambda v: v), (x, 4))
    x += i.width + 4
sheet.resize((w * 3, h * 3), Image.NEAREST).save(out)
