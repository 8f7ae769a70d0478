#!/usr/bin/env python3
"""Writes the report library's three cursors (data/report/qvb*.cur) from the
pictures below: 32 x 32 monochrome cursors; "X" black, "o" white, "."
transparent. Run it again after changing a picture."""
import os
import struct
import sys

CURSORS = {
    # The hand over links and drill-down groups; hot spot at the fingertip.
    "qvbHAND": ((5, 0), """
.....XX.
....XooX
....XooX
....XooX
....XooX
....XooXXX
....XooXooXXX
....XooXooXooXX
.XX.XooXooXooXoX
XooXXooooooooXooX
XoooXoooooooooooX
.XooXoooooooooooX
..XoXoooooooooooX
..XooooooooooooX
...XoooooooooooX
...XooooooooooX
....XoooooooooX
....XooooooooX
.....XoooooooX
.....XoooooooX
.....XXXXXXXXX
"""),
    # The magnifier of the preview's zoom; hot spot in the middle of the lens.
    "qvbZOOM": ((6, 6), """
....XXXXX
..XXoooooXX
.XoooooooooX
.XoooooooooX
XoooooooooooX
XoooooXoooooX
XooooXXXooooX
XoooooXoooooX
XoooooooooooX
.XoooooooooX
.XoooooooooX
..XXoooooXXX
....XXXXXXoXX
..........XooX
...........XooX
............XooX
.............XX
"""),
    # The format brush; hot spot at the brush's top left corner.
    "qvbFORMAT": ((0, 0), """
XXXXXXXXXXXX
XooooooooooXX
XooooooooooXoX
XXXXXXXXXXXXoX
............XoX
.....XXXXXXXXoX
.....XoX
.....XoX
....XXoXX
....XoooX
....XoooX
....XoooX
....XoooX
....XXXXX
"""),
}


def cursor_bytes(hotspot, picture):
    rows = [r for r in picture.strip("\n").split("\n")]
    size = 32
    xor_rows, and_rows = [], []
    for y in range(size):
        row = rows[y] if y < len(rows) else ""
        xor_bits = and_bits = 0
        for x in range(size):
            c = row[x] if x < len(row) else "."
            bit = 1 << (31 - x)
            if c == ".":
                and_bits |= bit
            elif c == "o":
                xor_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    # Device-independent bitmaps run bottom-up.
    image = (struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0) +
             struct.pack("<II", 0x000000, 0xFFFFFF) + b"".join(reversed(xor_rows)) +
             b"".join(reversed(and_rows)))
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 2, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    return header + entry + image


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "report")
    for name, (hotspot, picture) in CURSORS.items():
        with open(os.path.join(folder, name + ".cur"), "wb") as f:
            f.write(cursor_bytes(hotspot, picture))


if __name__ == "__main__":
    main()
