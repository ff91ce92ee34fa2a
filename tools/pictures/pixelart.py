"""Pictures lettered pixel by pixel: the game's digits (392) and font strip (246).

Sources are text masks ('#' = letter, '.' = empty); the outline and the
light and dark edges are derived here, so every glyph gets the same look.
"""
from PIL import Image

# The font uses system colours only (cream letters, black outline), so its
# indices mean the same in every palette.
FONT_FILL = (255, 251, 240, 255)
FONT_EDGE = (0, 0, 0, 255)
# Digits: lamp-gold with a lighter top edge and a darker bottom edge.
DIGIT_FILL = (255, 200, 72, 255)
DIGIT_LIGHT = (255, 238, 160, 255)
DIGIT_DARK = (206, 124, 34, 255)
DIGIT_EDGE = (66, 26, 16, 255)
CLEAR = (0, 0, 0, 0)

GLYPH_ORDER = ('0123456789:#.+-*/=, abcdefghijklmnopqrstuvwxyz\u00e5\u00e4\u00f6!?"\'()&@~_\\<>;[]'
               'ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00c5\u00c4\u00d6')
DIGIT_WIDTHS = [12, 10, 13, 12, 13, 13, 12, 12, 12, 12]


def _read_blocks(path):
    """Blocks of mask rows, each introduced by a line '= NAME'."""
    blocks, name = {}, None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('= '):
                name = line[2:]
                blocks[name] = []
            elif line.strip() and not line.startswith(';') and name is not None:
                blocks[name].extend(line.split())
    return blocks


def _outlined(mask, w, h, ox, oy, fill, edge, light=None, dark=None):
    img = Image.new('RGBA', (w, h), CLEAR)
    on = set()
    for y, row in enumerate(mask):
        for x, c in enumerate(row):
            if c == '#':
                on.add((x + ox, y + oy))
    for (x, y) in on:
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                p = (x + dx, y + dy)
                if p not in on and 0 <= p[0] < w and 0 <= p[1] < h:
                    img.putpixel(p, edge)
    for (x, y) in on:
        colour = fill
        if light and (x, y - 1) not in on:
            colour = light
        elif dark and (x, y + 1) not in on:
            colour = dark
        img.putpixel((x, y), colour)
    return img


def digits(path):
    blocks = _read_blocks(path)
    out = []
    for d, w in enumerate(DIGIT_WIDTHS):
        mask = blocks.get(str(d))
        if mask is None or len(mask) != 12 or any(len(r) != w - 2 for r in mask):
            raise SystemExit('digits.txt: digit %d must be 12 rows of %d' % (d, w - 2))
        out.append(_outlined(mask, w, 14, 1, 1, DIGIT_FILL, DIGIT_EDGE, DIGIT_LIGHT, DIGIT_DARK))
    return out


def font_strip(path):
    blocks = _read_blocks(path)
    strip = Image.new('RGBA', (8 * len(GLYPH_ORDER), 14), CLEAR)
    for i, ch in enumerate(GLYPH_ORDER):
        key = 'space' if ch == ' ' else ch
        mask = blocks.get(key)
        if mask is None or len(mask) not in (7, 9, 11) or any(len(r) != 5 for r in mask):
            raise SystemExit('font.txt: glyph %r must be 7, 9 or 11 rows of 5' % ch)
        # Rows 0-1 of a mask are room for accents, rows 2-8 the letter, 9-10 descenders;
        # a mask of 7 rows is the letter alone, one of 9 the letter and its descender.
        if len(mask) < 11:
            mask = ['.....'] * 2 + mask
        strip.paste(_outlined(mask, 8, 14, 1, 1, FONT_FILL, FONT_EDGE), (8 * i, 0))
    return strip
