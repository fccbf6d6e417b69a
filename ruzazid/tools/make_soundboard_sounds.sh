#!/bin/sh
# Writes the twenty built-in soundboard effects into resources/soundboard/:
# short synthesised sounds (sox), encoded as small mono MP3 files (ffmpeg).
# Run by hand when a sound changes; the MP3 files are committed.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/resources/soundboard"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

make() {  # name, then the sox arguments after the output file
  name="$1"; shift
  sox -V1 -n -r 22050 -c 1 -e floating-point -b 32 "$work/$name.raw.wav" "$@"
  sox -V1 "$work/$name.raw.wav" -b 16 "$work/$name.wav" norm -3
  ffmpeg -nostdin -loglevel error -y -i "$work/$name.wav" -ac 1 -ar 22050 -b:a 32k -map_metadata -1 \
    -write_xing 0 -id3v2_version 0 "$out/$name.mp3"
}

make applause synth 1.6 pinknoise tremolo 23 80 fade q 0.1 1.6 0.6 gain -4
make cheer-whistle synth 1.4 pinknoise synth 1.4 sine mix 2200-2800 fade q 0.05 1.4 0.4 gain -5
make crowd-laugh synth 1.2 brownnoise tremolo 6 90 bandpass 600 400h fade q 0.05 1.2 0.4
make boo synth 1.2 sawtooth 140-110 lowpass 600 tremolo 4 30 fade q 0.1 1.2 0.3 gain -3
make sad-trombone synth 0.35 sawtooth 392 : synth 0.35 sawtooth 370 : synth 0.35 sawtooth 349 : synth 0.9 sawtooth 330 tremolo 6 40 lowpass 1800 fade q 0.02 0 0.3 gain -6
make rimshot synth 0.08 noise highpass 2000 fade q 0.001 0.08 0.06 : synth 0.12 sine 180 fade q 0.001 0.12 0.1 : synth 0.4 noise highpass 4000 fade q 0.001 0.4 0.38 gain -3
make wrong-answer synth 0.25 square 220 : synth 0.45 square 165 fade q 0 0 0.1 lowpass 2000 gain -8
make buzzer synth 0.8 square 110 lowpass 1500 gain -8 fade q 0.01 0.8 0.05
make correct-answer synth 0.15 sine 880 : synth 0.3 sine 1318.5 fade q 0 0 0.15 gain -3
make achievement synth 0.12 sine 523.25 : synth 0.12 sine 659.25 : synth 0.12 sine 783.99 : synth 0.4 sine 1046.5 fade q 0 0 0.3 gain -3
make coin synth 0.08 square 987.77 : synth 0.3 square 1318.5 fade q 0 0 0.25 lowpass 4000 gain -10
make level-complete synth 0.1 square 392 : synth 0.1 square 523.25 : synth 0.1 square 659.25 : synth 0.1 square 783.99 : synth 0.35 square 1046.5 fade q 0 0 0.3 lowpass 4000 gain -10
make pop-alert synth 0.12 sine 600-1400 fade q 0.005 0.12 0.08 gain -3
make bell synth 1.5 sine 880 sine 1760 fade q 0.002 1.5 1.45 gain -4
make clown-horn synth 0.25 sawtooth 330 : synth 0.35 sawtooth 294 lowpass 2500 tremolo 30 30 gain -6
make cartoon-whistle synth 0.8 sine 800-2400 tremolo 12 30 fade q 0.02 0.8 0.1 gain -4
make camera synth 0.05 noise highpass 3000 : synth 0.03 sine 0 : synth 0.08 noise bandpass 2500 1000 fade q 0.001 0.08 0.07 gain -2
make magic synth 1.0 sine 1200-3600 tremolo 18 60 fade q 0.05 1.0 0.6 reverb 40 gain -6
make punch synth 0.25 brownnoise lowpass 300 fade q 0.002 0.25 0.22 gain 2
make countdown synth 0.2 sine 660 : synth 0.8 sine 0 : synth 0.2 sine 660 : synth 0.8 sine 0 : synth 0.2 sine 660 : synth 0.8 sine 0 : synth 0.6 sine 1320 fade q 0 0 0.3 gain -4
