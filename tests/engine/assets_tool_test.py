"""zavelle-assets info / unpack / pack, run on files made here."""
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "zavelle-assets"


def palette_colours():
    pal = []
    for i in range(256):
        pal += [i, (i * 7) % 256, 255 - i]
    pal[253 * 3:253 * 3 + 3] = [255, 0, 255]
    return pal


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


class AssetsTool(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.pal = palette_colours()
        bmp = Image.new("P", (1, 1))
        bmp.putpalette(self.pal)
        self.palette = self.path("palette.bmp")
        bmp.save(self.palette)
        # An indexed figure with transparency, and an RGBA strip using palette colours.
        fig = Image.new("P", (30, 40), 253)
        fig.putpalette(self.pal)
        for y in range(5, 35):
            for x in range(8, 22):
                fig.putpixel((x, y), (x * y) % 250)
        self.figure = self.path("figure.png")
        fig.save(self.figure)
        strip = Image.new("RGBA", (16, 4), (0, 0, 0, 0))
        for x in range(16):
            i = 40 + x
            strip.putpixel((x, 1), (self.pal[3 * i], self.pal[3 * i + 1], self.pal[3 * i + 2], 255))
            strip.putpixel((x, 2), (self.pal[3 * i], self.pal[3 * i + 1], self.pal[3 * i + 2], 100))
        self.strip = self.path("strip.png")
        strip.save(self.strip)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tool(self, *args):
        return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60)

    def pack(self, out, *frames):
        return self.run_tool("pack", self.palette, out, *frames)

    def test_pack_info_unpack_round_trip(self):
        out = self.path("out.rle")
        r = self.pack(out, self.figure, self.strip)
        self.assertEqual(r.returncode, 0, r.stderr)
        info = self.run_tool("info", out)
        self.assertEqual(info.returncode, 0, info.stderr)
        lines = info.stdout.splitlines()
        self.assertIn("2 frames", lines[0])
        self.assertRegex(lines[1], r"frame 0: 30 x 40, escape \d+, transparency yes, run table (yes|no)")
        self.assertRegex(lines[2], r"frame 1: 16 x 4, escape \d+, transparency yes")

        r = self.run_tool("unpack", out, self.palette, self.path("frames"))
        self.assertEqual(r.returncode, 0, r.stderr)
        back = Image.open(self.path("frames/frame-000.png"))
        self.assertEqual(back.mode, "P")
        self.assertEqual(list(back.getdata()), list(Image.open(self.figure).getdata()))
        transparency = back.info.get("transparency")
        if isinstance(transparency, bytes):
            transparency = [i for i, a in enumerate(transparency) if a == 0]
            self.assertEqual(transparency, [253])
        else:
            self.assertEqual(transparency, 253)
        strip = list(Image.open(self.path("frames/frame-001.png")).getdata())
        self.assertEqual(strip[16 + 3], 43)  # row 1: the colour's index
        self.assertEqual(strip[32 + 3], 253)  # row 2: alpha below half
        self.assertEqual(strip[0], 253)

    def test_palette_pngs_keep_their_indices(self):
        # The frame's own palette does not matter: repeated colours, fewer bits per index
        # and a transparency chunk all leave the indices as they are.
        def frame(name, palette, bits, transparency=None):
            img = Image.new("P", (40, 7), 0)
            img.putpalette(palette)
            for y in range(7):
                for x in range(40):
                    img.putpixel((x, y), (x + 3 * y) % (1 << bits))
            path = self.path(name)
            options = {"bits": bits}
            if transparency is not None:
                options["transparency"] = transparency
            img.save(path, **options)
            with Image.open(path) as saved:
                self.assertEqual(saved.mode, "P")
                return path, list(saved.getdata())

        cases = [
            frame("all_black.png", [0, 0, 0] * 256, 8),
            frame("four_bits.png", [9, 9, 9] * 16, 4),
            frame("two_bits.png", [1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6], 2),
            frame("transparent.png", self.pal, 8, transparency=5),
        ]
        out = self.path("indices.rle")
        r = self.pack(out, *[path for path, _ in cases])
        self.assertEqual(r.returncode, 0, r.stderr)
        r = self.run_tool("unpack", out, self.palette, self.path("back"))
        self.assertEqual(r.returncode, 0, r.stderr)
        for i, (path, indices) in enumerate(cases):
            with self.subTest(os.path.basename(path)):
                back = Image.open(self.path("back/frame-%03d.png" % i))
                self.assertEqual(list(back.getdata()), indices)
                self.assertEqual(back.getpalette()[:9], self.pal[:9])

    def test_damaged_png_is_refused_and_nothing_written(self):
        data = bytearray(read_bytes(self.figure))
        data[40] ^= 0xFF  # inside the first chunk after the header: its CRC no longer fits
        write_bytes(self.path("damaged.png"), bytes(data))
        out = self.path("never.rle")
        r = self.pack(out, self.path("damaged.png"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("damaged.png", r.stderr)
        self.assertIn("CRC", r.stderr)
        self.assertFalse(os.path.exists(out))

    def test_help_lists_the_commands(self):
        r = self.run_tool("--help")
        self.assertEqual(r.returncode, 0, r.stderr)
        for command in ["info", "unpack", "pack", "midi", "wave"]:
            self.assertRegex(r.stdout, r"\n  %s " % command)
        r = self.run_tool("pack", "--help")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("PALETTE.bmp OUT FRAME.png", r.stdout)

    def test_every_frame_gets_its_smallest_escape(self):
        # Mostly value 0 in long runs: escape 0 would be the worst choice.
        img = Image.new("P", (200, 3), 0)
        img.putpalette(self.pal)
        for x in range(0, 200, 2):
            img.putpixel((x, 1), 1)
        src = self.path("zeros.png")
        img.save(src)
        out = self.path("zeros.rle")
        self.assertEqual(self.pack(out, src).returncode, 0)
        info = self.run_tool("info", out).stdout
        self.assertNotIn("escape 0,", info)
        self.assertNotIn("escape 1,", info)

    def test_colour_outside_the_palette_is_refused_and_nothing_written(self):
        bad = Image.open(self.strip).copy()
        bad.putpixel((5, 1), (1, 2, 3, 255))
        src = self.path("bad.png")
        bad.save(src)
        out = self.path("kept.rle")
        self.assertEqual(self.pack(out, self.figure).returncode, 0)
        before = read_bytes(out)
        r = self.pack(out, self.figure, src)
        self.assertEqual(r.returncode, 1)
        self.assertIn("bad.png", r.stderr)
        self.assertIn("(5, 1)", r.stderr)
        self.assertIn("#010203", r.stderr)
        self.assertEqual(read_bytes(out), before)
        self.assertFalse(os.path.exists(out + ".tmp"))

    def test_bad_inputs_give_one_line_and_exit_1(self):
        out = self.path("good.rle")
        self.assertEqual(self.pack(out, self.figure, self.strip).returncode, 0)
        good = read_bytes(out)
        broken_magic = bytearray(good)
        broken_magic[3] = ord("X")
        cases = {
            "truncated": (good[:60], "run-length data ends"),
            "trailing": (good + b"\0\0\0", "trailing bytes"),
            "bad magic": (bytes(broken_magic), "bad magic"),
            "count too large": (b"\x00\x03" + good[2:], "frame 2"),
            "one byte": (b"\x01", "truncated header"),
            "hostile size": (b"\x00\x01hgf/rle\x00\xff\xff\xff\xff\x00\x00\x01\xff", "ends before"),
            "garbage": (os.urandom(3000), ""),
        }
        for name, (data, message) in cases.items():
            with self.subTest(name):
                p = self.path(name.replace(" ", "_") + ".rle")
                write_bytes(p, data)
                r = self.run_tool("info", p)
                if name == "garbage" and r.returncode == 0:
                    continue  # random bytes are almost never a valid container, but may be
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)
                self.assertIn(message, r.stderr)
                r = self.run_tool("unpack", p, self.palette, self.path("never"))
                self.assertEqual(r.returncode, 1)

    def test_missing_files_and_bad_palette(self):
        self.assertEqual(self.run_tool("info", self.path("missing.rle")).returncode, 1)
        r = self.run_tool("pack", self.figure, self.path("x.rle"), self.figure)  # a PNG as palette
        self.assertEqual(r.returncode, 1)
        self.assertIn("bitmap", r.stderr)
        r = self.pack(self.path("x.rle"), self.path("nope.png"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("nope.png", r.stderr)
        write_bytes(self.path("junk.png"), b"\x89PNG\r\n\x1a\n" + b"\0" * 20)
        r = self.pack(self.path("x.rle"), self.path("junk.png"))
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(self.path("x.rle")))
        usage = [("frobnicate",), (), ("pack", self.palette), ("info",), ("info", "a", "b"),
                 ("wave", "--bogus", "a")]
        for args in usage:
            with self.subTest(args=args):
                r = self.run_tool(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("Usage: zavelle-assets", r.stderr)
        self.assertIn("unknown command 'frobnicate'", self.run_tool("frobnicate").stderr)


if __name__ == "__main__":
    unittest.main()
