"""Composed previews of every screen, drawn from the quantised frames the way
the game places them (sprites by their centre, depth order, index 253
transparent), at 1 x and 3 x nearest-neighbour."""
import os

from PIL import Image

T = 253


class Canvas:
    def __init__(self, palette):
        self.palette = palette
        self.px = bytearray(440 * 330)

    def blit(self, frame, x, y):
        w, h, src = frame
        for row in range(h):
            sy = y + row
            if not 0 <= sy < 330:
                continue
            for col in range(w):
                sx = x + col
                v = src[row * w + col]
                if v != T and 0 <= sx < 440:
                    self.px[sy * 440 + sx] = v

    def sprite(self, frame, cx, cy):
        self.blit(frame, cx - frame[0] // 2, cy - frame[1] // 2)

    def digits(self, digit_frames, text, x, y, spacing):
        advance = spacing + digit_frames[int(text[-1])][0]
        for c in text:
            self.blit(digit_frames[int(c)], x, y)
            x += advance

    def save(self, directory, name):
        im = Image.frombytes('P', (440, 330), bytes(self.px))
        im.putpalette(bytes(c for rgb in self.palette for c in rgb))
        im = im.convert('RGB')
        im.save(os.path.join(directory, name + '.png'))
        im.resize((1320, 990), Image.NEAREST).save(os.path.join(directory, name + '-3x.png'))


SEATS = [(4, 91, 195), (8, 62, 182), (7, 140, 183), (3, 227, 196), (6, 191, 183), (2, 268, 183),
         (5, 371, 199), (1, 326, 184), (0, 404, 185)]
PLAYER_AT = {0: (107, 160), 1: (228, 160), 2: (360, 160), 3: (137, 120)}
GLASS_AT = {0: (105, 110), 1: (230, 110), 2: (360, 110), 3: (137, 50)}


def half_bar(frame, x0, length):
    """A meter with the left part of its bar erased, as the game does."""
    w, h, px = frame
    px = bytearray(px)
    rows = 4 if w == 59 else 3
    for y in range(2, 2 + rows):
        for x in range(x0, x0 + length):
            px[y * w + x] = T
    return (w, h, bytes(px))


def play(c, d, character, pos, pose, guests=True, warnings=1, dancers=(336, 368, 400, 432),
         meters=True, money='1234', day='7', complaint=None, hint=False):
    f398 = d[398][1]
    f399 = d[399][1]
    c.blit(d[388][1][0], 0, 0)
    for i in range(3):
        c.sprite(f399[2] if i < warnings else f399[1], (25, 60, 95)[i], 313)
    for k, x in enumerate(dancers):
        c.sprite(f398[12 + k % 2], x, 120)
    frame = f398[pose + 6 * character]
    if pos == 4:
        c.sprite(frame, *((319, 100) if pose in (0, 1, 2) else (250, 120)))
    else:
        c.sprite(frame, *PLAYER_AT[pos])
    if meters:
        for x in (90, 230, 370):
            c.sprite(half_bar(f399[4], 2, 27), x, 250)
        if pos != 4:
            c.sprite(half_bar(f399[5], 2, 18), *GLASS_AT[pos])
    c.sprite(d[401][1][0], 234, 197)
    if complaint is not None:
        c.sprite(f399[0], (90, 210, 350)[complaint], 140)
    if guests:
        for frame_index, x, y in SEATS:
            c.sprite(d[397][1][frame_index], x, y)
    if hint:
        c.sprite(f399[3], 125, 80)
    c.digits(d[392][1], money, 246, 309, 1)
    c.digits(d[392][1], day, 396, 308, 0)


def write_all(directory, decoded, palettes):
    os.makedirs(directory, exist_ok=True)
    d = decoded
    for x, name in ((100, 'title-lunetta'), (345, 'title-grumbo')):
        c = Canvas(palettes['title'])
        c.blit(d[249][1][0], 0, 0)
        c.sprite(d[249][1][1], x, 230)
        c.save(directory, name)
    c = Canvas(palettes['play'])
    play(c, d, 1, 0, 3, complaint=1, hint=True)
    c.save(directory, 'play-overview')
    c = Canvas(palettes['play'])
    play(c, d, 0, 1, 5, guests=False, warnings=0, dancers=(), meters=False, money='0', day='1')
    c.save(directory, 'play-empty')
    for character, cname in ((0, 'grumbo'), (1, 'lunetta')):
        for pos, pose, label in ((0, 3, 'table0-serving'), (1, 5, 'table1-standing'), (2, 3, 'table2-serving'),
                                 (3, 4, 'bar-filling'), (3, 5, 'bar-standing'), (4, 0, 'dance-0'),
                                 (4, 1, 'dance-1'), (4, 2, 'dance-2'), (4, 5, 'stage-standing')):
            c = Canvas(palettes['play'])
            play(c, d, character, pos, pose, warnings=2)
            c.save(directory, 'play-%s-%s' % (cname, label))
    for k in (1, 2, 3):
        c = Canvas(palettes['interlude'])
        c.blit(d[410][1][0], 0, 0)
        c.sprite(d[410][1][k], 220, 290)
        c.save(directory, 'interlude-%d' % k)
    # Every frame of every container on one sheet, 3 x, on grey.
    for cid, (screen, frames) in sorted(d.items()):
        pal = palettes[screen]
        wsum = sum(f[0] for f in frames) + 4 * (len(frames) + 1)
        hmax = max(f[1] for f in frames) + 8
        sheet = Image.new('RGB', (wsum, hmax), (96, 96, 104))
        x = 4
        for w, h, px in frames:
            im = Image.frombytes('P', (w, h), px)
            im.putpalette(bytes(v for rgb in pal for v in rgb))
            rgba = im.convert('RGBA')
            alpha = Image.frombytes('L', (w, h), bytes(0 if v == T else 255 for v in px))
            sheet.paste(rgba.convert('RGB'), (x, 4), alpha)
            x += w + 4
        sheet.resize((sheet.width * 3, sheet.height * 3), Image.NEAREST).save(
            os.path.join(directory, 'frames-%d.png' % cid))
