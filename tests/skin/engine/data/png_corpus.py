#!/usr/bin/python3
"""Makes the PNG corpus (and one JPEG texture) of the reader's test with ImageMagick and writes,
beside every file, the pixels an independent decoder (pypng) reads from it,
turned into the 8-bit colours the reader must give: 16-bit samples scaled by
v * 255 // 65535, palette images opaque, grey + alpha without its alpha, and
the file's gamma applied to the colour channels as (i / 255) ** (1 / (g * 2.2)).

usage: png_corpus.py OUTDIR   (writes OUTDIR/list.txt last)
"""
import os
import subprocess
import sys

import png

W, H = 37, 23
CONVERT = "/usr/bin/convert"

GREY = ["-colorspace", "Gray"]
def grey(depth):
    return GREY + ["-depth", str(depth), "-define", "png:color-type=0", "-define", "png:bit-depth=%d" % depth]
def palette(depth, colours):
    return ["-colors", str(colours), "-define", "png:color-type=3", "-define", "png:bit-depth=%d" % depth]
def rgb(depth):
    return ["-depth", str(depth), "-define", "png:color-type=2", "-define", "png:bit-depth=%d" % depth]
def rgba(depth):
    return ["-depth", str(depth), "-define", "png:color-type=6", "-define", "png:bit-depth=%d" % depth]
def grey_alpha(depth):
    return GREY + ["-depth", str(depth), "-define", "png:color-type=4", "-define", "png:bit-depth=%d" % depth]

ADAM7 = ["-interlace", "PNG"]
# name: (source, options, colour type, bit depth[, output format prefix])
CASES = {
    "grey1": ("rgb", grey(1), 0, 1),
    "grey2": ("rgb", grey(2), 0, 2),
    "grey4": ("rgb", grey(4), 0, 4),
    "grey8": ("rgb", grey(8), 0, 8),
    "grey16": ("rgb", grey(16), 0, 16),
    "rgb8": ("rgb", rgb(8), 2, 8),
    "rgb16": ("rgb", rgb(16), 2, 16),
    "pal1": ("rgb", ["+dither", "-remap", "TWO", "-define", "png:color-type=3"], 3, 1),
    "pal2": ("rgb", palette(2, 3), 3, 2),
    "pal4": ("rgb", palette(4, 13), 3, 4),
    "pal8": ("rgb", palette(8, 200), 3, 8),
    "pal8trns": ("rgba", ["-colors", "60"], 3, 8, "PNG8:"),
    "greyalpha8": ("rgba", grey_alpha(8), 4, 8),
    "greyalpha16": ("rgba", grey_alpha(16), 4, 16),
    "rgba8": ("rgba", rgba(8), 6, 8),
    "rgba16": ("rgba", rgba(16), 6, 16),
    "filter0": ("rgb", rgb(8) + ["-quality", "90"], 2, 8),
    "filter1": ("rgb", rgb(8) + ["-quality", "91"], 2, 8),
    "filter2": ("rgb", rgb(8) + ["-quality", "92"], 2, 8),
    "filter3": ("rgb", rgb(8) + ["-quality", "93"], 2, 8),
    "filter4": ("rgb", rgb(8) + ["-quality", "94"], 2, 8),
    "filteradaptive": ("rgba", rgba(8) + ["-quality", "95"], 6, 8),
    "adam7grey1": ("rgb", grey(1) + ADAM7, 0, 1),
    "adam7grey2": ("rgb", grey(2) + ADAM7, 0, 2),
    "adam7pal4": ("rgb", palette(4, 11) + ADAM7, 3, 4),
    "adam7rgb8": ("rgb", rgb(8) + ADAM7 + ["-quality", "95"], 2, 8),
    "adam7rgba16": ("rgba", rgba(16) + ADAM7 + ["-quality", "94"], 6, 16),
    "adam7greyalpha8": ("rgba", grey_alpha(8) + ADAM7, 4, 8),
    "gamma10": ("rgb", rgb(8) + ["-set", "gamma", "1.0"], 2, 8),
    "gamma10grey4": ("rgb", grey(4) + ["-set", "gamma", "1.0"], 0, 4),
    "gamma10pal8": ("rgb", palette(8, 50) + ["-set", "gamma", "1.0"], 3, 8),
    "nogamma": ("rgb", rgb(8) + ["-define", "png:exclude-chunk=gAMA"], 2, 8),
}


def make_sources(out):
    rgb_src = os.path.join(out, "source-rgb.miff")
    rgba_src = os.path.join(out, "source-rgba.miff")
    subprocess.run([CONVERT, "-seed", "7", "-size", "%dx%d" % (W, H), "plasma:red-blue",
                    "-depth", "16", rgb_src], check=True)
    subprocess.run([CONVERT, rgb_src, "(", "-size", "%dx%d" % (W, H), "gradient:white-black", ")",
                    "-alpha", "off", "-compose", "CopyOpacity", "-composite", rgba_src], check=True)
    two = os.path.join(out, "two-colours.png")
    subprocess.run([CONVERT, "xc:black", "xc:white", "+append", two], check=True)
    return {"rgb": rgb_src, "rgba": rgba_src, "TWO": two}


def scale(v, depth):
    return v * 255 // 65535 if depth == 16 else v * 255 // ((1 << depth) - 1)


def expected_pixels(path):
    reader = png.Reader(filename=path)
    width, height, rows, info = reader.read()
    depth = info["bitdepth"]
    gamma = info.get("gamma")
    table = list(range(256))
    if gamma:
        table = [round((i / 255) ** (1 / (gamma * 2.2)) * 255) for i in range(256)]
    pal = info.get("palette")
    planes = info["planes"]
    out = bytearray()
    for row in rows:
        row = list(row)
        for x in range(width):
            px = row[x * planes:(x + 1) * planes]
            a = 255
            if pal:
                r, g, b = pal[px[0]][:3]
            elif info["greyscale"]:
                r = g = b = scale(px[0], depth)
            else:
                r, g, b = (scale(v, depth) for v in px[:3])
                if info["alpha"]:
                    a = scale(px[3], depth)
            out += bytes((table[r], table[g], table[b], a))
    return width, height, info, out


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    sources = make_sources(out)
    lines = []
    for name, (source, options, colour_type, depth, *prefix) in CASES.items():
        path = os.path.join(out, name + ".png")
        options = [sources.get(o, o) for o in options]
        subprocess.run([CONVERT, sources[source]] + options + ["".join(prefix) + path], check=True)
        width, height, info, pixels = expected_pixels(path)
        got_type = 3 if info.get("palette") else (0 if info["greyscale"] else 2) | (4 if info["alpha"] else 0)
        if (got_type, info["bitdepth"]) != (colour_type, depth):
            sys.exit("%s: colour type %d, depth %d instead of %d, %d" %
                     (name, got_type, info["bitdepth"], colour_type, depth))
        with open(os.path.join(out, name + ".rgba"), "wb") as f:
            f.write(pixels)
        lines.append("%s %d %d %d %d %d" % (name, width, height, colour_type, depth,
                                            1 if info.get("interlace") else 0))
    # A JPEG texture, with the pixels ImageMagick decodes from it.
    jpeg = os.path.join(out, "texture.jpg")
    subprocess.run([CONVERT, sources["rgb"], "-depth", "8", "-quality", "92", "-sampling-factor", "1x1", jpeg],
                   check=True)
    subprocess.run([CONVERT, jpeg, "-depth", "8", "rgb:" + os.path.join(out, "texture.rgb")], check=True)
    with open(os.path.join(out, "list.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


main()
