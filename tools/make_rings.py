#!/usr/bin/env python3
"""Writes the two built-in wind-chime rings, pages/sounds/Ring01.wav and Ring02.wav.

Both are 16-bit PCM, 2 channels, 22,050 samples per second, with the plain 44-byte header;
Ring01 is 308,744 bytes and Ring02 273,464 bytes. The output is the same on every run (fixed
seeds, no floating-point state carried between runs), so the committed files can be checked
by running this again.

Usage: tools/make_rings.py [OUTPUT_FOLDER]   (default: pages/sounds beside this tool)
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050
CHANNELS = 2
HEADER_BYTES = 44

# name: (file size in bytes, seed, chime base frequencies in Hz)
RINGS = {
    "Ring01": (308744, 101, [1318.5, 1568.0, 1760.0, 2093.0, 2349.3]),
    "Ring02": (273464, 202, [987.8, 1174.7, 1318.5, 1568.0, 1975.5]),
}


def chime_strikes(seed, tones, frames):
    """A few struck tubes: (start frame, frequency, pan 0..1, loudness)."""
    rng = random.Random(seed)
    strikes = []
    frame = 0
    while frame < frames * 0.7:
        strikes.append((frame, rng.choice(tones), rng.random(), 0.35 + 0.4 * rng.random()))
        frame += int(RATE * (0.12 + 0.35 * rng.random()))
    return strikes


def render(frames, strikes):
    left = [0.0] * frames
    right = [0.0] * frames
    for start, frequency, pan, loudness in strikes:
        # A tube rings with a fundamental and two inharmonic partials that die away faster.
        partials = [(1.0, 1.0, 1.6), (2.76, 0.45, 3.2), (5.40, 0.2, 5.5)]
        length = min(frames - start, int(RATE * 2.2))
        for index in range(length):
            t = index / RATE
            attack = min(1.0, index / 40.0)
            value = 0.0
            for ratio, weight, decay in partials:
                value += weight * math.exp(-decay * t) * math.sin(2 * math.pi * frequency * ratio * t)
            value *= attack * loudness
            left[start + index] += value * (1.0 - 0.6 * pan)
            right[start + index] += value * (0.4 + 0.6 * pan)
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right), 1e-9)
    scale = 0.8 * 32767 / peak
    # Fade the last 0.2 s so the ring ends without a click.
    fade = int(RATE * 0.2)
    out = bytearray()
    for index in range(frames):
        gain = scale * min(1.0, (frames - index) / fade)
        out += struct.pack("<hh", int(round(left[index] * gain)), int(round(right[index] * gain)))
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "pages", "sounds")
    os.makedirs(folder, exist_ok=True)
    for name, (size, seed, tones) in RINGS.items():
        frames = (size - HEADER_BYTES) // (2 * CHANNELS)
        assert HEADER_BYTES + frames * 2 * CHANNELS == size
        samples = render(frames, chime_strikes(seed, tones, frames))
        path = os.path.join(folder, name + ".wav")
        with wave.open(path, "wb") as out:
            out.setnchannels(CHANNELS)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(samples)
        actual = os.path.getsize(path)
        if actual != size:
            sys.exit(f"{path}: {actual} bytes, expected {size}")
        print(f"{path}: {actual} bytes")


if __name__ == "__main__":
    main()
