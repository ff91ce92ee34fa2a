"""Renders the game's music for the page at build time: FluidSynth with Debian's FluidR3 GM
soundfont (MIT licence), with the desktop synthesiser's settings (gain 0.5, reverb on, chorus
off, 64 voices), cut to exactly one pass through the piece so that the page can loop it
sample for sample, then compressed with Opus. Writes OUT.opus and OUT.frames (the loop's
length in frames at 44100 Hz).

usage: render_music.py MIDI SOUNDFONT OUT
"""
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100


def midi_seconds(data):
    """The time of the last event of the piece (its end of track), following tempo changes."""
    if data[:4] != b"MThd":
        raise ValueError("not a MIDI file")
    _, tracks, division = struct.unpack(">HHH", data[8:14])
    if division & 0x8000:
        raise ValueError("SMPTE time is not supported")
    at = 8 + struct.unpack(">I", data[4:8])[0]
    tempos = []  # (tick, microseconds a quarter)
    end_tick = 0
    for _ in range(tracks):
        if data[at:at + 4] != b"MTrk":
            raise ValueError("a track is missing")
        length = struct.unpack(">I", data[at + 4:at + 8])[0]
        pos, stop, tick, status = at + 8, at + 8 + length, 0, 0
        while pos < stop:
            delta = 0
            while True:
                b = data[pos]; pos += 1
                delta = (delta << 7) | (b & 0x7F)
                if not b & 0x80:
                    break
            tick += delta
            b = data[pos]
            if b & 0x80:
                status = b; pos += 1
            if status == 0xFF:
                kind = data[pos]; pos += 1
                n = 0
                while True:
                    c = data[pos]; pos += 1
                    n = (n << 7) | (c & 0x7F)
                    if not c & 0x80:
                        break
                if kind == 0x51:
                    tempos.append((tick, int.from_bytes(data[pos:pos + 3], "big")))
                pos += n
            elif status in (0xF0, 0xF7):
                n = 0
                while True:
                    c = data[pos]; pos += 1
                    n = (n << 7) | (c & 0x7F)
                    if not c & 0x80:
                        break
                pos += n
            else:
                pos += 1 if status & 0xF0 in (0xC0, 0xD0) else 2
        end_tick = max(end_tick, tick)
        at = stop
    tempos.sort()
    seconds, last_tick, tempo = 0.0, 0, 500000
    for tick, value in tempos:
        if tick > end_tick:
            break
        seconds += (tick - last_tick) * tempo / 1e6 / division
        last_tick, tempo = tick, value
    return seconds + (end_tick - last_tick) * tempo / 1e6 / division


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    midi, soundfont, out = argv[1:]
    with open(midi, "rb") as f:
        frames = round(midi_seconds(f.read()) * RATE)
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "raw.wav")
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-g", "0.5", "-r", str(RATE),
                        "-o", "synth.reverb.active=1", "-o", "synth.chorus.active=0",
                        "-o", "synth.polyphony=64", "-o", "synth.cpu-cores=1",
                        "-F", raw, soundfont, midi], check=True, stdin=subprocess.DEVNULL)
        with wave.open(raw, "rb") as w:
            if w.getframerate() != RATE or w.getnchannels() != 2:
                raise ValueError("unexpected render format")
            width = w.getsampwidth()
            pcm = w.readframes(w.getnframes())
        frame_bytes = 2 * width
        pcm = pcm[:frames * frame_bytes].ljust(frames * frame_bytes, b"\0")
        cut = os.path.join(work, "loop.wav")
        with wave.open(cut, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(width)
            w.setframerate(RATE)
            w.writeframes(pcm)
        subprocess.run(["opusenc", "--quiet", "--bitrate", "80", cut, out + ".opus"], check=True)
    with open(out + ".frames", "w") as f:
        f.write("%d\n" % frames)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
