#!/usr/bin/env python3
"""Draws the application icon (a white V on a rounded teal square) and writes
it as a Windows .ico with 16, 32 and 48 pixel images, 32-bit BGRA."""
import struct
import sys

SIZES = (16, 32, 48)
BACKGROUND = (0x80, 0x6f, 0x0f)  # BGR of #0f6f80
FOREGROUND = (0xff, 0xff, 0xff)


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


def pixels(size):
    rows = []
    for row in range(size - 1, -1, -1):  # bottom-up, as BMP stores them
        line = bytearray()
        for column in range(size):
            x, y = column + 0.5, row + 0.5
            if not inside_rounded_square(x, y, size):
                line += bytes((0, 0, 0, 0))
            elif on_v(x, y, size):
                line += bytes(FOREGROUND) + b"\xff"
            else:
                line += bytes(BACKGROUND) + b"\xff"
        rows.append(bytes(line))
    return b"".join(rows)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels(size) + bytes(mask_row * size)


def icon():
    images = [image(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(icon())
