#!/usr/bin/env python3
"""Makes the pictures the image loader tests read, once per build.

make_pictures.py OUT writes three source pictures (colour, colour with four
levels of alpha, 16-bit colour), converts them with ImageMagick into every
kind of file the loaders read, and stores beside each file ImageMagick's
own reading of it as 8-bit RGBA (FILE.rgba): the truth the loaders are held
to. The conversions run in parallel.
"""
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys

W, H = 13, 7  # odd sizes: rows need padding, blocks are partial

# file: (source, convert options, coder, compare as 16-bit)
PICTURES = {
    "b1.bmp": ("rgb.ppm", "-type bilevel", "BMP3", False),
    "b4.bmp": ("rgb.ppm", "-colors 16 -type palette -compress none", "BMP3", False),
    "b8.bmp": ("rgb.ppm", "-colors 200 -type palette -compress none", "BMP3", False),
    "r8.bmp": ("rgb.ppm", "-colors 40 -type palette -compress RLE", "BMP3", False),
    "b24.bmp": ("rgb.ppm", "-type truecolor", "BMP3", False),
    "b32.bmp": ("rgba.pam", "-define bmp3:alpha=true", "BMP3", False),
    "t24.tga": ("rgb.ppm", "-compress none", "TGA", False),
    "t24t.tga": ("rgb.ppm", "-orient TopLeft -compress none", "TGA", False),
    "t24r.tga": ("rgb.ppm", "-compress RLE", "TGA", False),
    "t32.tga": ("rgba.pam", "-compress none", "TGA", False),
    "t32r.tga": ("rgba.pam", "-compress RLE", "TGA", False),
    "tg.tga": ("rgb.ppm", "-type grayscale -compress none", "TGA", False),
    "tgr.tga": ("rgb.ppm", "-type grayscale -compress RLE", "TGA", False),
    "tp.tga": ("rgb.ppm", "-colors 50 -type palette -compress none", "TGA", False),
    "tpr.tga": ("rgb.ppm", "-colors 50 -type palette -compress RLE", "TGA", False),
    "c.png": ("rgb.ppm", "", "PNG24", False),
    "ca.png": ("rgba.pam", "", "PNG32", False),
    "ci.png": ("rgba.pam", "-interlace PNG", "PNG32", False),
    "p.png": ("rgb.ppm", "-colors 50", "PNG8", False),
    "pt.png": ("rgba.pam", "", "PNG8", False),
    "p4.png": ("rgba.pam", "-colors 12 -define png:bit-depth=4", "PNG8", False),
    "g.png": ("rgb.ppm", "-type grayscale -depth 8", "PNG", False),
    "g2.png": ("rgb.ppm", "-type grayscale -depth 2", "PNG", False),
    "ga.png": ("rgba.pam", "-type grayscalealpha -depth 8", "PNG", False),
    "g16.png": ("rgb16.ppm", "-type grayscale -depth 16", "PNG", True),
    "c16.png": ("rgb16.ppm", "", "PNG48", True),
    # JPEG files, which the tests decode with djpeg.
    "a.jpg": ("rgb.ppm", "-quality 90", "JPEG", None),
    "pj.jpg": ("rgb.ppm", "-quality 75 -interlace JPEG", "JPEG", None),
    "gj.jpg": ("rgb.ppm", "-type grayscale", "JPEG", None),
    "s.jpg": ("rgb.ppm", "-sampling-factor 1x1 -quality 95", "JPEG", None),
    "r.jpg": ("rgb.ppm", "-resize 400% -define jpeg:restart-interval=2", "JPEG", None),
    "l.jpg": ("rgb.ppm", "-resize 4000% -attenuate 2 +noise Uniform -quality 98", "JPEG", None),
    "whole.jpg": ("rgb.ppm", "-resize 800%", "JPEG", None),
    "k.jpg": ("rgb.ppm", "-colorspace CMYK", "JPEG", None),
}


def sources(out):
    rng = random.Random(12345)
    byte = lambda: rng.randrange(256)
    with open(os.path.join(out, "rgb.ppm"), "wb") as f:
        f.write(b"P6 %d %d 255\n" % (W, H) + bytes(byte() for _ in range(W * H * 3)))
    alphas = (0, 37, 128, 255)
    rgba = bytearray()
    for _ in range(W * H):
        rgba += bytes(byte() for _ in range(3))
        rgba.append(alphas[rng.randrange(4)])
    with open(os.path.join(out, "rgba.pam"), "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (W, H) + rgba)
    with open(os.path.join(out, "rgb16.ppm"), "wb") as f:
        f.write(b"P6 %d %d 65535\n" % (W, H) + bytes(byte() for _ in range(W * H * 6)))


def make(out, name):
    source, options, coder, sixteen = PICTURES[name]
    path = os.path.join(out, name)
    subprocess.run(["convert", os.path.join(out, source), *options.split(), f"{coder}:{path}"],
                   check=True, stderr=subprocess.DEVNULL)
    if sixteen is None:
        return
    # ImageMagick keeps a Targa file's bottom-left origin as a note beside
    # the rows as stored; -auto-orient turns the picture the way the file
    # describes it. For 16-bit files the high byte of each sample is what an
    # 8-bit loader keeps.
    depth = "16" if sixteen else "8"
    rgba = subprocess.run(["convert", path, "-auto-orient", "-depth", depth, "-endian", "MSB", "rgba:-"],
                          check=True, capture_output=True).stdout
    if sixteen:
        rgba = rgba[0::2]
    with open(path + ".rgba", "wb") as f:
        f.write(rgba)


def main(out):
    tmp = out + ".tmp"
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    sources(tmp)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for done in [pool.submit(make, tmp, name) for name in PICTURES]:
            done.result()
    shutil.rmtree(out, ignore_errors=True)
    os.rename(tmp, out)


if __name__ == "__main__":
    main(sys.argv[1])
