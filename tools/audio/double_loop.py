"""Writes a MIDI file that plays IN twice in a row, restarting right after the
last event the way the game's player loops: double_loop.py IN.mid OUT.mid"""
import sys

import smf


def read_events(data):
    """(tick, raw event bytes) of a format-0 file, running status expanded."""
    at = 22
    end = 22 + int.from_bytes(data[18:22], "big")
    tick, running, events = 0, 0, []
    while at < end:
        delta = 0
        while True:
            c = data[at]
            at += 1
            delta = delta << 7 | (c & 0x7F)
            if not c & 0x80:
                break
        tick += delta
        status = data[at]
        if status & 0x80:
            at += 1
        else:
            status = running
        if status < 0xF0:
            running = status
            n = 1 if status >> 4 in (0xC, 0xD) else 2
            events.append((tick, bytes([status]) + data[at:at + n]))
            at += n
        else:
            start = at - 1
            if status == 0xFF:
                at += 1
            length = 0
            while True:
                c = data[at]
                at += 1
                length = length << 7 | (c & 0x7F)
                if not c & 0x80:
                    break
            at += length
            if status == 0xFF and data[start + 1] == 0x2F:
                break
            events.append((tick, data[start:at]))
    return events


def main(src, dst):
    with open(src, "rb") as f:
        data = f.read()
    events = read_events(data)
    last = max(t for t, e in events if e[0] < 0xF0 or e[:2] == b"\xff\x51")
    doubled = events + [(t + last, e) for t, e in events]
    division = int.from_bytes(data[12:14], "big")
    with open(dst, "wb") as f:
        f.write(smf.smf0(doubled, division))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
