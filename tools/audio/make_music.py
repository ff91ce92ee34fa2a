"""Turns the lead sheet in resources/src/audio/music.score into 402.mid.

The score holds the tune, its chords and the form; this arranger adds the
rhythm section in a fixed swing style: walking bass, piano comping and drums.
Everything is deterministic: the same score gives the same bytes.

usage: make_music.py SCORE OUT.mid
"""
import re
import sys

import smf

DIV = 480
BAR = 4 * DIV
DRUMS = 9

NOTE_NAMES = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}

# chord quality -> (chord tones for the bass: third, fifth, seventh), piano voicing intervals
QUALITIES = {
    "6": ((4, 7, 9), (4, 9, 14)),
    "maj7": ((4, 7, 11), (4, 11, 14)),
    "m7": ((3, 7, 10), (3, 10, 14)),
    "m6": ((3, 7, 9), (3, 9, 14)),
    "7": ((4, 7, 10), (4, 10, 14)),
    "7b9": ((4, 7, 10), (4, 10, 13)),
    "9": ((4, 7, 10), (4, 10, 14, 19)),
    "m7b5": ((3, 6, 10), (3, 6, 10)),
    "dim7": ((3, 6, 9), (3, 6, 9)),
}


class ScoreError(Exception):
    pass


def parse_pitch(tok):
    name = tok[0].lower()
    if name not in NOTE_NAMES:
        raise ScoreError("bad note %r" % tok)
    pc = NOTE_NAMES[name]
    rest = tok[1:]
    while rest and rest[0] in "#b":
        pc += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    if not rest.lstrip("-").isdigit():
        raise ScoreError("bad octave in %r" % tok)
    return 12 * (int(rest) + 1) + pc


def parse_chord(sym):
    root = sym[0].upper()
    if root not in "ABCDEFG":
        raise ScoreError("bad chord %r" % sym)
    pc = NOTE_NAMES[root.lower()]
    q = sym[1:]
    if q[:1] in ("b", "#"):
        pc += -1 if q[0] == "b" else 1
        q = q[1:]
    if q not in QUALITIES:
        raise ScoreError("unknown chord quality in %r" % sym)
    return pc % 12, q


def parse_bars(text):
    bars = [b.strip() for b in text.strip().strip("|").split("|")]
    return bars


def parse_melody_bar(bar, where):
    """'r c5 a4:2' -> [(start_eighth, length_eighths, key or None, accent)]"""
    notes = []
    pos = 0
    for tok in bar.split():
        accent = tok.endswith(">")
        tok = tok.rstrip(">")
        name, _, dur = tok.partition(":")
        length = int(dur) if dur else 1
        key = None if name == "r" else parse_pitch(name)
        notes.append((pos, length, key, accent))
        pos += length
    if pos != 8:
        raise ScoreError("%s: bar %r lasts %d eighths, not 8" % (where, bar, pos))
    return notes


class Score:
    def __init__(self, text):
        self.title = "Untitled"
        self.tempo = 120.0
        self.swing = 2 / 3
        self.velocity = {}   # channel -> velocity offset
        self.scoops = set()  # channels whose accents scoop (horns)
        self.channels = {}   # name -> (channel 0-15, program 0-127, volume, pan, reverb)
        self.chords = {}     # section -> [[(pc, quality), ...] per bar]
        self.melodies = {}   # name -> [bar notes]
        self.form = []       # (section, [(lead channel, melody, transpose)], options)
        for number, raw in enumerate(text.splitlines(), 1):
            line = re.split(r"(?:^|\s)#", raw, maxsplit=1)[0].strip()  # "f#4" is a note
            if not line:
                continue
            where = "line %d" % number
            word, _, rest = line.partition(" ")
            rest = rest.strip()
            if word == "title":
                self.title = rest
            elif word == "tempo":
                self.tempo = float(rest)
            elif word == "swing":
                a, _, b = rest.partition("/")
                self.swing = float(a) / float(b) if b else float(a)
            elif word == "channel":
                f = rest.split()
                opts = dict(o.split("=") for o in f[3:])
                self.channels[f[0]] = (int(f[1]) - 1, int(f[2]) - 1, int(opts.get("vol", 100)),
                                       int(opts.get("pan", 64)), int(opts.get("reverb", 40)))
                self.velocity[int(f[1]) - 1] = int(opts.get("vel", 0))
                if opts.get("scoop") == "yes":
                    self.scoops.add(int(f[1]) - 1)
            elif word == "chords":
                name, _, bars = rest.partition(" ")
                self.chords[name] = [[parse_chord(c) for c in b.split()] for b in parse_bars(bars)]
            elif word == "melody":
                name, _, bars = rest.partition(" ")
                self.melodies.setdefault(name, [])
                self.melodies[name] += [parse_melody_bar(b, where) for b in parse_bars(bars)]
            elif word == "play":
                # play SECTION LEAD[:MELODY][+SHIFT] ... [bass=two] [comp=off]
                f = rest.split()
                section, leads, opts = f[0], [], {}
                for item in f[1:]:
                    if "=" in item:
                        k, _, v = item.partition("=")
                        opts[k] = v
                        continue
                    lead, _, mel = item.partition(":")
                    mel, _, shift = (mel or section).partition("+")
                    leads.append((lead, mel, int(shift) if shift else 0))
                self.form.append((section, leads, opts))
            else:
                raise ScoreError("%s: unknown word %r" % (where, word))
        for section, leads, opts in self.form:
            if section not in self.chords:
                raise ScoreError("play %s: unknown section" % section)
            for lead, mel, _ in leads:
                if mel not in self.melodies or lead not in self.channels:
                    raise ScoreError("play %s %s:%s: unknown channel or melody" % (section, lead, mel))
                if len(self.chords[section]) != len(self.melodies[mel]):
                    raise ScoreError("melody %s and chords %s differ in length" % (mel, section))
            if opts.get("bass", "walk") not in ("walk", "two"):
                raise ScoreError("play %s: bass is walk or two" % section)
            if opts.get("comp", "on") not in ("on", "off"):
                raise ScoreError("play %s: comp is on or off" % section)


class Arranger:
    def __init__(self, score):
        self.s = score
        self.events = []  # (tick, order, payload); order puts offs before ons at one tick
        self.seq = 0

    def eighth(self, e):
        beat, off = divmod(e, 2)
        return beat * DIV + (int(round(DIV * self.s.swing)) if off else 0)

    def add(self, tick, order, payload):
        self.events.append((tick, order, self.seq, payload))
        self.seq += 1

    def note(self, ch, key, vel, start, end):
        # a player's touch: a small fixed wobble per note, the same on every build
        wobble = (start * 7919 + key * 104729 + ch * 1299709) % 9 - 4
        vel = max(1, min(127, int(vel) + self.s.velocity.get(ch, 0) + wobble))
        self.add(start, 2, smf.note_on(ch, key, vel))
        self.add(end, 1, smf.note_off(ch, key))

    def header(self):
        s = self.s
        self.add(0, 0, smf.sysex(bytes([0x7E, 0x7F, 0x09, 0x01, 0xF7])))  # GM system on
        self.add(0, 0, smf.meta(0x03, s.title.encode("ascii")))
        self.add(0, 0, smf.meta(0x58, bytes([4, 2, 24, 8])))
        self.add(0, 0, smf.tempo(s.tempo))
        for ch, prog, vol, pan, rev in sorted(s.channels.values()):
            self.add(0, 0, smf.program(ch, prog))  # on channel 10 this picks the kit
            self.add(0, 0, smf.control(ch, 7, vol))
            self.add(0, 0, smf.control(ch, 10, pan))
            self.add(0, 0, smf.control(ch, 91, rev))

    def melody(self, ch, bars, bar0, shift):
        for b, notes in enumerate(bars):
            base = (bar0 + b) * BAR
            for pos, length, key, accent in notes:
                if key is None:
                    continue
                start = base + self.eighth(pos)
                end = base + self.eighth(pos + length) if pos + length < 8 else base + BAR
                # legato, but a breath before the next note
                end = max(start + 60, end - 40)
                vel = 88 + (8 if pos % 2 == 0 else -6) + (10 if accent else 0)
                if accent and ch in self.s.scoops:
                    self.scoop(ch, start)
                if pos == 0:
                    vel += 4
                self.note(ch, key + shift, vel, start, end)

    def scoop(self, ch, start):
        """A horn player's scoop: the note starts a semitone flat and slides up."""
        for k, value in enumerate((8192 - 4096 // 2, 8192 - 4096 // 4, 8192 - 4096 // 12, 8192)):
            self.add(start + 30 * k, 1 if k == 0 else 2, smf.pitch_bend(ch, value))

    def bass(self, ch, chords, next_root, bar_index, base):
        """Walking quarters: chord tones, and an approach to the next bar's root."""
        def place(pc):
            return 29 + (pc - 5) % 12  # F1 .. E2
        steps = []
        if len(chords) == 1:
            (root, q), = chords
            third, fifth, seventh = QUALITIES[q][0]
            shapes = [(0, third, fifth), (0, fifth, seventh - 12), (0, 2, third), (0, 12, fifth)]
            shape = shapes[bar_index % len(shapes)]
            steps = [place(root) + iv for iv in shape]
        else:
            (r1, q1), (r2, q2) = chords[0], chords[1]
            steps = [place(r1), place(r1) + QUALITIES[q1][0][1 if bar_index % 2 else 0], place(r2)]
        target = place(next_root)
        # keep the third beat within reach of the approach note
        if steps[-1] - target > 7 and steps[-1] - 12 >= 28:
            steps[-1] -= 12
        last = steps[-1]
        approach = target - 1 if (bar_index % 3 != 1 or target - 1 == last) else target + 1
        if approach == last:
            approach = target + 7 if target + 7 <= 45 else target - 5
        steps.append(approach)
        for beat, key in enumerate(steps):
            vel = 96 if beat == 0 else 84 + (4 if beat == 2 else 0)
            self.note(ch, key, vel, base + beat * DIV, base + (beat + 1) * DIV - 24)

    def bass_two(self, ch, chords, next_root, bar_index, base):
        """Two-beat feel: roots and fifths in half notes, a pickup now and then."""
        def place(pc):
            return 29 + (pc - 5) % 12
        if len(chords) == 1:
            (root, q), = chords
            second = place(root) + QUALITIES[q][0][1]
            if second > 45:
                second -= 12
            plan = [(0, 2, place(root)), (2, 2, second)]
            if bar_index % 4 == 3:
                plan = [(0, 2, place(root)), (2, 1, second), (3, 1, place(next_root) - 1)]
        else:
            plan = [(0, 2, place(chords[0][0])), (2, 2, place(chords[1][0]))]
        for beat, beats, key in plan:
            self.note(ch, key, 96 if beat == 0 else 86, base + beat * DIV, base + (beat + beats) * DIV - 30)

    def voicing(self, root, q):
        keys = sorted(53 + (root + iv - 5) % 12 for iv in QUALITIES[q][1])
        return keys

    def comp(self, ch, chords, bar_index, base):
        if len(chords) == 1:
            patterns = [[(0, 3), (3, 1)], [(2, 1), (6, 1)], [(1, 2), (5, 3)], [(0, 4), (7, 1)]]
            hits = [(e, n, chords[0]) for e, n in patterns[bar_index % 4]]
        else:
            patterns = [[(0, 2), (4, 2)], [(1, 1), (5, 2)], [(0, 3), (4, 1), (7, 1)]]
            p = patterns[bar_index % 3]
            hits = [(e, n, chords[0] if e < 4 else chords[1]) for e, n in p]
        for e, n, (root, q) in hits:
            start = base + self.eighth(e)
            end = base + self.eighth(e + n) if e + n < 8 else base + BAR
            end = max(start + 80, end - 60)
            vel = 70 if e % 2 == 0 else 76
            for key in self.voicing(root, q):
                self.note(ch, key, vel, start, end)

    def drums(self, bar_index, base, section_start, section_end, chorus_end):
        def hit(key, e, vel):
            t = base + self.eighth(e)
            self.note(DRUMS, key, vel, t, t + 60)
        ride = [(0, 84), (2, 98), (3, 62), (4, 84), (6, 98), (7, 62)]
        for e, v in ride:
            hit(51, e, v)
        hit(44, 2, 68)
        hit(44, 6, 68)
        hit(36, 0, 58)
        hit(36, 4, 46)
        if section_start and bar_index % 16 == 0:
            hit(49, 0, 96)
            hit(36, 0, 90)
        if chorus_end:
            for e, key, v in [(4, 50, 80), (5, 48, 84), (6, 45, 88), (7, 41, 96)]:
                hit(key, e, v)
        elif section_end:
            for e, v in [(5, 60), (6, 72), (7, 88)]:
                hit(38, e, v)
        else:
            e = [5, 7, 3, 5][bar_index % 4]
            hit(38, e, 44 + 6 * (bar_index % 3))

    def arrange(self):
        s = self.s
        ch = {name: spec[0] for name, spec in s.channels.items()}
        self.header()
        bars = []  # (bar chords, leads, bar index in section, section length, options)
        for section, leads, opts in s.form:
            chords = s.chords[section]
            for i, bar in enumerate(chords):
                bars.append((bar, leads, i, len(chords), opts))
        total = len(bars)
        for n, (chords, leads, i, length, opts) in enumerate(bars):
            base = n * BAR
            next_root = bars[(n + 1) % total][0][0][0]
            for lead, mel, shift in leads:
                self.melody(ch[lead], [s.melodies[mel][i]], n, shift)
            if opts.get("bass") == "two":
                self.bass_two(ch["bass"], chords, next_root, n, base)
            else:
                self.bass(ch["bass"], chords, next_root, n, base)
            if opts.get("comp", "on") == "on":
                self.comp(ch["piano"], chords, n, base)
            chorus_end = (i == length - 1 and (n + 1) % 32 == 0) or n == total - 1
            self.drums(n, base, i == 0, i == length - 1, chorus_end)
        end = total * BAR
        # the loop restarts right after the last event: mark the bar line
        if max(e[0] for e in self.events) < end:
            self.add(end, 3, smf.control(ch["bass"], 11, 127))
        self.events.sort(key=lambda e: (e[0], e[1], e[2]))
        return [(tick, payload) for tick, _, _, payload in self.events]


def build(score_path, out_path):
    with open(score_path, encoding="utf-8") as f:
        score = Score(f.read())
    events = Arranger(score).arrange()
    data = smf.smf0(events, DIV)
    with open(out_path, "wb") as f:
        f.write(data)
    counted = sum(1 for _, p in events if 0x80 <= p[0] <= 0xEF or p[:2] == b"\xff\x51")
    bars = max(t for t, _ in events) / BAR
    print("402.mid  %d channel+tempo events, %.0f bars, %.1f s"
          % (counted, bars, bars * 4 * 60 / score.tempo))


if __name__ == "__main__":
    try:
        build(sys.argv[1], sys.argv[2])
    except ScoreError as e:
        sys.exit("music score: %s" % e)
