#!/usr/bin/env python3
"""Writes the font box's two glyphs (data/report/qvbTrueType.bmp and
data/report/qvbDevice.bmp) from the pictures below: 15 x 12, 24-bit. "."
is the see-through colour (it stands in the bottom-left corner, where the
bitmap's transparent colour is taken from); the letters name colours. Run it
again after changing a picture."""
import os
import struct
import sys

COLOURS = {
    ".": (255, 0, 255),
    "k": (0, 0, 0),
    "g": (128, 128, 128),
    "b": (0, 0, 160),
    "w": (255, 255, 255),
}

GLYPHS = {
    # Two overlapping "T": a font the system scales.
    "qvbTrueType": """
ggggggg........
ggggggg........
g..g..g........
...g...........
...g.bbbbbbb...
...g.bbbbbbb...
...g.b..b..b...
..ggg...b......
........b......
........b......
.......bbb.....
...............
""",
    # A printer: a font the printer carries.
    "qvbDevice": """
....kkkkkk.....
....kwwwwk.....
....kwkkwk.....
..kkkkkkkkkk...
.kggggggggggk..
.kgggggggggbk..
.kggggggggggk..
.kkkkkkkkkkkk..
..kwwwwwwwwk...
..kwkkkkkkwk...
..kkkkkkkkkk...
...............
""",
}


def write_bmp(path, rows):
    height = len(rows)
    width = len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for ch in row:
            r, g, b = COLOURS[ch]
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        pixels += line
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)))
        f.write(header)
        f.write(pixels)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "report")
    for name, picture in GLYPHS.items():
        rows = [r for r in picture.strip("\n").split("\n")]
        assert len(rows) == 12 and all(len(r) == 15 for r in rows), name
        write_bmp(os.path.join(out, name + ".bmp"), rows)


if __name__ == "__main__":
    main()
