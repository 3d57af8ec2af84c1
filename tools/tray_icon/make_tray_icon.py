#!/usr/bin/env python3
"""Writes the tray icons into desktop/icons/ (or the folder given), all from one
table of the lightning bolt:

- tray.png: the 32 by 32 glyph, white on transparent. It is a template image:
  a status area that recolours templates draws it from its alpha alone.
- tray-outlined.png: the same glyph in white with a one-pixel dark outline, for
  status areas that draw a pixmap as it is. The white reads on dark panels, the
  outline on light ones.
- tray-symbolic.svg: the glyph's outline as one single-colour path, the
  symbolic icon that status areas can recolour to their own text colour.

A one-off tool; its output is committed. Each row of the bolt is one run of
opaque pixels, given here as (row, first column, last column).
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

TRANSPARENT = b"\x00\x00\x00\x00"
WHITE = b"\xff\xff\xff\xff"
# Near black: at least 15:1 against any panel light enough to hide the white.
OUTLINE = b"\x1a\x1a\x1a\xff"
# What the symbolic icon shows where nothing recolours it: a middle grey that
# still reaches 4.5:1 against both white and black.
SYMBOLIC_FILL = "#767676"


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(pixels):
    """An 8-bit RGBA PNG, not interlaced, of SIZE rows of SIZE 4-byte pixels."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for pixel in row:
            raw += pixel
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8 bits, RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def glyph():
    """Whether each pixel belongs to the bolt, by row and column."""
    runs = {row: (first, last) for row, first, last in RUNS}
    return [[runs.get(row, (SIZE, -1))[0] <= column <= runs.get(row, (SIZE, -1))[1] for column in range(SIZE)]
            for row in range(SIZE)]


def template_pixels():
    return [[WHITE if inside else TRANSPARENT for inside in row] for row in glyph()]


def outlined_pixels():
    """The glyph, and every pixel outside it that touches it (also at a corner)."""
    inside = glyph()

    def touches(row, column):
        return any(inside[r][c] for r in range(max(row - 1, 0), min(row + 2, SIZE))
                   for c in range(max(column - 1, 0), min(column + 2, SIZE)))
    return [[WHITE if inside[row][column] else OUTLINE if touches(row, column) else TRANSPARENT
             for column in range(SIZE)] for row in range(SIZE)]


def outline_path():
    """The bolt's edge as one closed path: down the right ends of the runs, then
    up their left ends. Each row's run overlaps or touches the next one's, so
    the two sides meet only at the ends."""
    points = []
    for row, _, last in RUNS:
        points += [(last + 1, row), (last + 1, row + 1)]
    for row, first, _ in reversed(RUNS):
        points += [(first, row + 1), (first, row)]
    # Corners only: drop points on a straight line between their neighbours,
    # and points repeated where two runs end in the same column.
    corners = []
    for point in points:
        if corners and corners[-1] == point:
            continue
        if len(corners) >= 2:
            (ax, ay), (bx, by) = corners[-2], corners[-1]
            if (bx - ax) * (point[1] - by) == (by - ay) * (point[0] - bx):
                corners[-1] = point
                continue
        corners.append(point)
    return "M" + " ".join(f"{x} {y}" for x, y in corners) + "Z"


def symbolic_svg():
    """Drawn at 16 pixels, as symbolic icons are; the path keeps the 32-pixel grid.
    GTK recolours every path of a "-symbolic" icon; KDE replaces the colour of
    the "current-color-scheme" style sheet's ColorScheme-Text class, which the
    path takes as its current colour."""
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 32 32">'
            f'<style type="text/css" id="current-color-scheme">.ColorScheme-Text {{ color: {SYMBOLIC_FILL}; }}</style>'
            f'<path class="ColorScheme-Text" fill="currentColor" d="{outline_path()}"/></svg>\n')


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "desktop", "icons")
    write(os.path.join(out, "tray.png"), png_bytes(template_pixels()))
    write(os.path.join(out, "tray-outlined.png"), png_bytes(outlined_pixels()))
    write(os.path.join(out, "tray-symbolic.svg"), symbolic_svg().encode())
