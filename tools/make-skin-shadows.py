#!/usr/bin/env python3
"""Makes the skin library's built-in shadow pictures for extended borders:
32-bit PNGs (colour type 6) of a black shadow whose alpha falls off over a
9-pixel margin on every side, so a painter can cut them into nine parts.
The active form's shadow is darker than the inactive one's.

usage: make-skin-shadows.py ACTIVE.png INACTIVE.png
"""
import math
import struct
import sys
import zlib

SIZE = 32   # the picture
MARGIN = 9  # the shadow's width on every side (the library's ShadowMargins)


def shadow_rows(strength):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter: none
        for x in range(SIZE):
            # Distance into the picture from its nearest edge, the corners round.
            dx = max(0, MARGIN - x, x - (SIZE - 1 - MARGIN))
            dy = max(0, MARGIN - y, y - (SIZE - 1 - MARGIN))
            d = math.hypot(dx, dy)
            k = max(0.0, 1.0 - d / MARGIN)
            alpha = int(round(strength * k * k))
            row += bytes([0, 0, 0, alpha])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(strength):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(shadow_rows(strength), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    for path, strength in zip(sys.argv[1:], (150, 90)):
        with open(path, "wb") as f:
            f.write(png(strength))
    return 0


if __name__ == "__main__":
    sys.exit(main())
