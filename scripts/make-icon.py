#!/usr/bin/env python3
"""Draws the window icon, data/icon.png: 256 x 256 RGBA.

A dark rounded tile with an amplifier triangle in the accent colour and a
sine wave running through it. Standard library only; run it again after a
change and commit the PNG it writes.
"""
import math
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per axis, for smooth edges

TILE = (0x1D, 0x1C, 0x25)
ACCENT = (0xFF, 0x5C, 0x93)
WAVE = (0xF5, 0xF4, 0xF8)


def inside_rounded(x, y, r=52, margin=8):
    lo, hi = margin, SIZE - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_triangle(x, y):
    # Pointing right, like an amplifier symbol.
    ax, ay, bx, by, cx, cy = 62, 58, 62, 198, 206, 128
    def side(px, py, qx, qy):
        return (qx - px) * (y - py) - (qy - py) * (x - px)
    d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    return (d1 <= 0 and d2 <= 0 and d3 <= 0) or (d1 >= 0 and d2 >= 0 and d3 >= 0)


def on_wave(x, y, half_width=6.5):
    if not 36 <= x <= 220:
        return False
    wy = 128 - 34 * math.sin((x - 36) / 184 * 2 * math.pi)
    # Distance measured across the curve, so the stroke keeps its width on the slopes.
    slope = -34 * math.cos((x - 36) / 184 * 2 * math.pi) * 2 * math.pi / 184
    return abs(y - wy) / math.sqrt(1 + slope * slope) <= half_width


def pixel(px, py):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if not inside_rounded(x, y):
                continue
            colour = TILE
            if inside_triangle(x, y):
                colour = ACCENT
            if on_wave(x, y):
                colour = WAVE
            for i in range(3):
                acc[i] += colour[i]
            acc[3] += 1
    n = SAMPLES * SAMPLES
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(255 * acc[3] / n),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "data/icon.png"
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            row.extend(pixel(x, y))
        rows.append(row)
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
