#!/usr/bin/env python3
"""Writes sounds/order-alarm.wav: the built-in alarm of waiting QR orders.

Two short rising chimes, 16-bit mono PCM at 16 kHz, about one second long.
Run from client/assets: python3 src/order-alarm.py
"""
import math
import struct
import wave

RATE = 16000


def tone(frequency, seconds, volume=0.6):
    count = int(RATE * seconds)
    samples = []
    for i in range(count):
        t = i / RATE
        # A quick attack and an exponential fade, so no tone ends in a click.
        envelope = min(1.0, i / (0.005 * RATE)) * math.exp(-4.0 * t / seconds)
        value = math.sin(2 * math.pi * frequency * t) + 0.3 * math.sin(4 * math.pi * frequency * t)
        samples.append(volume * envelope * value / 1.3)
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


sound = tone(880, 0.18) + tone(1175, 0.22) + silence(0.12) + tone(880, 0.18) + tone(1175, 0.3)
with wave.open("sounds/order-alarm.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in sound))
