#!/usr/bin/env bash
# Makes the noise suppression fixtures in fixtures/: a few seconds of synthetic speech (clean.wav)
# and the same speech mixed with white and with pink noise at a known signal-to-noise ratio
# (noisy_white_5db.wav, noisy_pink_5db.wav); 48 kHz mono 16-bit. SoX runs in its repeatable mode
# (-R) and without dither (-D), so the same tools make the same files. The files are committed:
# the tests do not need espeak-ng or sox, nor depend on their versions.
# Usage: tests/voice/denoise/make_fixtures.sh [output folder]  (needs espeak-ng and sox)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/fixtures}"
snr_db=5
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

espeak-ng -v en-us -s 165 -w "$work/speech.wav" "Noise suppression keeps the voice, not the hiss."
# Peaks at -6 dBFS, with a quarter of a second of silence at each end: the parts without speech
# show what the denoiser removes between words.
sox -R -D "$work/speech.wav" -r 48000 -c 1 -b 16 "$out/clean.wav" norm -6 pad 0.25 0.25

rms() { sox -R -D "$1" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
duration="$(soxi -D "$out/clean.wav")"
speech_rms="$(rms "$out/clean.wav")"
for colour in white pink; do
  sox -R -D -n -r 48000 -c 1 -b 32 -e float "$work/$colour.wav" synth "$duration" "${colour}noise"
  gain="$(awk -v s="$speech_rms" -v n="$(rms "$work/$colour.wav")" -v snr="$snr_db" \
    'BEGIN { printf "%.6f", s / (n * 10 ^ (snr / 20)) }')"
  sox -R -D -m -v 1 "$out/clean.wav" -v "$gain" "$work/$colour.wav" -b 16 "$out/noisy_${colour}_${snr_db}db.wav"
  echo "noisy_${colour}_${snr_db}db.wav: noise gain $gain"
done
soxi "$out"/*.wav | grep -E "Input File|Duration"
