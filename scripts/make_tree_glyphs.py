#!/usr/bin/env python3
"""Draws the options tree's 13 state glyphs (16 x 16 each) into res/TreeOptions.png.

Cells, left to right: check box unchecked, checked; radio off, on; the same four disabled;
check box mixed, mixed disabled; blank; edit glyph; drop-down button. Magenta is the
transparent colour. Run again after changing a glyph; the PNG is kept in the tree.
"""
import struct
import sys
import zlib

W, H, CELLS = 16, 16, 13
KEY = (255, 0, 255)
FRAME, FRAME_OFF = (96, 96, 96), (170, 170, 170)
FACE, FACE_OFF = (255, 255, 255), (236, 236, 236)
MARK, MARK_OFF = (20, 20, 20), (150, 150, 150)
MIXED, MIXED_OFF = (110, 110, 110), (190, 190, 190)

pixels = [[KEY] * (W * CELLS) for _ in range(H)]


def put(cell, x, y, colour):
    if 0 <= x < W and 0 <= y < H:
        pixels[y][cell * W + x] = colour


def box(cell, disabled):
    frame, face = (FRAME_OFF, FACE_OFF) if disabled else (FRAME, FACE)
    for y in range(1, 15):
        for x in range(1, 15):
            edge = x in (1, 14) or y in (1, 14)
            put(cell, x, y, frame if edge else face)


def tick(cell, disabled):
    colour = MARK_OFF if disabled else MARK
    points = [(4, 7), (5, 8), (6, 9), (7, 8), (8, 7), (9, 6), (10, 5), (11, 4)]
    for x, y in points:
        for dy in (0, 1, 2):
            put(cell, x, y + dy, colour)


def mixed(cell, disabled):
    colour = MIXED_OFF if disabled else MIXED
    for y in range(4, 12):
        for x in range(4, 12):
            put(cell, x, y, colour)


def radio(cell, disabled, selected):
    frame, face = (FRAME_OFF, FACE_OFF) if disabled else (FRAME, FACE)
    dot = MARK_OFF if disabled else MARK
    for y in range(16):
        for x in range(16):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d <= 6.5 ** 2:
                put(cell, x, y, frame if d > 5.4 ** 2 else face)
            if selected and d <= 2.6 ** 2:
                put(cell, x, y, dot)


def edit_glyph(cell):
    # An etched frame with the letter "I" inside.
    for y in range(1, 15):
        for x in range(1, 15):
            if x in (1, 14) or y in (1, 14):
                put(cell, x, y, FRAME)
            else:
                put(cell, x, y, FACE)
    for x in range(5, 11):
        put(cell, x, 4, MARK)
        put(cell, x, 11, MARK)
    for y in range(4, 12):
        put(cell, 7, y, MARK)
        put(cell, 8, y, MARK)


def drop_down(cell):
    for y in range(1, 15):
        for x in range(1, 15):
            edge = x in (1, 14) or y in (1, 14)
            put(cell, x, y, FRAME if edge else (228, 228, 228))
    for row, half in enumerate(range(4, -1, -1)):
        for x in range(7 - half, 9 + half):
            put(cell, x, 6 + row, MARK)


box(0, False)
box(1, False); tick(1, False)
radio(2, False, False)
radio(3, False, True)
box(4, True)
box(5, True); tick(5, True)
radio(6, True, False)
radio(7, True, True)
box(8, False); mixed(8, False)
box(9, True); mixed(9, True)
# cell 10 stays blank
edit_glyph(11)
drop_down(12)


def png(rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


out = sys.argv[1] if len(sys.argv) > 1 else "res/TreeOptions.png"
with open(out, "wb") as f:
    f.write(png(pixels))
