#!/usr/bin/env python3
"""Writes two small sound files for the sound tests into its working directory (the
script's folder), started beside the script: tone.wav (0.2 s of 440 Hz) and long.wav (20 s),
8-bit mono at 8,000 samples a second, then the file "ready", which the script waits for."""
import math
import os
import wave


def write_tone(name, seconds):
    rate = 8000
    samples = bytes(int(128 + 100 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(int(rate * seconds)))
    with wave.open(name, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(rate)
        out.writeframes(samples)


def main():
    write_tone("tone.wav", 0.2)
    write_tone("long.wav", 20)
    with open("ready.tmp", "w"):
        pass
    os.replace("ready.tmp", "ready")


if __name__ == "__main__":
    main()
