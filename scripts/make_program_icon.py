#!/usr/bin/env python3
"""Draws the program's icon (a terminal screen with two lines of text and the caret on a blue
rounded square) at 16, 32, 48 and 64 pixels into res/icons/vexal-<size>.png, each sampled 4 x 4
per pixel so the edges are smooth. Run again after changing the drawing; the PNGs are kept in
the tree.
"""
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64)
SAMPLES = 4
CORNER = 0.18
BODY = (40, 62, 120)
SCREEN = (10, 16, 28)
STAND = (150, 170, 210)
# (top, bottom, left, right, colour) in fractions of the icon's size, drawn in order.
SHAPES = [
    (0.16, 0.74, 0.14, 0.86, SCREEN),
    (0.24, 0.31, 0.22, 0.62, (255, 196, 60)),
    (0.40, 0.47, 0.22, 0.74, (90, 220, 120)),
    (0.56, 0.64, 0.22, 0.34, (230, 230, 230)),
    (0.80, 0.86, 0.30, 0.70, STAND),
]


def colour_at(x, y):
    """The colour at (x, y) in 0..1, or None outside the rounded square."""
    dx = max(CORNER - x, 0, x - (1 - CORNER))
    dy = max(CORNER - y, 0, y - (1 - CORNER))
    if dx * dx + dy * dy > CORNER * CORNER:
        return None
    colour = BODY
    for top, bottom, left, right, fill in SHAPES:
        if top <= y <= bottom and left <= x <= right:
            colour = fill
    return colour


def draw(size):
    rgba = bytearray()
    n = size * SAMPLES
    for py in range(size):
        rgba.append(0)  # PNG filter: none
        for px in range(size):
            total, hits = [0, 0, 0], 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px * SAMPLES + sx + 0.5) / n, (py * SAMPLES + sy + 0.5) / n)
                    if c is not None:
                        hits += 1
                        total = [t + v for t, v in zip(total, c)]
            if hits:
                rgba += bytes([t // hits for t in total] + [255 * hits // (SAMPLES * SAMPLES)])
            else:
                rgba += bytes(4)
    return png(size, size, bytes(rgba))


def png(w, h, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res", "icons")
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(folder, "vexal-%d.png" % size), "wb") as f:
            f.write(draw(size))


if __name__ == "__main__":
    main()
