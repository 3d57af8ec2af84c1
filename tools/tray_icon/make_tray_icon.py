#!/usr/bin/env python3
"""Writes desktop/icons/tray.png: the 32 by 32 tray glyph, white on transparent.

A one-off tool; its output is committed. Each row of the lightning bolt is one
run of opaque white pixels, given here as (row, first column, last column).
"""
import os
import struct
import sys
import zlib

RUNS = [
    (2, 18, 18), (3, 17, 17), (4, 16, 17), (5, 15, 17), (6, 15, 17), (7, 14, 17),
    (8, 13, 17), (9, 13, 17), (10, 12, 17), (11, 11, 17), (12, 10, 17), (13, 10, 17),
    (14, 9, 17), (15, 8, 23), (16, 8, 15), (17, 14, 21), (18, 14, 21), (19, 14, 20),
    (20, 14, 19), (21, 13, 18), (22, 13, 18), (23, 13, 17), (24, 13, 16), (25, 13, 15),
    (26, 12, 15), (27, 12, 14), (28, 12, 13), (29, 12, 12), (30, 12, 12),
]
SIZE = 32


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes():
    runs = {row: (first, last) for row, first, last in RUNS}
    raw = bytearray()
    for row in range(SIZE):
        raw.append(0)  # filter: none
        for column in range(SIZE):
            first, last = runs.get(row, (SIZE, -1))
            raw += b"\xff\xff\xff\xff" if first <= column <= last else b"\x00\x00\x00\x00"
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8 bits, RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "desktop", "icons", "tray.png")
    with open(out, "wb") as f:
        f.write(png_bytes())
