#!/usr/bin/env python3
"""The application icon as other readers see it, in the icon file and as
icon group 101 of the launcher (taken out by icoutils' wrestool): its
directory read here by the ICO format, its images by icoutils' icotool (which
reads each image's own header, not the directory) and the PNG by pngcheck;
and the icon file is what its generator draws.
Usage: app_icon_test.py ICON GENERATOR LAUNCHER
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

ICON, GENERATOR, LAUNCHER = sys.argv[1:4]
# What Windows asks of an application icon; 256 as PNG.
SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def directory(data):
    """The ICONDIR's entries: (width, height, bit count, bytes, offset)."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind) == (0, 1), f"no icon file: reserved {reserved}, type {kind}"
    entries = []
    for index in range(count):
        width, height, colours, _, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * index)
        # 0 in a size byte stands for 256.
        entries.append((width or 256, height or 256, bits, size, offset))
    return entries


class IconChecks:
    """The checks of one icon file, at `path`."""
    path = None

    @classmethod
    def setUpClass(cls):
        with open(cls.path, "rb") as f:
            cls.data = f.read()
        cls.entries = directory(cls.data)

    def test_has_every_size_once_and_each_image_in_the_file(self):
        self.assertEqual(sorted(width for width, *_ in self.entries), SIZES)
        spans = sorted((offset, offset + size) for *_, size, offset in self.entries)
        self.assertGreaterEqual(spans[0][0], 6 + 16 * len(self.entries), "over the directory")
        for (_, end), (start, _) in zip(spans, spans[1:]):
            self.assertLessEqual(end, start, "images overlap")
        self.assertLessEqual(spans[-1][1], len(self.data), "an image runs past the file")

    def test_each_image_is_the_size_its_entry_says(self):
        listing = subprocess.run(["icotool", "-l", self.path], check=True, capture_output=True,
                                 text=True).stdout
        read = [tuple(int(n) for n in re.search(r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)",
                                                line).groups())
                for line in listing.splitlines()]
        self.assertEqual(read, [(width, height, bits) for width, height, bits, *_ in self.entries])
        for width, height, bits, size, offset in self.entries:
            image = self.data[offset:offset + size]
            with self.subTest(size=width):
                self.assertEqual(image.startswith(PNG_SIGNATURE), width == 256,
                                 "PNG for 256 alone, bitmaps below")
                if width == 256:
                    continue
                header_size, bitmap_width, bitmap_height = struct.unpack_from("<Iii", image, 0)
                self.assertEqual((header_size, bitmap_width, bitmap_height),
                                 (40, width, 2 * height), "BITMAPINFOHEADER, image and mask")
                mask_row = (width + 31) // 32 * 4
                self.assertEqual(size, 40 + 4 * width * height + mask_row * height)

    def test_the_256_image_is_a_valid_png(self):
        found = [(offset, size) for width, _, _, size, offset in self.entries if width == 256]
        self.assertEqual(len(found), 1, "one 256 image")
        offset, size = found[0]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "256.png")
            with open(path, "wb") as f:
                f.write(self.data[offset:offset + size])
            check = subprocess.run(["pngcheck", "-v", path], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn("256 x 256 image, 32-bit RGB+alpha", check.stdout)



class IconFileTest(IconChecks, unittest.TestCase):
    path = ICON

    def test_is_what_the_generator_draws(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "app.ico")
            subprocess.run([sys.executable, GENERATOR, path], check=True)
            with open(path, "rb") as f:
                drawn = f.read()
        self.assertTrue(drawn == self.data,
                        f"{ICON} is not what {GENERATOR} draws now: run it to write the icon")


class LauncherIconTest(IconChecks, unittest.TestCase):
    """What the resource compiler made of the icon file in the program."""
    folder = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.folder.name, "launcher.ico")
        subprocess.run(["wrestool", "-x", "--type=14", "--name=101", "-o", cls.path, LAUNCHER],
                       check=True)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
