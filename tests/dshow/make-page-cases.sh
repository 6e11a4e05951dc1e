#!/usr/bin/env bash
# Makes the property page tests' references with the Linux renderer: each page as `ulvetta snapshot` draws it
# (raw 750 x 167 RGB, for the Windows test to read), the settings after scripted events, and a music-like
# stereo file for streaming while the page opens and closes.
# Usage: make-page-cases.sh OUTDIR ULVETTA
set -euo pipefail
out="$1"
cli="$2"
[ -x "$cli" ] || { echo "the page tests need the Linux renderer at $cli: build the native preset first" >&2; exit 1; }
rm -rf "$out" && mkdir -p "$out" && cd "$out"

raw() {  # PNG -> raw RGB rows, top to bottom
  # Debian's own interpreter, where the imaging package is installed.
  /usr/bin/python3 -c 'import sys; from PIL import Image; open(sys.argv[2], "wb").write(Image.open(sys.argv[1]).convert("RGB").tobytes())' "$1" "$2"
}
# One tick of the 50 ms timer draws the load bar, as the page's timer does once it runs.
echo "tick 1" > tick.events
for page in reverb filter about; do
  "$cli" snapshot --page "$page" --events tick.events "$page.png"
  raw "$page.png" "$page.rgb"
done

# The reverb page as first painted, before any tick: what an 8-bit display's palette is made from.
"$cli" snapshot painted.png
raw painted.png painted.rgb

# A click on the Pre Delay fader's track, then a drag of its thumb.
cat > drag.events <<'EVENTS'
press 284 120
release 284 120
press 284 120
drag 284 60
drag 284 70
release 284 70
EVENTS
"$cli" snapshot --events drag.events --save-state drag.stp drag.png
# The Decay value typed and stored with Enter.
cat > typed.events <<'EVENTS'
press 315 23
release 315 23
type 3.5
key 13
tick 1
EVENTS
"$cli" snapshot --events typed.events --save-state typed.stp typed.png
raw typed.png typed.rgb

# Three presets to browse and a plain one to start from.
"$cli" presets save first --algorithm 0 --set "Decay=1.5" --dir . >/dev/null
"$cli" presets save second --algorithm 3 --set "Pre Delay=80" --dir . >/dev/null
"$cli" presets save third --algorithm 7 --set "Damping=40" --dir . >/dev/null

# The looks the appearance choosers give, drawn from profile files written here by hand: background colour 1
# chosen as 200, 100, 50 (R + 256 G + 65536 B), and a background picture (a pattern that uses every byte
# value), with one a row too tall for the refusal. The keys carry the default Algorithm's suffix.
printf '[Colours]\nBack1a=3302600\nBitmapa=\n' > colour.ini
"$cli" snapshot --events tick.events --profile colour.ini colour.png
raw colour.png colour.rgb
/usr/bin/python3 -c '
from PIL import Image
for name, h in (("picture.bmp", 167), ("tall.bmp", 168)):
    rgb = bytes(v for y in range(h) for x in range(750) for v in (x % 256, 3 * y % 256, (x + y) % 256))
    Image.frombytes("RGB", (750, h), rgb).save(name)'
printf '[Colours]\nBitmapa=picture.bmp\n' > picture.ini
"$cli" snapshot --events tick.events --profile picture.ini picture.png
raw picture.png picture.rgb

# 20 s of tremolo tones, long enough to stream at the speed of the clock while the page opens and closes.
sox -D -n -r 44100 -c 2 -b 16 stream.wav synth 20 sine 220 sine 330 tremolo 3 60 gain -9
echo "made the page cases in $out"
