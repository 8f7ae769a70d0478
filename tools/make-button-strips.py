#!/usr/bin/env python3
"""Draws the report library's toolbar button strips (16x16 cells, 24-bit BMP,
fuchsia = see-through) into data/report. Run by hand when the pictures are
to change; the strips are checked in."""
import os
import struct

FUCHSIA = (255, 0, 255)
PALETTE = [(0, 0, 128), (0, 128, 0), (128, 0, 0), (0, 128, 128), (128, 0, 128), (128, 128, 0),
           (0, 0, 255), (0, 160, 0), (200, 0, 0), (64, 64, 64)]


def glyph(index, disabled):
    """A simple distinct picture per index: frame, bars and a dot pattern."""
    color = (128, 128, 128) if disabled else PALETTE[index % len(PALETTE)]
    cell = [[FUCHSIA] * 16 for _ in range(16)]
    kind = index % 4
    for y in range(2, 14):
        for x in range(2, 14):
            edge = x in (2, 13) or y in (2, 13)
            if kind == 0 and edge:
                cell[y][x] = color
            elif kind == 1 and (y - 2) % 3 == 0:
                cell[y][x] = color
            elif kind == 2 and (x - 2) % 3 == 0:
                cell[y][x] = color
            elif kind == 3 and abs(x - y) < 2:
                cell[y][x] = color
    # a small mark per index so no two cells are alike
    for bit in range(6):
        if (index >> bit) & 1:
            cell[14][2 + bit * 2] = color
    return cell


def write_bmp(path, cells):
    width, height = 16 * len(cells), 16
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for cell in cells:
            for x in range(16):
                r, g, b = cell[y][x]
                row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "data", "report")
    design = []
    for i in range(24):  # each button: normal cell, then its disabled cell
        design += [glyph(i, False), glyph(i, True)]
    write_bmp(os.path.join(out, "DesgnButtons.bmp"), design)
    write_bmp(os.path.join(out, "PreviewButtons.bmp"), [glyph(i, False) for i in range(20)])
    write_bmp(os.path.join(out, "ObjectButtons.bmp"), [glyph(i, False) for i in range(16)])


if __name__ == "__main__":
    main()
