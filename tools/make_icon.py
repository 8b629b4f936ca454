#!/usr/bin/env python3
"""Draws the application icon (a white V on a rounded teal square) and writes
it as a Windows .ico: every size Windows asks of an application icon, 16 to
64 pixels as 32-bit BGRA bitmaps, 256 as PNG, as Windows expects that size.

The same script always writes the same bytes: nothing of the time or the
machine goes in, colours come from whole counts of samples, and the PNG is
compressed at a fixed level. resources/app.ico is its output, which the
tests compare with what it draws; after a change, write it again:
    python3 tools/make_icon.py resources/app.ico
"""
import struct
import sys
import zlib

BITMAP_SIZES = (16, 20, 24, 32, 40, 48, 64)
PNG_SIZE = 256
BACKGROUND = (0x0F, 0x6F, 0x80)  # RGB of #0f6f80
FOREGROUND = (0xFF, 0xFF, 0xFF)
# Each pixel is sampled on a grid of SAMPLES x SAMPLES points; the share of
# them inside the square gives its alpha, the share on the V its colour.
SAMPLES = 4


def inside_rounded_square(x, y, size):
    radius = size * 0.2
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def on_v(x, y, size):
    # Two strokes from the upper corners to the bottom middle.
    top, bottom = size * 0.22, size * 0.80
    if not top <= y <= bottom:
        return False
    t = (y - top) / (bottom - top)
    half_width = size * 0.09
    left_stroke = size * 0.22 + t * (size * 0.5 - size * 0.22)
    right_stroke = size * 0.78 - t * (size * 0.78 - size * 0.5)
    return abs(x - left_stroke) <= half_width or abs(x - right_stroke) <= half_width


def pixel(column, row, size):
    """(red, green, blue, alpha) of one pixel, straight (not premultiplied)."""
    square = v = 0
    for i in range(SAMPLES):
        y = row + (i + 0.5) / SAMPLES
        for j in range(SAMPLES):
            x = column + (j + 0.5) / SAMPLES
            if inside_rounded_square(x, y, size):
                square += 1
                v += on_v(x, y, size)
    if square == 0:
        return (0, 0, 0, 0)
    colour = tuple((f * v + b * (square - v) + square // 2) // square
                   for f, b in zip(FOREGROUND, BACKGROUND))
    total = SAMPLES * SAMPLES
    return colour + ((255 * square + total // 2) // total,)


def rows(size):
    """The image's rows from the top, each a list of RGBA pixels."""
    return [[pixel(column, row, size) for column in range(size)] for row in range(size)]


def bitmap(size):
    """A BITMAPINFOHEADER, BGRA pixels bottom-up and the AND mask, whose set
    bits mark the fully transparent pixels for programs that ignore alpha."""
    image = rows(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((b, g, r, a)) for line in reversed(image) for r, g, b, a in line)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for line in reversed(image):
        bits = bytearray(mask_row)
        for column, (_, _, _, alpha) in enumerate(line):
            if alpha == 0:
                bits[column // 8] |= 0x80 >> (column % 8)
        mask += bits
    return header + colours + bytes(mask)


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data)))


def png(size):
    """8-bit RGBA, no filter, no ancillary chunks (no time, no text)."""
    raw = b"".join(b"\x00" + bytes(channel for rgba in line for channel in rgba)
                   for line in rows(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def icon():
    images = [(size, bitmap(size)) for size in BITMAP_SIZES] + [(PNG_SIZE, png(PNG_SIZE))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        # A size of 256 is written as 0 in the directory's byte.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(icon())
