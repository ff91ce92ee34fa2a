"""The seven sound effects, written as synthesis recipes.

Each recipe returns float samples at its rate; make_effects normalises them,
quantises to 8 bits and writes the WAVE files.
"""
import numpy as np

import dsp

RATE = 11025
WARN_RATE = 8000


def glass(t, f0, tau, detune=1.0):
    """One glass ringing: a few inharmonic modes with their own decays."""
    modes = [(1.0, 1.0, 1.0), (2.32, 0.45, 0.55), (3.86, 0.25, 0.35)]
    y = np.zeros_like(t)
    for ratio, amp, tscale in modes:
        f = f0 * ratio * detune
        if f < 0.45 * RATE:
            y += amp * np.sin(2 * np.pi * f * t) * np.exp(-t / (tau * tscale))
    return y


def click(n, seed, lo=2500, hi=5000, tau=0.002):
    noise = dsp.periodic_noise(n, RATE, lo, hi, seed)
    return noise * dsp.exp_decay(n, RATE, tau)


def effect_403():
    """Two glasses touching, twice: a satisfied table's toast ("clink-clink")."""
    n = dsp.samples(0.82, RATE)
    out = np.zeros(n)
    for start, gain, f0 in [(0.004, 1.0, 1310.0), (0.17, 0.75, 1480.0)]:
        m = n - dsp.samples(start, RATE)
        t = dsp.timeline(m, RATE)
        ring = glass(t, f0, 0.2) + 0.8 * glass(t, f0, 0.18, detune=1.043)
        hit = 0.3 * click(m, 11 + int(start * 100))
        dsp.place(out, gain * (ring + hit), dsp.samples(start, RATE))
    return out


def effect_405():
    """The till: a drawer clack, a bright register bell and a few coins."""
    n = dsp.samples(0.75, RATE)
    out = np.zeros(n)
    t = dsp.timeline(n, RATE)
    # drawer clack: a damped low knock plus a short noise burst
    knock = np.sin(2 * np.pi * 180 * t) * dsp.exp_decay(n, RATE, 0.012)
    out += 0.5 * knock + 0.5 * click(n, 21, 800, 3000, 0.006)
    # bell "ching" from 40 ms, two bell strikes a fifth apart
    for start, f0, gain in [(0.04, 2093.0, 1.0), (0.13, 2637.0, 0.8)]:
        m = n - dsp.samples(start, RATE)
        tb = dsp.timeline(m, RATE)
        bell = dsp.additive(tb, [f0, f0 * 2.0, f0 * 0.5, f0 * 1.5], [1.0, 0.3, 0.35, 0.2], RATE)
        bell *= np.exp(-tb / 0.2)
        dsp.place(out, gain * bell, dsp.samples(start, RATE))
    # coins falling into the drawer
    r = dsp.rng(22)
    for k in range(7):
        start = 0.22 + 0.05 * k + r.uniform(0, 0.03)
        f = r.uniform(3200, 4600)
        m = dsp.samples(0.06, RATE)
        tc = dsp.timeline(m, RATE)
        ping = np.sin(2 * np.pi * f * tc) * np.exp(-tc / 0.015) * (0.45 - 0.04 * k)
        dsp.place(out, ping, dsp.samples(start, RATE))
    return out


def effect_406():
    """A small crowd cheering: applause with a whistle over it."""
    n = dsp.samples(1.75, RATE)
    out = np.zeros(n)
    r = dsp.rng(31)
    clap_len = dsp.samples(0.03, RATE)
    for person in range(30):
        centre = r.uniform(900, 2200)
        period = r.uniform(0.18, 0.26)
        t0 = r.uniform(0.0, period)
        shape = dsp.biquad(r.uniform(-1, 1, clap_len), "bp", centre, RATE, 1.2)
        shape *= dsp.exp_decay(clap_len, RATE, 0.008)
        while t0 < 1.7:
            dsp.place(out, shape * r.uniform(0.6, 1.0), dsp.samples(t0, RATE))
            t0 += period * r.uniform(0.9, 1.1)
    # whistle: a rising then falling pitch with vibrato
    t = dsp.timeline(n, RATE)
    on = (t > 0.25) & (t < 0.95)
    pitch = 2000 + 700 * np.sin(np.pi * np.clip((t - 0.25) / 0.7, 0, 1)) + 40 * np.sin(2 * np.pi * 6 * t)
    phase = 2 * np.pi * np.cumsum(pitch) / RATE
    env = np.where(on, np.sin(np.pi * np.clip((t - 0.25) / 0.7, 0, 1)) ** 0.5, 0.0)
    out = out / (np.max(np.abs(out)) + 1e-12) + 0.28 * env * np.sin(phase)
    # swell in, hold, die away
    out *= np.minimum(1.0, t / 0.08) * np.clip((1.75 - t) / 0.7, 0, 1) ** 1.5
    return out


# who is talking in the background: (engine, voice, speed ratio, words)
CHATTER = [
    ("espeak", "sv", 1.0, "Ska vi ta en till? Ja gärna, en öl till mig."),
    ("flite", "rms", 1.08, "So I told him, no way, not tonight, we are going out."),
    ("flite", "slt", 0.95, "Oh really? That is so funny, I love this place."),
    ("espeak", "sv+f3", 1.0, "Vad trevligt, skål för det!"),
    ("flite", "awb", 1.12, "Did you see the show? She dances so well."),
]


def talker(engine, voice, ratio, text):
    if engine == "espeak":
        return dsp.espeak(text, voice, RATE, pitch=45, speed=170)
    v = dsp.flite(text, voice, 16000)
    v = dsp.bend(v, lambda u: np.full_like(u, ratio))  # a different speaker's pitch
    return dsp.resample(v, 16000, RATE)


def effect_407():
    """Bar room chatter: several voices talking over each other at a distance,
    with the room's low hum, cut to an exact loop."""
    n = dsp.samples(1.07, RATE)
    fade_len = dsp.samples(0.25, RATE)
    mix = np.zeros(n + fade_len)
    r = dsp.rng(44)
    for spec in CHATTER:
        v = dsp.trim(talker(*spec))
        start = int(r.uniform(0, max(1, len(v) - len(mix))))
        seg = v[start:start + len(mix)]
        dsp.place(mix, r.uniform(0.35, 1.0) * seg / (np.max(np.abs(v)) + 1e-12), 0)
    # distance: darker, and smeared by a few early reflections
    mix = dsp.biquad(mix, "lp", 1800, RATE, 0.6)
    room = mix.copy()
    for delay, gain in [(0.013, 0.5), (0.029, 0.35), (0.047, 0.25), (0.071, 0.15)]:
        d = dsp.samples(delay, RATE)
        room[d:] += gain * mix[:-d]
    loop = dsp.loop_crossfade(room, n)
    loop /= np.max(np.abs(loop))
    loop += 0.15 * dsp.periodic_noise(n, RATE, 60, 700, 42, tilt=-0.7)
    return loop


def effect_404():
    """Dance-show jingle: a bright I-IV-V-I brass hit figure over a disco beat."""
    bpm = 150.0
    beat = 60.0 / bpm
    n = dsp.samples(3.21, RATE)
    out = np.zeros(n)

    def midi(note):
        return 440.0 * 2 ** ((note - 69) / 12)

    def brass(note, dur, gain):
        m = dsp.samples(dur + 0.25, RATE)
        tt = dsp.timeline(m, RATE)
        f = midi(note)
        harm = [h for h in range(1, 40) if h * f < 0.45 * RATE]
        # brightness opens on the attack and closes as the note settles
        y = np.zeros(m)
        bright = 1.0 + 2.5 * np.exp(-tt / 0.05)
        for h in harm:
            y += np.sin(2 * np.pi * h * f * tt) / h * np.exp(-(h - 1) / (3.0 * bright))
        env = np.minimum(1.0, tt / 0.012) * np.where(tt < dur, 1.0 - 0.3 * tt / max(dur, 1e-3),
                                                       0.7 * np.exp(-(tt - dur) / 0.06))
        return gain * y * env

    def drum(kind, seed):
        m = dsp.samples(0.35, RATE)
        tt = dsp.timeline(m, RATE)
        if kind == "kick":
            sweep = 2 * np.pi * np.cumsum(50 + 110 * np.exp(-tt / 0.03)) / RATE
            return np.sin(sweep) * np.exp(-tt / 0.12)
        if kind == "clap":
            return dsp.periodic_noise(m, RATE, 800, 4000, seed) * np.exp(-tt / 0.05) * 0.8
        if kind == "hat":
            return dsp.periodic_noise(m, RATE, 4000, 5400, seed) * np.exp(-tt / 0.02) * 0.5
        return dsp.periodic_noise(m, RATE, 2500, 5400, seed) * np.exp(-tt / 0.3) * 0.6  # crash

    chords = [(0.0, [60, 64, 67, 72]), (0.75, [60, 64, 67, 72]), (1.5, [60, 64, 67, 72]),
              (2.0, [60, 65, 69, 72]), (2.75, [60, 65, 69, 72]), (3.5, [60, 65, 69, 72]),
              (4.0, [62, 67, 71, 74]), (4.75, [62, 67, 71, 74])]
    for at, notes in chords:
        for k in notes:
            dsp.place(out, brass(k, 0.2, 0.22), dsp.samples(at * beat, RATE))
    lead = [(0.0, 76, 0.4), (0.5, 79, 0.4), (1.0, 84, 0.4), (1.5, 79, 0.4),
            (2.0, 81, 0.4), (2.5, 84, 0.4), (3.0, 86, 0.4), (3.5, 84, 0.4),
            (4.0, 83, 0.4), (4.5, 86, 0.4), (5.0, 88, 0.5)]
    for at, k, d in lead:
        dsp.place(out, brass(k, d * beat, 0.32), dsp.samples(at * beat, RATE))
    # the final "ta-da": C major held to the end
    for k in [60, 64, 67, 72, 76, 84]:
        dsp.place(out, brass(k, 2.2 * beat, 0.2), dsp.samples(5.5 * beat, RATE))
    for b in range(6):
        dsp.place(out, drum("kick", 0) * 0.9, dsp.samples(b * beat, RATE))
        dsp.place(out, drum("hat", 50 + b), dsp.samples((b + 0.5) * beat, RATE))
        if b % 2:
            dsp.place(out, drum("clap", 60 + b), dsp.samples(b * beat, RATE))
    dsp.place(out, drum("kick", 0), dsp.samples(5.5 * beat, RATE))
    dsp.place(out, drum("crash", 70), dsp.samples(5.5 * beat, RATE))
    t = dsp.timeline(n, RATE)
    out *= np.clip((3.21 - t) / 0.6, 0, 1)
    return out


def fit(v, n, rate, lead=0.005, tail=0.02):
    """Put a spoken phrase into n samples, squeezing it a little if it is too long."""
    room = n - dsp.samples(lead + tail, rate)
    if len(v) > room:
        v = dsp.stretch_to(v, room)
    out = np.zeros(n)
    return dsp.place(out, v, dsp.samples(lead, rate))


def effect_408():
    """A guest calling for service: a rising "Hello?"."""
    n = dsp.samples(0.63, RATE)
    v = dsp.trim(dsp.flite("Hello?", "slt", RATE))
    return fit(dsp.biquad(v, "hp", 150, RATE), n, RATE)


def effect_412():
    """The bar owner's warning: a stern "Hey! Hey!" in a deep, rough voice."""
    n = dsp.samples(0.82, WARN_RATE)
    v = dsp.trim(dsp.flite("Hey! Hey!", "rms", 16000))
    # slowed a tenth: deeper and bigger; then soft saturation for grit, before
    # going down to 8 kHz so its overtones are filtered rather than folded back
    v = dsp.bend(v, lambda u: np.full_like(u, 0.9))
    v = dsp.resample(np.tanh(2.5 * v / np.max(np.abs(v))), 16000, WARN_RATE)
    return fit(dsp.biquad(v, "hp", 90, WARN_RATE), n, WARN_RATE)


# id -> (recipe, rate, has fact chunk, looping)
EFFECTS = {
    403: (effect_403, RATE, True, False),
    404: (effect_404, RATE, True, False),
    405: (effect_405, RATE, True, False),
    406: (effect_406, RATE, True, False),
    407: (effect_407, RATE, True, True),
    408: (effect_408, RATE, True, False),
    412: (effect_412, WARN_RATE, False, False),
}
