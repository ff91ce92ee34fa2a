"""Writes the seven WAVE effects into an output folder: make_effects.py OUTDIR"""
import os
import sys

import numpy as np

import dsp
import effects


AMBIENCE_RMS_DBFS = -19.0


def build(outdir):
    for rid, (recipe, rate, fact, looping) in sorted(effects.EFFECTS.items()):
        x = recipe()
        if looping:
            # the ambience is a bed under everything else: set by its loudness
            x = dsp.normalize_rms(x, AMBIENCE_RMS_DBFS)
        else:
            x = dsp.normalize(dsp.fade(x, rate), -1.0)
        data = dsp.to_u8(x, seed=rid)
        dsp.write_wave(os.path.join(outdir, "%d.wav" % rid), data, rate, fact)
        v = data.astype(np.float64) - 128
        peak = np.max(np.abs(v))
        rms = np.sqrt(np.mean(v * v))
        print("%d.wav  %5d Hz  %.3f s  peak %.1f dBFS  rms %.1f dBFS"
              % (rid, rate, len(data) / rate, 20 * np.log10(peak / 128), 20 * np.log10(rms / 128)))


if __name__ == "__main__":
    build(sys.argv[1])
