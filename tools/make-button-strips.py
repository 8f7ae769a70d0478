#!/usr/bin/env python3
"""Makes the report library's button strips from the Tango icon set
(Debian's tango-icon-theme, public domain): 16x16 cells side by side in one
24-bit BMP, fuchsia where the picture is see-through (the strip's bottom-left
pixel gives the library its transparent colour, so every strip starts with a
cell whose bottom-left pixel is see-through).

  DesgnButtons.bmp    pairs of cells: the picture, then its greyed form
  PreviewButtons.bmp  one cell per picture
  ObjectButtons.bmp   one cell per picture

Each strip is as long as its highest index; indices no command of this
program uses stay empty cells. Run by the build:

  make-button-strips.py ICON-FOLDER OUTPUT-FOLDER
"""
import os
import struct
import sys

import png

FUCHSIA = (255, 0, 255)
# Half-transparent edges are blended over the colour of a button's face.
FACE = (240, 240, 240)
CELL = 16

# Index -> picture for each strip. A picture is an icon's path below the icon
# folder, optionally with a mark drawn over it.
PREVIEW = {
    0: "actions/document-open.png",
    1: "actions/document-save.png",
    2: "actions/document-print.png",
    3: "actions/document-save-as.png",       # export: save in another format
    4: "actions/edit-find.png",
    5: "mimetypes/x-office-presentation.png",  # page thumbnails
    7: "actions/document-properties.png",    # page settings
    8: "actions/go-first.png",
    9: "actions/go-previous.png",
    10: "actions/go-next.png",
    11: "actions/go-last.png",
    12: "actions/format-indent-more.png",    # outline tree
    13: "actions/list-remove.png",           # collapse the outline
    14: "actions/list-add.png",              # expand the outline
    15: ("actions/edit-find.png", "plus"),   # zoom in
    16: ("actions/edit-find.png", "minus"),  # zoom out
    21: "apps/accessories-text-editor.png",  # report designer
    22: "actions/view-fullscreen.png",
    23: "actions/mail-message-new.png",
    24: "mimetypes/x-office-document.png",   # PDF file
}

DESIGN = {
    1: "actions/document-open.png",
    2: "actions/document-save.png",
    8: "actions/edit-undo.png",
    20: "actions/format-text-bold.png",
    21: "actions/format-text-italic.png",
    22: "actions/format-text-underline.png",
    25: "actions/format-justify-left.png",
    26: "actions/format-justify-center.png",
    27: "actions/format-justify-right.png",
    28: "actions/format-justify-fill.png",
    55: "actions/process-stop.png",          # cancel
    56: (None, "tick"),                      # OK: the set has no tick of its own
    59: "apps/preferences-desktop-font.png",
    70: "apps/accessories-calculator.png",   # insert an expression
    71: ("actions/format-justify-left.png", "bullets"),
    72: "status/network-wireless-encrypted.png",  # the password prompt's lock
}

OBJECTS = {
    2: "mimetypes/text-x-generic.png",       # text
    3: "mimetypes/image-x-generic.png",      # picture
    5: "mimetypes/x-office-drawing.png",     # line
    21: "apps/utilities-terminal.png",       # printer command
    26: "mimetypes/x-office-document.png",   # rich text
}


def read_icon(folder, name):
    """The icon as 16 rows of 16 (r, g, b, a)."""
    width, height, rows, info = png.Reader(filename=os.path.join(folder, name)).asRGBA8()
    if (width, height) != (CELL, CELL):
        raise SystemExit(f"make-button-strips: {name} is {width}x{height}, not {CELL}x{CELL}")
    return [[tuple(row[x * 4:x * 4 + 4]) for x in range(CELL)] for row in rows]


def empty_cell():
    return [[(0, 0, 0, 0)] * CELL for _ in range(CELL)]


def put(cell, x, y, color):
    if 0 <= x < CELL and 0 <= y < CELL:
        cell[y][x] = color + (255,)


def draw_mark(cell, mark):
    black = (46, 52, 54)
    if mark in ("plus", "minus"):
        # Inside the magnifier's lens.
        for x in range(7, 12):
            put(cell, x, 8, black)
        if mark == "plus":
            for y in range(6, 11):
                put(cell, 9, y, black)
    elif mark == "tick":
        green, dark = (115, 210, 22), (78, 154, 6)
        for i, (x, y) in enumerate([(2, 8), (3, 9), (4, 10), (5, 11), (6, 10), (7, 9), (8, 8), (9, 7),
                                    (10, 6), (11, 5), (12, 4), (13, 3)]):
            put(cell, x, y, green)
            put(cell, x, y + 1, green)
            put(cell, x, y + 2, dark)
    elif mark == "bullets":
        # The justified lines of the text become items behind round bullets.
        for y in range(CELL):
            for x in range(0, 5):
                cell[y][x] = (0, 0, 0, 0)
        for top in (3, 7, 11):
            for dx, dy in ((1, 0), (2, 0), (0, 1), (1, 1), (2, 1), (3, 1), (1, 2), (2, 2)):
                put(cell, 1 + dx - 1, top - 1 + dy, (52, 101, 164))


def picture(folder, entry):
    name, mark = (entry, None) if isinstance(entry, str) else entry
    cell = read_icon(folder, name) if name else empty_cell()
    if mark:
        draw_mark(cell, mark)
    return cell


def flatten(cell):
    """RGBA over the button face; nearly clear pixels become the see-through colour."""
    out = []
    for row in cell:
        line = []
        for r, g, b, a in row:
            if a < 64:
                line.append(FUCHSIA)
            else:
                line.append(tuple((c * a + f * (255 - a)) // 255 for c, f in zip((r, g, b), FACE)))
        out.append(line)
    return out


def greyed(cell):
    """The disabled form: grey and faded."""
    out = []
    for row in cell:
        line = []
        for r, g, b, a in row:
            grey = (r * 30 + g * 59 + b * 11) // 100
            grey = 128 + grey // 2
            line.append((grey, grey, grey, a))
        out.append(line)
    return out


def write_bmp(path, cells):
    width, height = CELL * len(cells), CELL
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for cell in cells:
            for x in range(CELL):
                r, g, b = cell[y][x]
                row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def strip(folder, table, with_disabled):
    cells = []
    for index in range(max(table) + 1):
        cell = picture(folder, table[index]) if index in table else empty_cell()
        cells.append(flatten(cell))
        if with_disabled:
            cells.append(flatten(greyed(cell)))
    # The library takes the strip's bottom-left pixel as its see-through colour.
    cells[0][CELL - 1][0] = FUCHSIA
    return cells


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    folder, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "DesgnButtons.bmp"), strip(folder, DESIGN, True))
    write_bmp(os.path.join(out, "PreviewButtons.bmp"), strip(folder, PREVIEW, False))
    write_bmp(os.path.join(out, "ObjectButtons.bmp"), strip(folder, OBJECTS, False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
