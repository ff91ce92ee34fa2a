"""Tests of the lead-sheet reader and arranger behind 402.mid."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import double_loop  # noqa: E402
import make_music  # noqa: E402

HEAD = """
title Test
tempo 120
channel sax    1   67
channel piano  3   5
channel bass   4   33
channel drums  10  1
"""


def arrange(text):
    return make_music.Arranger(make_music.Score(HEAD + text)).arrange()


class ScoreErrors(unittest.TestCase):
    CASES = [
        ("bar too short", "chords X | F6 |\nmelody X | c5 d5 e5 f5 g5 a5 b5 |\nplay X sax",
         "lasts 7 eighths"),
        ("unknown chord", "chords X | F13 |\nmelody X | c5:8 |\nplay X sax", "unknown chord quality"),
        ("bad note", "chords X | F6 |\nmelody X | h5:8 |\nplay X sax", "bad note"),
        ("unknown melody", "chords X | F6 |\nmelody X | c5:8 |\nplay X sax:Y", "unknown channel or melody"),
        ("length mismatch", "chords X | F6 | C7 |\nmelody X | c5:8 |\nplay X sax", "differ in length"),
        ("unknown word", "tune X", "unknown word"),
        ("bad option", "chords X | F6 |\nmelody X | c5:8 |\nplay X sax bass=three", "bass is walk or two"),
    ]

    def test_bad_scores_are_refused_with_a_reason(self):
        for name, text, message in self.CASES:
            with self.subTest(name):
                with self.assertRaises(make_music.ScoreError) as caught:
                    arrange(text)
                self.assertIn(message, str(caught.exception))

    def test_sharps_are_notes_not_comments(self):
        events = arrange("chords X | D7 |\nmelody X | f#4:8 |  # a comment\nplay X sax")
        sax_keys = [p[1] for _, p in events if p[0] == 0x90]
        self.assertEqual(sax_keys, [66])


class Arrangement(unittest.TestCase):
    def setUp(self):
        self.events = arrange("chords X | F6 | Gm7 C7 |\nmelody X | r c5 a4 c5 d5:2 c5 a4 | bb4:8 |\n"
                              "play X sax")

    def test_every_note_ends_and_the_piece_ends_on_its_bar_line(self):
        sounding = {}
        for _, p in self.events:
            if p[0] & 0xF0 == 0x90:
                sounding[(p[0], p[1])] = sounding.get((p[0], p[1]), 0) + 1
            elif p[0] & 0xF0 == 0x80:
                sounding[(p[0] | 0x10, p[1])] -= 1
        self.assertTrue(all(v == 0 for v in sounding.values()), sounding)
        self.assertEqual(max(t for t, _ in self.events), 2 * make_music.BAR)

    def test_tempo_and_programs_come_before_the_first_note(self):
        first_note = next(i for i, (_, p) in enumerate(self.events) if p[0] & 0xF0 == 0x90)
        before = [p for _, p in self.events[:first_note]]
        self.assertIn(b"\xff\x51\x03\x07\xa1\x20", before)  # 120 bpm
        self.assertEqual(sorted(p[0] for p in before if p[0] & 0xF0 == 0xC0), [0xC0, 0xC2, 0xC3, 0xC9])

    def test_the_file_reads_back_to_the_same_events(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "t.mid")
            with open(path, "w") as f:
                f.write(HEAD + "chords X | F6 |\nmelody X | c5:8 |\nplay X sax")
            make_music.build(path, path + ".mid")
            with open(path + ".mid", "rb") as f:
                data = f.read()
        self.assertEqual(data[:14], b"MThd\0\0\0\x06\0\0\0\x01\x01\xe0")
        back = double_loop.read_events(data)
        self.assertEqual(back, arrange("chords X | F6 |\nmelody X | c5:8 |\nplay X sax"))


if __name__ == "__main__":
    unittest.main()
