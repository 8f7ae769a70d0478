#!/usr/bin/env python3
"""Makes the skin library's default glyphs of combo-edit buttons: 32-bit
PNGs (colour type 6) of 48 x 16 pixels, three 16 x 16 frames side by side
(normal, hot, pressed). One picture per name, in the order the library
loads them: a page, a folder, a calendar, an ellipsis, a calculator.

usage: make-edit-glyphs.py SF.png SR.png SD.png SE.png SC.png
"""
import struct
import sys
import zlib

N = 16
# Ink of each frame: normal, hot, pressed.
INKS = [(64, 64, 64), (16, 80, 176), (0, 40, 120)]


def page(x, y):
    return 3 <= x <= 12 and 1 <= y <= 14 and (x in (3, 12) or y in (1, 14) or (y in (5, 8, 11) and 5 <= x <= 10))


def folder(x, y):
    tab = 2 <= x <= 7 and y in (3, 4)
    body = 1 <= x <= 14 and 5 <= y <= 13 and (x in (1, 14) or y in (5, 13) or y == 7)
    return tab or body


def calendar(x, y):
    frame = 1 <= x <= 14 and 2 <= y <= 14 and (x in (1, 14) or y in (2, 14) or y == 5)
    days = 3 <= x <= 12 and 7 <= y <= 12 and x % 3 == 0 and y % 2 == 1
    return frame or days


def ellipsis(x, y):
    return 11 <= y <= 12 and x in (2, 3, 7, 8, 12, 13)


def calculator(x, y):
    frame = 3 <= x <= 12 and 1 <= y <= 14 and (x in (3, 12) or y in (1, 14))
    screen = 5 <= x <= 10 and y == 3
    keys = 5 <= x <= 10 and 6 <= y <= 12 and x % 2 == 1 and y % 2 == 0
    return frame or screen or keys


SHAPES = [page, folder, calendar, ellipsis, calculator]


def png(shape):
    rows = []
    for y in range(N):
        row = bytearray([0])
        for frame in range(3):
            shift = 1 if frame == 2 else 0  # a pressed glyph sits a pixel lower right
            for x in range(N):
                if shape(x - shift, y - shift):
                    row += bytes(INKS[frame]) + b"\xff"
                else:
                    row += b"\x00\x00\x00\x00"
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", 3 * N, N, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 1 + len(SHAPES):
        sys.exit(__doc__)
    for name, shape in zip(sys.argv[1:], SHAPES):
        with open(name, "wb") as f:
            f.write(png(shape))


if __name__ == "__main__":
    main()
