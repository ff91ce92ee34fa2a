"""Makes the browser program's bundle: the module, the page's script and stylesheet (and the
music, when rendered) under names that carry a hash of their content, index.html naming them,
and a .gz beside the module for the server to send compressed (it compresses text itself).

usage: bundle.py BUNDLE_DIR SOURCE_DIR CORE_JS CORE_WASM [MUSIC_OPUS MUSIC_FRAMES_FILE]
"""
import gzip
import hashlib
import os
import shutil
import sys


def hashed(bundle, path, stem, ext):
    with open(path, "rb") as f:
        data = f.read()
    name = "%s.%s.%s" % (stem, hashlib.sha256(data).hexdigest()[:12], ext)
    with open(os.path.join(bundle, name), "wb") as f:
        f.write(data)
    return name


def main(argv):
    if len(argv) not in (5, 7):
        print(__doc__)
        return 2
    bundle, source, core_js, core_wasm = argv[1:5]
    if os.path.isdir(bundle):
        shutil.rmtree(bundle)
    os.makedirs(bundle)
    names = {
        "@CORE@": hashed(bundle, core_js, "zavelle-core", "js"),
        "@WASM@": hashed(bundle, core_wasm, "zavelle-core", "wasm"),
        "@SCRIPT@": hashed(bundle, os.path.join(source, "zavelle.js"), "zavelle", "js"),
        "@STYLE@": hashed(bundle, os.path.join(source, "style.css"), "style", "css"),
    }
    with open(os.path.join(source, "index.html"), encoding="utf-8") as f:
        page = f.read()
    if len(argv) == 7:
        music = hashed(bundle, argv[5], "music", "opus")
        with open(argv[6]) as f:
            frames = int(f.read().strip())
        page = page.replace('data-wasm="@WASM@"', 'data-wasm="@WASM@" data-music="%s" '
                            'data-music-frames="%d"' % (music, frames))
    for key, name in names.items():
        page = page.replace(key, name)
    with open(os.path.join(bundle, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)
    for name in os.listdir(bundle):
        if not name.endswith(".wasm"):
            continue
        path = os.path.join(bundle, name)
        with open(path, "rb") as f, open(path + ".gz", "wb") as out:
            with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0) as g:
                g.write(f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
