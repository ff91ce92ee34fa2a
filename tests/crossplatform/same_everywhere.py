"""The Linux and the Windows simulator (under Wine) play the same game: for bot games of
several days with shows, under several seeds, and for a registration with scripted dialogs,
they write the same traces and event logs byte for byte, PNG frames with the same pixels,
the same settings files, and effect audio with the same samples. The music is compared
apart: Windows has no synthesiser here, so the Linux run is given a soundfont that does not
load and is silent too.

The WebAssembly simulator under node is compared the same way (--other WebAssembly): it
has no synthesiser and no HTTP library either.

usage: same_everywhere.py LINUX_BUILD WINDOWS_SIM [--with-transport] [--other NAME] -- RUNNER...
  LINUX_BUILD    the Linux build folder (apps/zavelle-sim/zavelle-sim, zavelle-botkeys)
  WINDOWS_SIM    zavelle-sim.exe (or the other build's simulator)
  RUNNER...      the command that runs it (Wine with the build's prefix, or node)
  --other NAME   how the messages name the other build (default Windows)
  --with-transport  the Windows simulator has an HTTP library: also compare a registration
                 whose request is refused by the score server's port
Exit status 77 when the Linux build is not there.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import wave

from PIL import Image

BOT_SEEDS = (7, 1234, 20260)
BOT_PASSES = 20000
PNG_EVERY = 997

REG_KEYS = """5 SPACE tap
60 SPACE down
160 SPACE up
200 command 40025
300 command 40002
1350 command 40026
1360 command 40031
"""
REG_DIALOGS = """135 press 6
131 type 1003 anna@example.se
131 type 1004 hemligt&x=1
131 press 1
box ok
129 press 1
380 type 1017 friend@example.se
380 press 1
box no
"""
OTHER = "Windows"
SILENT_MUSIC = "[Values]\nsoundFont=string:/nonexistent/zavelle-none.sf2\n"


class Comparison:
    def __init__(self):
        self.counts = {}
        self.failures = []

    def count(self, kind):
        self.counts[kind] = self.counts.get(kind, 0) + 1

    def fail(self, what):
        self.failures.append(what)
        print("DIFFERENT:", what)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pixels(path):
    with Image.open(path) as image:
        rgba = image.convert("RGBA")
        return rgba.size, rgba.tobytes()


def samples(path):
    with wave.open(path, "rb") as w:
        return w.getparams(), w.readframes(w.getnframes())


def compare_files(cmp, kind, linux, windows):
    if not os.path.exists(windows):
        cmp.fail("%s: the %s run wrote no %s" % (kind, OTHER, windows))
        return
    cmp.count(kind)
    if read(linux) != read(windows):
        cmp.fail("%s %s" % (kind, os.path.basename(linux)))


def proof_without_build(data):
    """A proof's bytes without its build id and checksum: what the game recorded."""
    length = data[8]
    return data[:8] + data[9 + length:-4]


def compare_proofs(cmp, linux, windows, linux_sim):
    """The two proofs record the same game (only the build id differs), and the Windows
    one verifies with the Linux replayer to the same result as the Linux one."""
    cmp.count("proofs")
    a, b = read(linux), read(windows)
    if len(a) < 13 or proof_without_build(a) != proof_without_build(b):
        cmp.fail("proof %s" % os.path.basename(windows))
        return
    verdicts = []
    for path in (linux, windows):
        r = subprocess.run(linux_sim + ["--verify", path], capture_output=True, timeout=120)
        verdict = json.loads(r.stdout) if r.stdout else {}
        if r.returncode != 0 or verdict.get("verdict") != "verified":
            cmp.fail("proof %s does not verify: %s" % (path, r.stdout.decode(errors="replace")))
        verdict.pop("buildId", None)
        verdicts.append(verdict)
    if verdicts[0] != verdicts[1]:
        cmp.fail("proof %s: verdicts %s and %s" % (os.path.basename(windows), *verdicts))


def compare_pngs(cmp, linux_dir, windows_dir):
    names = sorted(n for n in os.listdir(linux_dir) if n.endswith(".png"))
    if not names:
        cmp.fail("no PNG frames in %s" % linux_dir)
    if names != sorted(n for n in os.listdir(windows_dir) if n.endswith(".png")):
        cmp.fail("PNG frames: other file names in %s" % windows_dir)
        return
    for name in names:
        cmp.count("PNG frames")
        if pixels(os.path.join(linux_dir, name)) != pixels(os.path.join(windows_dir, name)):
            cmp.fail("PNG frame %s" % os.path.join(os.path.basename(linux_dir), name))


def compare_audio(cmp, linux, windows):
    (lp, ld), (wp, wd) = samples(linux), samples(windows)
    cmp.count("effect audio")
    if lp != wp or ld != wd:
        cmp.fail("effect audio samples")
    # Something was heard: the comparison is not one of two silences.
    if not any(ld[i] or ld[i + 1] for i in range(0, len(ld), 2)):
        cmp.fail("the effect audio is silent")


def compare_trees(cmp, kind, linux_dir, windows_dir):
    def files(root):
        found = []
        for folder, _, names in os.walk(root):
            found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
        return sorted(found)

    linux, windows = files(linux_dir), files(windows_dir)
    if linux != windows:
        cmp.fail("%s: files %s against %s" % (kind, linux, windows))
        return
    for name in linux:
        compare_files(cmp, kind, os.path.join(linux_dir, name), os.path.join(windows_dir, name))


def main(argv):
    if "--" not in argv:
        print(__doc__)
        return 2
    split = argv.index("--")
    args, runner = argv[1:split], argv[split + 1 :]
    global OTHER
    with_transport = "--with-transport" in args
    args = [a for a in args if a != "--with-transport"]
    if "--other" in args:
        at = args.index("--other")
        OTHER = args[at + 1]
        del args[at : at + 2]
    linux_build, windows_sim = args
    linux_sim = os.path.join(linux_build, "apps", "zavelle-sim", "zavelle-sim")
    botkeys = os.path.join(linux_build, "zavelle-botkeys")
    if not (os.access(linux_sim, os.X_OK) and os.access(botkeys, os.X_OK)):
        print("no Linux build at %s: nothing to compare with" % linux_build)
        return 77

    sims = {"linux": [linux_sim], "windows": runner + [windows_sim]}
    cmp = Comparison()
    work = tempfile.mkdtemp(prefix="zavelle-same-")
    try:
        def run(side, options):
            out = os.path.join(work, side)
            os.makedirs(out, exist_ok=True)
            r = subprocess.run(sims[side] + options, cwd=out, capture_output=True, timeout=600)
            if r.returncode != 0:
                cmp.fail("%s run %s: exit %d: %s" % (side, options, r.returncode,
                                                     r.stderr.decode(errors="replace")))
            return out, r

        def both(name, options, config=None):
            outs = {}
            for side in sims:
                out = os.path.join(work, side)
                png = os.path.join(out, name + "-png")
                os.makedirs(png, exist_ok=True)
                extra = []
                if config is not None:
                    folder = os.path.join(out, name + "-config")
                    if config:
                        os.makedirs(os.path.join(folder, "SOFTWARE", "ovuno"))
                        with open(os.path.join(folder, "SOFTWARE", "ovuno", "Zavelle.ini"),
                                  "w") as f:
                            f.write(config)
                    extra = ["--config", folder]
                run(side, [o.replace("@", os.path.join(out, name)) for o in options] + extra)
                outs[side] = os.path.join(out, name)
            return outs["linux"], outs["windows"]

        # Bot games of several days with shows, from the title to game over and again.
        for seed in BOT_SEEDS:
            keys = os.path.join(work, "bot%d.keys" % seed)
            with open(keys, "wb") as f:
                f.write(subprocess.run([botkeys, str(seed), str(BOT_PASSES)], check=True,
                                       capture_output=True).stdout)
            name = "bot%d" % seed
            linux, windows = both(name, ["--seed", str(seed), "--keys", keys, "--frames",
                                         str(BOT_PASSES), "--trace", "@.trace", "--png",
                                         "@-png", "--every", str(PNG_EVERY), "--record",
                                         "@.proof"])
            compare_files(cmp, "traces", linux + ".trace", windows + ".trace")
            compare_proofs(cmp, linux + ".proof", windows + ".proof", sims["linux"])
            compare_pngs(cmp, linux + "-png", windows + "-png")
            with open(linux + ".trace") as f:
                days = max(json.loads(line)["day"] for line in f)
            print("seed %d: %d passes, up to day %d" % (seed, BOT_PASSES, days))
            if days < 2:
                cmp.fail("seed %d: the bot's game never reaches a second day" % seed)

        # The trace on standard output: the same bytes (no newline translation on Windows).
        keys = os.path.join(work, "bot7.keys")
        outputs = [run(side, ["--seed", "7", "--keys", keys, "--frames", "400", "--trace",
                              "-"])[1].stdout for side in sims]
        cmp.count("traces")
        if outputs[0] != outputs[1] or not outputs[0]:
            cmp.fail("trace on standard output")

        # Effect audio, the music silent on both.
        linux, windows = both("audio", ["--seed", "7", "--keys", keys, "--frames", "3000",
                                        "--audio", "@.wav"], config=SILENT_MUSIC)
        compare_audio(cmp, linux + ".wav", windows + ".wav")

        # A registration with scripted dialogs: a new best, the login typed in, the
        # information dialogs, a language switch, the settings in files. Here no HTTP
        # library is found on either side.
        reg_keys = os.path.join(work, "reg.keys")
        reg_dialogs = os.path.join(work, "reg.dialogs")
        with open(reg_keys, "w") as f:
            f.write(REG_KEYS)
        with open(reg_dialogs, "w") as f:
            f.write(REG_DIALOGS)
        scenarios = [("reg-nolib", ["--set", "httpLibrary=zavelle-no-such-library"])]
        if with_transport:
            scenarios.append(("reg-refused", ["--set", "scoreServer=127.0.0.1:9"]))
        for name, settings in scenarios:
            linux, windows = both(name, ["--seed", "0", "--keys", reg_keys, "--frames", "1500",
                                         "--dialogs", reg_dialogs, "--log", "@.log", "--trace",
                                         "@.trace", "--png", "@-png", "--every", "50"]
                                  + settings, config="")
            compare_files(cmp, "event logs", linux + ".log", windows + ".log")
            compare_files(cmp, "traces", linux + ".trace", windows + ".trace")
            compare_pngs(cmp, linux + "-png", windows + "-png")
            compare_trees(cmp, "settings files", linux + "-config", windows + "-config")
            if not read(linux + ".log"):
                cmp.fail("%s: the event log is empty" % name)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("compared: " + ", ".join("%d %s" % (n, kind) for kind, n in cmp.counts.items()))
    if cmp.failures:
        print("%d different" % len(cmp.failures))
        return 1
    print("all the same")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
