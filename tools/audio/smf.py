"""Standard MIDI file writer: format 0, one track."""
import struct


def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def track_bytes(events):
    """events: (tick, payload bytes) in playing order; ticks never decrease."""
    out = bytearray()
    now = 0
    for tick, payload in events:
        if tick < now:
            raise ValueError("events out of order at tick %d" % tick)
        out += varlen(tick - now) + payload
        now = tick
    out += varlen(0) + b"\xff\x2f\x00"
    return bytes(out)


def smf0(events, division):
    track = track_bytes(events)
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
    return header + b"MTrk" + struct.pack(">I", len(track)) + track


def meta(kind, data):
    return bytes([0xFF, kind]) + varlen(len(data)) + data


def sysex(data):
    """data: the bytes after F0, ending with F7."""
    return b"\xf0" + varlen(len(data)) + data


def tempo(bpm):
    us = int(round(60000000 / bpm))
    return meta(0x51, us.to_bytes(3, "big"))


def note_on(ch, key, vel):
    return bytes([0x90 | ch, key, vel])


def note_off(ch, key):
    return bytes([0x80 | ch, key, 0x40])


def program(ch, prog):
    return bytes([0xC0 | ch, prog])


def control(ch, num, value):
    return bytes([0xB0 | ch, num, value])


def pitch_bend(ch, value):
    """value 0 .. 16383, 8192 = centre"""
    return bytes([0xE0 | ch, value & 0x7F, value >> 7 & 0x7F])
