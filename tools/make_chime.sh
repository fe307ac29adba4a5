#!/usr/bin/env bash
# Synthesizes assets/sounds/chime.wav, the soft two-note chime the radio
# sounds between articles: G5 then C6, each a sine with its octave, a soft
# 12 ms attack (no click) and a bell-like logarithmic decay. Mono, 22.05 kHz,
# 16-bit, 0.7 s. Needs sox (Debian package "sox"). The output is byte-for-byte
# repeatable: no dither, no comment chunk.
#
#   tools/make_chime.sh [output.wav]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/assets/sounds/chime.wav}"
command -v sox >/dev/null || { echo "make_chime: sox is missing (apt-get install sox)" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

rate=22050
# note NAME FREQUENCY LENGTH: one struck note, fading out over its length.
note() {
    local octave fadeout
    octave=$(awk -v f="$2" 'BEGIN { printf "%.2f", f * 2 }')
    fadeout=$(awk -v l="$3" 'BEGIN { printf "%.3f", l - 0.012 }')
    sox -D -n -r "$rate" -c 1 -b 16 "$tmp/$1.wav" \
        synth "$3" sine "$2" sine mix "$octave" \
        gain -6 fade q 0.012 fade l 0 "$3" "$fadeout"
}
note low 783.99 0.45
note high 1046.50 0.55

# The second note enters 150 ms after the first; the mix is levelled to
# -4 dBFS so that it sits under speech rather than over it.
sox -D -m "$tmp/low.wav" "|sox -D $tmp/high.wav -p pad 0.15" \
    -r "$rate" -c 1 -b 16 --comment "" "$tmp/chime.wav" gain -n -4
mkdir -p "$(dirname "$out")"
mv "$tmp/chime.wav" "$out"
echo "$out: $(soxi -D "$out") s, $(stat -c %s "$out") bytes"
