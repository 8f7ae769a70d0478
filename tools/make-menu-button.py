#!/usr/bin/env python3
"""Makes the skin library's built-in look of title-bar menu buttons: a
24-bit BMP of three 17 x 20 frames side by side (normal, hot, pressed), a
rounded dark-blue button whose corners carry the key colour 0xFF00FF. The
title bar stretches a frame in nine parts (borders 8, 2, 8, 4).

usage: make-menu-button.py MENUBTN.bmp
"""
import struct
import sys

FRAME_W, H = 17, 20
KEY = (0xFF, 0x00, 0xFF)
# Top and bottom colours of the body per state (r, g, b), and the edge.
LOOKS = [((0x3C, 0x64, 0xA0), (0x1E, 0x3C, 0x78)),
         ((0x5A, 0x8C, 0xD2), (0x2D, 0x5A, 0xA0)),
         ((0x14, 0x32, 0x64), (0x28, 0x50, 0x8C))]
EDGE = (0x0A, 0x1E, 0x46)


def pixel(state, x, y):
    # Corners cut off: two pixels of key colour in each.
    for cx, cy in ((0, 0), (FRAME_W - 1, 0), (0, H - 1), (FRAME_W - 1, H - 1)):
        if abs(x - cx) + abs(y - cy) < 2:
            return KEY
    if x in (0, FRAME_W - 1) or y in (0, H - 1):
        return EDGE
    top, bottom = LOOKS[state]
    k = y / (H - 1)
    return tuple(int(round(t + (b - t) * k)) for t, b in zip(top, bottom))


def bmp():
    width = FRAME_W * 3
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(H - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x // FRAME_W, x % FRAME_W, y)
            row += bytes([b, g, r])
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 14 + len(header)) + header + data


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "wb") as f:
        f.write(bmp())
    return 0


if __name__ == "__main__":
    sys.exit(main())
