#!/usr/bin/env bash
# Plays a fixed set of simulator runs and prints one checksum line per output file (traces,
# event logs, PNG frames, WAV audio), so that two builds can be compared:
#   tools/sim-fingerprints.sh BUILD_DIR > before.txt; ... ; diff before.txt after.txt
# Every file is compared byte for byte except the PNG frames, whose decoded pixels are (size
# and RGBA of every pixel): the compressed bytes depend on the PNG writer.
set -euo pipefail
build=${1:?usage: sim-fingerprints.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
sim=$build/apps/zavelle-sim/zavelle-sim
bot=$build/zavelle-botkeys
out=$(mktemp -d)
mkdir -p "$out/png7" "$out/png1234" "$out/pngreg"
trap 'rm -rf "$out"' EXIT

# Bot games of several days with shows, from the title to game over and again.
for seed in 7 1234; do
  "$bot" $seed 20000 > "$out/bot$seed.keys"
  "$sim" --seed $seed --keys "$out/bot$seed.keys" --frames 20000 --trace "$out/bot$seed.trace" \
    --png "$out/png$seed" --every 997
done
"$sim" --seed 7 --keys "$out/bot7.keys" --frames 3000 --audio "$out/bot7.wav"

# A game with a new best, the registration typed in (the server refuses), a language switch,
# the information dialogs, and the settings kept in files.
cat > "$out/reg.keys" <<'KEYS'
5 SPACE tap
60 SPACE down
160 SPACE up
200 command 40025
300 command 40002
1350 command 40026
1360 command 40031
KEYS
cat > "$out/reg.dialogs" <<'DIALOGS'
135 press 6
131 type 1003 anna@example.se
131 type 1004 hemligt&x=1
131 press 1
box ok
129 press 1
380 type 1017 friend@example.se
380 press 1
box no
DIALOGS
"$sim" --seed 0 --keys "$out/reg.keys" --frames 1500 --dialogs "$out/reg.dialogs" \
  --log "$out/reg.log" --config "$out/config" --set scoreServer=127.0.0.1:9 \
  --trace "$out/reg.trace" --png "$out/pngreg" --every 50
cd "$out"
find . -type f ! -name '*.keys' ! -name '*.dialogs' ! -name '*.png' | sort | xargs sha256sum
find . -type f -name '*.png' | sort | /usr/bin/python3 -c '
import hashlib, sys
from PIL import Image
for name in sys.stdin.read().split():
    with Image.open(name) as image:
        pixels = image.convert("RGBA")
        digest = hashlib.sha256(b"%dx%d:" % pixels.size + pixels.tobytes()).hexdigest()
    print("%s  %s (pixels)" % (digest, name))
'
