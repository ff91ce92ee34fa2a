#!/usr/bin/python3
"""The picture quantiser: hard alpha threshold to index 253, no drawn pixel on 253,
the 20 system colours at their fixed entries, deterministic output.
Exits 77 (skipped) without a C compiler or libimagequant."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'pictures'))

try:
    from PIL import Image
    import build
except ImportError:
    print('python3-pil missing: skipped')
    sys.exit(77)

SYSTEM = {0: (0, 0, 0), 1: (128, 0, 0), 7: (192, 192, 192), 9: (166, 202, 240), 246: (255, 251, 240),
          249: (255, 0, 0), 253: (255, 0, 255), 255: (255, 255, 255)}


def picture(pixels, width):
    im = Image.new('RGBA', (width, len(pixels) // width))
    im.putdata(pixels)
    return im


class QuantiseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp()
        cls.tool = build.build_quantiser(cls.work)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_alpha_below_one_half_is_transparent_and_nothing_drawn_is(self):
        cases = [((10, 200, 30, 0), True), ((10, 200, 30, 127), True), ((10, 200, 30, 128), False),
                 ((10, 200, 30, 255), False), ((255, 0, 255, 255), False), ((250, 6, 250, 255), False)]
        im = picture([c for c, _ in cases], len(cases))
        palette, [(w, h, px)] = build.quantise(self.tool, [im])
        for (colour, transparent), index in zip(cases, px):
            with self.subTest(colour=colour):
                self.assertEqual(index == 253, transparent)

    def test_system_colours_sit_at_their_fixed_entries_and_map_exactly(self):
        drawn = [SYSTEM[i] + (255,) for i in sorted(SYSTEM) if i != 253]
        im = picture(drawn + [(90, 60, 30, 255)] * 4, len(drawn) + 4)
        palette, [(w, h, px)] = build.quantise(self.tool, [im])
        for i, rgb in SYSTEM.items():
            self.assertEqual(palette[i], rgb, 'entry %d' % i)
        self.assertEqual(list(px[:len(drawn)]), [i for i in sorted(SYSTEM) if i != 253])

    def test_many_colours_share_236_free_entries_deterministically(self):
        pixels = [((x * 7) % 256, (x * 13) % 256, (x * 29) % 256, 255) for x in range(4096)]
        ims = [picture(pixels[:2048], 64), picture(pixels[2048:], 64)]
        first = build.quantise(self.tool, ims)
        second = build.quantise(self.tool, ims)
        self.assertEqual(first, second)
        palette, frames = first
        used = {i for _, _, px in frames for i in px}
        self.assertNotIn(253, used)
        self.assertGreater(len(used - set(range(10)) - set(range(246, 256))), 200)


if __name__ == '__main__':
    if not shutil.which('cc') or subprocess.run(['pkg-config', '--exists', 'imagequant']).returncode != 0:
        print('cc or libimagequant missing: skipped')
        sys.exit(77)
    unittest.main()
