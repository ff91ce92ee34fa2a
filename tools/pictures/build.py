#!/usr/bin/python3
"""Regenerates every picture of Zavelle from resources/src/pictures.

  SVG drawings --rsvg-convert--> RGBA --quantise (per screen, libimagequant)-->
  indexed PNGs + palette bitmap --zavelle-assets pack--> hgf/rle containers

plus the icon (341.ico, 341.png, resources/icons/) and composed previews of
every screen. Same sources give byte-identical outputs.

Usage: build.py [--out DIR] [--work DIR] [--assets PATH] [--no-previews]
"""
import argparse
import io
import os
import re
import shutil
import struct
import subprocess
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SRC = os.path.join(ROOT, 'resources', 'src', 'pictures')
sys.path.insert(0, HERE)
import lettering  # noqa: E402
import pixelart  # noqa: E402

TRANSPARENT = 253

# Each screen's pictures share one palette. Frames are listed in container order.
SCREENS = [
    ('title', 389, [
        (249, ['title.svg', 'arrow.svg']),
    ]),
    ('play', 390, [
        (388, ['bar.svg']),
        (401, ['tables.svg']),
        (397, ['guest-%d.svg' % i for i in range(9)]),
        (398, ['grumbo-%d.svg' % i for i in range(6)] + ['lunetta-%d.svg' % i for i in range(6)]
         + ['dancer-0.svg', 'dancer-1.svg']),
        (399, ['complaint.svg', 'warning-slot.svg', 'warning.svg', 'hint.svg', 'table-meter.svg',
               'glass-meter.svg']),
        (392, ['digits']),
        (246, ['font']),
    ]),
    ('interlude', 391, [
        (410, ['poster.svg', 'prizes-1.svg', 'prizes-2.svg', 'prizes-3.svg']),
    ]),
]

# Sizes the game relies on (it places sprites by their centre).
EXACT = {
    246: [(752, 14)], 249: [(440, 330), (25, 35)], 388: [(440, 330)], 401: [(393, 72)],
    392: [(12, 14), (10, 14), (13, 14), (12, 14), (13, 14), (13, 14), (12, 14), (12, 14), (12, 14), (12, 14)],
    410: [(440, 330), (440, 85), (440, 86), (440, 85)],
}
RANGES = {397: (9, (31, 53), (60, 69)), 398: (14, (23, 50), (73, 76)), 399: (6, (20, 59), (7, 47))}
OPAQUE = {(388, 0), (249, 0), (410, 0)}


def die(msg):
    sys.stderr.write('pictures: %s\n' % msg)
    sys.exit(1)


def check_sizes(cid, sizes):
    if cid in EXACT and sizes != EXACT[cid]:
        die('container %d has frame sizes %s, expected %s' % (cid, sizes, EXACT[cid]))
    if cid in RANGES:
        n, (w0, w1), (h0, h1) = RANGES[cid]
        if len(sizes) != n or any(not (w0 <= w <= w1 and h0 <= h <= h1) for w, h in sizes):
            die('container %d has frame sizes %s' % (cid, sizes))
    if cid == 399 and (sizes[4] != (59, 8) or sizes[5] != (40, 7)):
        die('meter frames of 399 must be 59x8 and 40x7')


_INCLUDE = re.compile(r'<include\s+href="([^"]+)"(?:\s+transform="([^"]*)")?\s*/>')


def preprocess(text, depth=0):
    """Inlines <include href="parts/x.svgf" transform="..."/> and expands <lettering/>."""
    if depth > 8:
        die('includes nested too deep')

    def inline(m):
        path = os.path.join(SRC, m.group(1))
        if not os.path.isfile(path):
            die('missing include %s' % m.group(1))
        with open(path, encoding='utf-8') as f:
            body = preprocess(f.read(), depth + 1)
        return '<g transform="%s">%s</g>' % (m.group(2) or '', body)
    return lettering.expand(_INCLUDE.sub(inline, text))


def render_svg(name, work):
    with open(os.path.join(SRC, name), encoding='utf-8') as f:
        text = preprocess(f.read())
    m = re.search(r'viewBox="0 0 (\d+) (\d+)"', text)
    if not m:
        die('%s: the viewBox must be "0 0 W H" in pixels' % name)
    w, h = int(m.group(1)), int(m.group(2))
    flat = os.path.join(work, 'svg', name)
    os.makedirs(os.path.dirname(flat), exist_ok=True)
    with open(flat, 'w', encoding='utf-8') as f:
        f.write(text)
    png = subprocess.run(['rsvg-convert', '-w', str(w), '-h', str(h), flat],
                         check=True, stdout=subprocess.PIPE).stdout
    img = Image.open(io.BytesIO(png)).convert('RGBA')
    if img.size != (w, h):
        die('%s rendered as %s' % (name, img.size))
    return img


def render(name, work):
    if name == 'digits':
        return pixelart.digits(os.path.join(SRC, 'digits.txt'))
    if name == 'font':
        return [pixelart.font_strip(os.path.join(SRC, 'font.txt'))]
    return [render_svg(name, work)]


def quantise(tool, images):
    data = [b'ZQ1\n', struct.pack('<I', len(images))]
    for im in images:
        data.append(struct.pack('<II', im.width, im.height))
        data.append(im.tobytes())
    out = subprocess.run([tool], input=b''.join(data), check=True, stdout=subprocess.PIPE).stdout
    palette = [tuple(out[i * 3:i * 3 + 3]) for i in range(256)]
    pos = 768
    indexed = []
    for im in images:
        n = im.width * im.height
        indexed.append((im.width, im.height, out[pos:pos + n]))
        pos += n
    if pos != len(out):
        die('quantiser output has the wrong length')
    return palette, indexed


def palette_png(path, palette, w, h, pixels):
    im = Image.frombytes('P', (w, h), pixels)
    im.putpalette(bytes(c for rgb in palette for c in rgb))
    im.save(path, optimize=False)


def palette_bmp(palette):
    """A 1 x 1 pixel 8-bit bitmap whose full colour table is the palette."""
    table = b''.join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    pixels = b'\0\0\0\0'  # one pixel of index 0, row padded to 4 bytes
    offset = 14 + 40 + len(table)
    head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 8, 0, len(pixels), 2835, 2835, 256, 256)
    return head + info + table + pixels


def build_quantiser(work):
    tool = os.path.join(work, 'quantise')
    src = os.path.join(HERE, 'quantise.c')
    if not os.path.exists(tool) or os.path.getmtime(tool) < os.path.getmtime(src):
        flags = subprocess.run(['pkg-config', '--cflags', '--libs', 'imagequant'], check=True,
                               stdout=subprocess.PIPE, text=True).stdout.split()
        subprocess.run(['cc', '-O2', '-std=c99', '-Wall', '-o', tool, src] + flags, check=True)
    return tool


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def build_icon(out, work):
    flat = os.path.join(work, 'svg', 'icon.svg')
    with open(os.path.join(SRC, 'icon.svg'), encoding='utf-8') as f:
        text = preprocess(f.read())
    write(flat, text.encode('utf-8'))
    pngs = {}
    for size in (16, 32, 48, 64, 128, 256):
        raw = subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), flat], check=True,
                             stdout=subprocess.PIPE).stdout
        buf = io.BytesIO()
        Image.open(io.BytesIO(raw)).convert('RGBA').save(buf, 'PNG', optimize=False)
        pngs[size] = buf.getvalue()
        write(os.path.join(out, 'icons', 'hicolor', '%dx%d' % (size, size), 'apps', 'zavelle.png'), pngs[size])
    write(os.path.join(out, '341.png'), pngs[48])
    # Windows icon: directory of PNG-compressed images 16, 32, 48.
    sizes = (16, 32, 48)
    ico = [struct.pack('<HHH', 0, 1, len(sizes))]
    offset = 6 + 16 * len(sizes)
    for s in sizes:
        ico.append(struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(pngs[s]), offset))
        offset += len(pngs[s])
    ico += [pngs[s] for s in sizes]
    write(os.path.join(out, '341.ico'), b''.join(ico))


def find_assets(given):
    if given:
        return given
    for cand in (os.environ.get('ZAVELLE_ASSETS'),
                 os.path.join(ROOT, 'build-pictures', 'tool', 'apps', 'zavelle-assets', 'zavelle-assets'),
                 shutil.which('zavelle-assets')):
        if cand and os.path.isfile(cand) and os.access(cand, os.X_OK):
            return cand
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', default=os.path.join(ROOT, 'resources'))
    ap.add_argument('--work', default=os.path.join(ROOT, 'build-pictures'))
    ap.add_argument('--assets', help='the zavelle-assets tool (pack)')
    ap.add_argument('--no-previews', action='store_true')
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    assets = find_assets(args.assets)
    if not assets:
        die('zavelle-assets (the container packer) not found: build it or pass --assets')
    tool = build_quantiser(args.work)
    frames_dir = os.path.join(args.work, 'frames')
    os.makedirs(frames_dir, exist_ok=True)
    decoded = {}  # container id -> (screen, [(width, height, indices)])
    palettes = {}
    for screen, pal_id, containers in SCREENS:
        images, owners = [], []
        for cid, names in containers:
            for name in names:
                for im in render(name, args.work):
                    images.append(im)
                    owners.append(cid)
        palette, indexed = quantise(tool, images)
        palettes[screen] = palette
        write(os.path.join(args.out, '%d.bmp' % pal_id), palette_bmp(palette))
        pal_path = os.path.join(args.out, '%d.bmp' % pal_id)
        for cid, _ in containers:
            frames = [ix for ix, o in zip(indexed, owners) if o == cid]
            check_sizes(cid, [(w, h) for w, h, _ in frames])
            for k, (w, h, px) in enumerate(frames):
                if (cid, k) in OPAQUE and TRANSPARENT in px:
                    die('container %d frame %d must be fully opaque' % (cid, k))
            paths = []
            for k, (w, h, px) in enumerate(frames):
                p = os.path.join(frames_dir, '%d-%02d.png' % (cid, k))
                palette_png(p, palette, w, h, px)
                paths.append(p)
            decoded[cid] = (screen, frames)
            subprocess.run([assets, 'pack', pal_path, os.path.join(args.out, '%d.rle' % cid)] + paths,
                           check=True)
    build_icon(args.out, args.work)
    if not args.no_previews:
        import previews
        previews.write_all(os.path.join(args.work, 'previews'), decoded, palettes)
    return 0


if __name__ == '__main__':
    sys.exit(main())
