#!/usr/bin/env python3
"""Packs a file as the report library reads its packed resources: a gzip
member whose header has at most the FNAME flag and whose MTIME field holds
the Adler-32 of the data, most significant byte first (the trailer a zlib
stream would carry), then raw deflate data, CRC-32 and size.

usage: pack-resource.py SOURCE TARGET [STORED-NAME]
"""
import struct
import sys
import zlib


def pack(data: bytes, stored_name: str | None) -> bytes:
    flags = 8 if stored_name else 0
    header = bytes([0x1F, 0x8B, 8, flags]) + struct.pack(">I", zlib.adler32(data)) + bytes([0, 11])
    if stored_name:
        header += stored_name.encode("ascii") + b"\0"
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = deflate.compress(data) + deflate.flush()
    trailer = struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)
    return header + body + trailer


def main() -> int:
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    with open(sys.argv[2], "wb") as f:
        f.write(pack(data, sys.argv[3] if len(sys.argv) == 4 else None))
    return 0


if __name__ == "__main__":
    sys.exit(main())
