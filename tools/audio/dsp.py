"""Small deterministic DSP kit for the game's 8-bit sound effects.

Everything works on float64 numpy arrays in [-1, 1]. Randomness comes only from
seeded legacy RandomState generators, whose streams numpy keeps stable.
"""
import math
import os
import shutil
import struct
import subprocess
import tempfile
import wave

import numpy as np


def rng(seed):
    return np.random.RandomState(seed)


def samples(seconds, rate):
    return int(seconds * rate + 0.5)


def timeline(n, rate):
    return np.arange(n) / rate


def place(dst, src, start):
    """Add src into dst from sample index start, clipping at the ends."""
    if start >= len(dst) or start + len(src) <= 0:
        return dst
    a = max(0, start)
    b = min(len(dst), start + len(src))
    dst[a:b] += src[a - start:b - start]
    return dst


def place_circular(dst, src, start):
    """Add src into dst wrapping around its end (for loops)."""
    n = len(dst)
    idx = (np.arange(len(src)) + start) % n
    np.add.at(dst, idx, src)
    return dst


def exp_decay(n, rate, tau):
    return np.exp(-np.arange(n) / (rate * tau))


def fade(x, rate, fade_in=0.002, fade_out=0.040):
    """Raised-cosine fades so one-shots start and end at silence without a click."""
    y = x.copy()
    i = max(1, samples(fade_in, rate))
    o = max(1, samples(fade_out, rate))
    y[:i] *= 0.5 - 0.5 * np.cos(np.pi * np.arange(i) / i)
    y[len(y) - o:] *= 0.5 + 0.5 * np.cos(np.pi * (np.arange(o) + 1) / o)
    return y


def biquad(x, kind, freq, rate, q=0.707):
    """RBJ cookbook biquad: 'lp', 'hp' or 'bp' (constant peak gain)."""
    w = 2 * math.pi * freq / rate
    cw, sw = math.cos(w), math.sin(w)
    alpha = sw / (2 * q)
    if kind == "lp":
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
    elif kind == "hp":
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
    elif kind == "bp":
        b = [alpha, 0.0, -alpha]
    else:
        raise ValueError(kind)
    a = [1 + alpha, -2 * cw, 1 - alpha]
    b0, b1, b2 = (v / a[0] for v in b)
    a1, a2 = a[1] / a[0], a[2] / a[0]
    y = np.zeros_like(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, v in enumerate(x.tolist()):
        out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1 = x1, v
        y2, y1 = y1, out
        y[i] = out
    return y


def periodic_noise(n, rate, lo, hi, seed, tilt=0.0):
    """Noise band-limited to [lo, hi] Hz that repeats exactly every n samples.

    Built from whole cycles per period, so its end runs into its start.
    tilt < 0 makes it darker (amplitude ~ f**tilt)."""
    r = rng(seed)
    bins = n // 2 + 1
    f = np.arange(bins) * rate / n
    mag = np.where((f >= lo) & (f <= hi), 1.0, 0.0)
    with np.errstate(divide="ignore"):
        mag = mag * np.where(f > 0, np.power(np.maximum(f, 1e-9), tilt), 0.0)
    phase = r.uniform(0, 2 * np.pi, bins)
    y = np.fft.irfft(mag * np.exp(1j * phase), n)
    return y / (np.max(np.abs(y)) + 1e-12)


def additive(t, freqs, amps, rate, phases=None):
    """Sum of sines, dropping partials above 0.45 of the rate (no aliasing)."""
    y = np.zeros_like(t)
    for k, (f, a) in enumerate(zip(freqs, amps)):
        if f <= 0 or f >= 0.45 * rate:
            continue
        ph = 0.0 if phases is None else phases[k]
        y += a * np.sin(2 * np.pi * f * t + ph)
    return y


def resample(x, src_rate, dst_rate, taps=64):
    """Windowed-sinc resampling (Blackman window), cut-off below both Nyquists."""
    if src_rate == dst_rate:
        return x.copy()
    n_out = int(len(x) * dst_rate / src_rate)
    cutoff = 0.45 * min(src_rate, dst_rate) / src_rate  # cycles per source sample
    pos = np.arange(n_out) * src_rate / dst_rate
    base = np.floor(pos).astype(int)
    y = np.zeros(n_out)
    for k in range(-taps, taps + 1):
        idx = base + k
        d = pos - idx
        w = 0.42 + 0.5 * np.cos(np.pi * d / (taps + 1)) + 0.08 * np.cos(2 * np.pi * d / (taps + 1))
        h = 2 * cutoff * np.sinc(2 * cutoff * d) * w
        valid = (idx >= 0) & (idx < len(x))
        y[valid] += h[valid] * x[idx[valid]]
    return y


def _read_wave(path):
    with wave.open(path, "rb") as w:
        src_rate = w.getframerate()
        raw = w.readframes(w.getnframes())
    return np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0, src_rate


def _speak(argv_for, rate, tool):
    exe = shutil.which(tool)
    if exe is None:
        raise RuntimeError("%s is needed to regenerate the voices" % tool)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "v.wav")
        subprocess.run([exe, *argv_for(path)], check=True, stdout=subprocess.DEVNULL)
        x, src_rate = _read_wave(path)
    return resample(x, src_rate, rate)


def espeak(text, voice, rate, pitch=50, speed=160):
    """Speak text with espeak-ng (formant synthesis) into floats at the given rate."""
    return _speak(lambda path: ["-v", voice, "-p", str(pitch), "-s", str(speed), "-w", path, text],
                  rate, "espeak-ng")


def flite(text, voice, rate):
    """Speak text with one of flite's built-in voices into floats at the given rate."""
    return _speak(lambda path: ["-voice", voice, "-t", text, "-o", path], rate, "flite")


def trim(x, threshold=0.01):
    """Cut leading and trailing near-silence."""
    idx = np.nonzero(np.abs(x) > threshold * np.max(np.abs(x)))[0]
    if len(idx) == 0:
        return x
    return x[idx[0]:idx[-1] + 1]


def stretch_to(x, n):
    """Change length to n samples by resampling (shifts pitch with it)."""
    pos = np.linspace(0, len(x) - 1, n)
    return np.interp(pos, np.arange(len(x)), x)


def bend(x, ratio):
    """Varispeed: ratio(u) is the playback speed at fraction u of the input;
    a rising ratio raises the pitch (and shortens) towards the end."""
    u = np.arange(len(x)) / max(1, len(x) - 1)
    t_out = np.concatenate([[0.0], np.cumsum(1.0 / ratio(u))[:-1]])
    n = int(t_out[-1])
    return np.interp(np.arange(n), t_out, x)


def loop_crossfade(x, n):
    """n samples that loop seamlessly: the material after n is faded into the start."""
    f = len(x) - n
    if f <= 0:
        raise ValueError("need material beyond the loop length to crossfade")
    out = x[:n].copy()
    w = np.sin(0.5 * np.pi * np.arange(f) / f)
    out[:f] = x[:f] * w + x[n:n + f] * np.cos(0.5 * np.pi * np.arange(f) / f)
    return out


def normalize(x, peak_dbfs=-1.0):
    return x * (10 ** (peak_dbfs / 20) / (np.max(np.abs(x)) + 1e-12))


def normalize_rms(x, rms_dbfs):
    y = x * (10 ** (rms_dbfs / 20) / (np.sqrt(np.mean(x * x)) + 1e-12))
    if np.max(np.abs(y)) > 10 ** (-1.0 / 20):
        raise ValueError("too peaky for %.1f dBFS RMS without going over -1 dBFS" % rms_dbfs)
    return y


def to_u8(x, seed):
    """Quantise to unsigned 8-bit with TPDF dither; silence is 128."""
    r = rng(seed)
    d = (r.uniform(-0.5, 0.5, len(x)) + r.uniform(-0.5, 0.5, len(x)))
    # Dither fades with the signal so silent ends stay exactly 128.
    env = np.minimum(1.0, np.abs(x) * 128 * 4)
    v = np.round(x * 128 + 128 + d * env)
    return np.clip(v, 1, 255).astype(np.uint8)


def wave_bytes(data, rate, fact):
    """RIFF/WAVE, 8-bit mono PCM. With fact: an 18-byte fmt (cbSize 0) and a
    fact chunk holding the sample count; without: a 16-byte fmt and no fact."""
    pcm = bytes(data)
    if fact:
        fmt = struct.pack("<HHIIHHH", 1, 1, rate, rate, 1, 8, 0)
    else:
        fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if fact:
        body += b"fact" + struct.pack("<II", 4, len(pcm))
    body += b"data" + struct.pack("<I", len(pcm)) + pcm
    if len(pcm) % 2:
        body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write_wave(path, data, rate, fact):
    with open(path, "wb") as f:
        f.write(wave_bytes(data, rate, fact))
