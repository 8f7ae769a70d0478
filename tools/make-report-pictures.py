#!/usr/bin/env python3
"""Writes the report library's small pictures into data/report: the font
box's two glyphs (qvbTrueType.bmp, qvbDevice.bmp: 15 x 12, from the
drawings below, "." being the see-through colour and letters naming
colours), and the print dialog's copies pictures (qvbCollate.bmp,
qvbNoCollate.bmp: stacks of numbered pages), print-mode pictures
(qvbPrintModes.bmp: four 64 x 32 cells) and the page settings dialog's
sheets (qvbPortrait.bmp, qvbLandscape.bmp: 42 x 42). All are 24-bit; the see-through
colour stands in the bottom-left corner, where a bitmap's transparent
colour is taken from. Run it again after changing a picture."""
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


# 3 x 5 digits for the page numbers.
DIGITS = {
    "1": [".k.", "kk.", ".k.", ".k.", "kkk"],
    "2": ["kk.", "..k", ".k.", "k..", "kkk"],
    "3": ["kk.", "..k", ".k.", "..k", "kk."],
}


class Canvas:
    def __init__(self, width, height):
        self.rows = [["." for _ in range(width)] for _ in range(height)]

    def put(self, x, y, ch):
        if 0 <= y < len(self.rows) and 0 <= x < len(self.rows[0]):
            self.rows[y][x] = ch

    def rect(self, x, y, w, h, frame, fill):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                edge = yy in (y, y + h - 1) or xx in (x, x + w - 1)
                self.put(xx, yy, frame if edge else fill)

    def digit(self, x, y, d):
        for dy, line in enumerate(DIGITS[d]):
            for dx, ch in enumerate(line):
                if ch != ".":
                    self.put(x + dx, y + dy, ch)

    def arrow(self, x, y, length):
        for i in range(length):
            self.put(x + i, y, "b")
        for i in range(1, 3):
            self.put(x + length - 1 - i, y - i, "b")
            self.put(x + length - 1 - i, y + i, "b")

    def lines(self):
        return ["".join(r) for r in self.rows]


def page_stack(c, x, y, numbers):
    # Each page lies a little right of and below the one before; its number
    # stays in sight at its top left.
    for k, n in enumerate(numbers):
        px, py = x + k * 7, y + k * 6
        c.rect(px, py, 18, 24, "k", "w")
        c.digit(px + 3, py + 2, n)


def copies_picture(stacks, step):
    c = Canvas(92, 53)
    for i, numbers in enumerate(stacks):
        page_stack(c, 4 + i * step, 6, numbers)
    return c.lines()


def print_modes():
    cells = []
    # One page on one sheet.
    c = Canvas(64, 32)
    c.rect(4, 3, 18, 26, "b", "g")
    c.arrow(25, 16, 12)
    c.rect(41, 3, 18, 26, "k", "w")
    c.rect(43, 5, 14, 22, "b", "g")
    cells.append(c.lines())
    # A big page cut over two sheets.
    c = Canvas(64, 32)
    c.rect(1, 6, 26, 20, "b", "g")
    c.arrow(28, 16, 8)
    c.rect(38, 3, 12, 26, "k", "w")
    c.rect(51, 3, 12, 26, "k", "w")
    c.rect(39, 8, 11, 16, "b", "g")
    c.rect(51, 8, 11, 16, "b", "g")
    cells.append(c.lines())
    # Two small pages joined on one sheet.
    c = Canvas(64, 32)
    c.rect(2, 4, 10, 12, "b", "g")
    c.rect(2, 17, 10, 12, "b", "g")
    c.arrow(16, 16, 12)
    c.rect(40, 2, 20, 28, "k", "w")
    c.rect(42, 4, 16, 11, "b", "g")
    c.rect(42, 17, 16, 11, "b", "g")
    cells.append(c.lines())
    # A small page scaled up to fill the sheet.
    c = Canvas(64, 32)
    c.rect(4, 10, 10, 13, "b", "g")
    c.arrow(18, 16, 14)
    c.rect(38, 2, 20, 28, "k", "w")
    c.rect(40, 4, 16, 24, "b", "g")
    cells.append(c.lines())
    return ["".join(cell[y] for cell in cells) for y in range(32)]


def sheet(width, height):
    # A sheet with a turned-down corner and lines of text, standing in the
    # middle of a square cell so that both orientations take the same place.
    c = Canvas(42, 42)
    x, y = (42 - width) // 2, (42 - height) // 2
    c.rect(x, y, width, height, "k", "w")
    fold = 7
    corner = x + width - fold
    for i in range(fold):
        for j in range(corner + i + 1, x + width):
            c.put(j, y + i, ".")
        c.put(corner + i, y + i, "k")
        c.put(corner, y + i, "k")
    for j in range(corner, x + width):
        c.put(j, y + fold - 1, "k")
    for ty in range(y + fold + 4, y + height - 4, 3):
        for tx in range(x + 4, x + width - 4):
            c.put(tx, ty, "g")
    return c.lines()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "report")
    for name, picture in GLYPHS.items():
        rows = [r for r in picture.strip("\n").split("\n")]
        assert len(rows) == 12 and all(len(r) == 15 for r in rows), name
        write_bmp(os.path.join(out, name + ".bmp"), rows)
    write_bmp(os.path.join(out, "qvbCollate.bmp"), copies_picture([["3", "2", "1"], ["3", "2", "1"]], 44))
    write_bmp(os.path.join(out, "qvbNoCollate.bmp"), copies_picture([["1", "1"], ["2", "2"], ["3", "3"]], 29))
    write_bmp(os.path.join(out, "qvbPrintModes.bmp"), print_modes())
    write_bmp(os.path.join(out, "qvbPortrait.bmp"), sheet(30, 40))
    write_bmp(os.path.join(out, "qvbLandscape.bmp"), sheet(40, 30))


if __name__ == "__main__":
    main()
