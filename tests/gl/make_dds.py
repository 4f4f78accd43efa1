#!/usr/bin/env python3
"""The DDS files the renderer's texture tests load, with what they must give.

ImageMagick writes DDS files from pictures made here and decodes level 0 of
each (NAME.rgba, top row first); this script writes the kinds ImageMagick
does not (cube maps, volumes, one-row images, FourCC DXT2, random DXT5
blocks) and computes what the DXT5 block flips must make of them.

Usage: make_dds.py OUTPUT_DIRECTORY
"""
import os
import random
import struct
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def picture(name, width, height, alpha):
    """A PAM picture in which neighbouring pixels differ in every channel."""
    depth = 4 if alpha else 3
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes([(x * 7 + y) & 255, (y * 5 + 3 * x) & 255, ((x ^ y) * 9) & 255])
            if alpha:
                pixels.append((255 - 3 * (x + y)) & 255)
    tuple_type = "RGB_ALPHA" if alpha else "RGB"
    header = (f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH {depth}\nMAXVAL 255\n"
              f"TUPLTYPE {tuple_type}\nENDHDR\n").encode()
    with open(path(name), "wb") as f:
        f.write(header + pixels)


def magick(source, name, compression, mipmaps):
    subprocess.run(["convert", path(source), "-define", f"dds:compression={compression}",
                    "-define", f"dds:mipmaps={mipmaps}", path(name + ".dds")], check=True)
    subprocess.run(["convert", path(name + ".dds"), "-depth", "8", "rgba:" + path(name + ".rgba")], check=True)


picture("rgb64.pam", 64, 64, False)
picture("rgba64.pam", 64, 64, True)
picture("rgb37.pam", 37, 37, False)
picture("rgba128x64.pam", 128, 64, True)
picture("rgb256.pam", 256, 256, False)
magick("rgb64.pam", "im_dxt1", "dxt1", 0)
magick("rgba64.pam", "im_dxt5", "dxt5", 0)
magick("rgba64.pam", "im_rgba32", "none", 0)
magick("rgb64.pam", "im_rgb24", "none", 0)
magick("rgb37.pam", "im_rgb24_odd", "none", 0)
magick("rgba128x64.pam", "im_rect", "none", 0)
magick("rgba128x64.pam", "im_rect_mips", "none", 2)
magick("rgba128x64.pam", "im_dxt5_128x64", "dxt5", 0)
magick("rgb256.pam", "im_dxt1_mips", "dxt1", 8)
magick("rgba64.pam", "im_rgba32_mips", "none", 6)


def dds(width, height, mipmaps=1, fourcc=None, bits=32, pixel_flags=0x41, caps2=0, depth=0):
    header = bytearray(124)
    struct.pack_into("<I", header, 0, 124)
    struct.pack_into("<I", header, 4, 0x1007 | (0x20000 if mipmaps > 1 else 0) | (0x800000 if depth else 0))
    struct.pack_into("<IIII", header, 8, height, width, 0, depth)
    struct.pack_into("<I", header, 24, mipmaps)
    struct.pack_into("<I", header, 72, 32)
    if fourcc:
        struct.pack_into("<I", header, 76, 0x4)
        header[80:84] = fourcc
    else:
        struct.pack_into("<I", header, 76, pixel_flags)
        struct.pack_into("<I", header, 84, bits)
        struct.pack_into("<IIII", header, 88, 0xff0000, 0xff00, 0xff, 0xff000000 if bits == 32 else 0)
    struct.pack_into("<II", header, 104, 0x1000, caps2)
    return b"DDS " + bytes(header)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


# A cube map of 8 x 8 faces: blue, green, red, alpha = face, x, y, 255.
cube = dds(8, 8, caps2=0x200 | 0xfc00)
for face in range(6):
    for y in range(8):
        for x in range(8):
            cube += bytes([face * 40, x * 30, y * 30, 255])
write("py_cube.dds", cube)

# A volume of 4 x 4 x 4: blue, green, red, alpha = slice, x, y, 255.
volume = dds(4, 4, caps2=0x200000, depth=4)
for z in range(4):
    for y in range(4):
        for x in range(4):
            volume += bytes([z * 60, x * 60, y * 60, 255])
write("py_volume.dds", volume)

write("py_line.dds", dds(8, 1) + bytes(range(32)))
write("py_dxt2.dds", dds(4, 4, fourcc=b"DXT2") + bytes(16))
write("py_rgb24_3x2.dds", dds(3, 2, bits=24, pixel_flags=0x40) + bytes(range(18)))


def dxt5_levels(side, seed):
    generator = random.Random(seed)
    levels, size = [], side
    while True:
        blocks = ((size + 3) // 4) ** 2
        levels.append(bytes(generator.randrange(256) for _ in range(16 * blocks)))
        if size == 1:
            return levels
        size //= 2


def dxt5_block_flipped(block):
    """One DXT5 block mirrored top to bottom."""
    alpha = int.from_bytes(block[2:8], "little")
    rows = [(alpha >> (12 * r)) & 0xFFF for r in range(4)]
    alpha = sum(row << (12 * r) for r, row in enumerate(reversed(rows)))
    return block[0:2] + alpha.to_bytes(6, "little") + block[8:12] + block[12:16][::-1]


def dxt5_level_flipped(level, side):
    per_row = (side + 3) // 4
    rows = side // 4
    if rows < 2:
        return level
    row_bytes = 16 * per_row
    block_rows = [level[i * row_bytes:(i + 1) * row_bytes] for i in range((side + 3) // 4)]
    for j in range(rows // 2):
        k = rows - 1 - j
        block_rows[j], block_rows[k] = block_rows[k], block_rows[j]
        for i in (j, k):
            row = block_rows[i]
            block_rows[i] = b"".join(dxt5_block_flipped(row[16 * b:16 * (b + 1)]) for b in range(per_row))
    return b"".join(block_rows)


# 64 x 64 DXT5 with its seven levels of random blocks, and the levels GL
# must get (NAME.levels: every level in turn).
levels = dxt5_levels(64, 7)
write("py_dxt5_64.dds", dds(64, 64, mipmaps=len(levels), fourcc=b"DXT5") + b"".join(levels))
write("py_dxt5_64.levels", b"".join(dxt5_level_flipped(level, 64 >> i) for i, level in enumerate(levels)))

# A small file whose every truncation must fail.
small = dxt5_levels(16, 11)
write("py_dxt5_16.dds", dds(16, 16, mipmaps=len(small), fourcc=b"DXT5") + b"".join(small))
