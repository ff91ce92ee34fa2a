#!/usr/bin/python3
"""zavelle-assets wave and midi, run as a user runs them, on files built here."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "zavelle-assets"


def chunk(cid, body, size=None):
    return cid + struct.pack("<I", len(body) if size is None else size) + body + (b"\0" if len(body) % 2 else b"")


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def var(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)


def midi(tracks, division=480):
    head = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), division)
    return head + b"".join(b"MTrk" + struct.pack(">I", len(t)) + t for t in tracks)


class AudioCommands(unittest.TestCase):
    def run_tool(self, command, data):
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(data)
        try:
            return subprocess.run([TOOL, command, f.name], capture_output=True, text=True)
        finally:
            os.unlink(f.name)

    def test_wave_reports_the_format_and_the_data_size(self):
        fmt = struct.pack("<HHIIHH", 1, 2, 22050, 88200, 4, 16)
        r = self.run_tool("wave", riff(chunk(b"data", bytes(10)), chunk(b"junk", b"abc"), chunk(b"fmt ", fmt)))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "format 1, channels 2, rate 22050, bits 16, data 10 bytes\n")

    def test_wave_failures_exit_1_with_the_reason(self):
        cases = [
            (b"not a wave at all", "not a RIFF WAVE file"),
            (riff(chunk(b"fmt ", bytes(12)), chunk(b"data", bytes(4))), "fmt "),
            (riff(chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8))), "no \"data\" chunk"),
        ]
        for data, reason in cases:
            r = self.run_tool("wave", data)
            self.assertEqual(r.returncode, 1)
            self.assertIn(reason, r.stderr)
            self.assertEqual(r.stdout, "")

    def test_midi_prints_the_merged_stream_events(self):
        t1 = var(0) + bytes([0xC0, 5]) + var(10) + bytes([0x90, 60, 100]) + var(0) + b"\xff\x2f\x00"
        t2 = var(5) + b"\xff\x51\x03\x07\xa1\x20" + var(10) + bytes([0xEF, 0, 0x40]) + var(0) + b"\xff\x2f\x00"
        r = self.run_tool("midi", midi([t1, t2]))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), ["0 000005C0", "5 0107A120", "5 00643C90", "5 004000EF"])

    def test_midi_failures_exit_1_with_the_reason(self):
        for data, reason in [(b"RIFF0000WAVE", "MThd"), (midi([b"\x00\xff\x2f\x00"]), "no channel or tempo event")]:
            r = self.run_tool("midi", data)
            self.assertEqual(r.returncode, 1)
            self.assertIn(reason, r.stderr)
        r = subprocess.run([TOOL, "midi", "/nonexistent/file.mid"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith("zavelle-assets: "))


if __name__ == "__main__":
    unittest.main()
