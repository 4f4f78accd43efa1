#!/usr/bin/env python3
"""Writes the image seeds that once made a loader allocate far more than the
file holds: a few bytes declaring a large picture.

  amplify.jpg  97 bytes: a grey baseline frame of 11521 x 6401 pixels, a
               quantisation table, a scan header and three bytes of data (the
               library's default Huffman tables stand in for missing ones)
  amplify.dds  a 5 x 97 DXT5 surface with a pitch of 2.6 MB and 105 bytes
  amplify.bmp  an 8192 x 8192 24-bit bitmap with one byte of pixels
  amplify.tga  a 9000 x 9000 24-bit Targa with one byte of pixels

Run from the repository root: fuzz/support/make_amplifiers.py"""
import struct


def jpeg():
    width, height = 11521, 6401
    dqt = b'\xff\xdb' + struct.pack('>H', 67) + b'\x00' + bytes([1] * 64)
    sof = b'\xff\xc0' + struct.pack('>HBHHB', 11, 8, height, width, 1) + bytes([1, 0x11, 0])
    sos = b'\xff\xda' + struct.pack('>HB', 8, 1) + bytes([1, 0x00, 0, 63, 0])
    return b'\xff\xd8' + dqt + sof + sos + b'\x00\x00\x00'


def dds():
    h = bytearray(128)
    h[0:4] = b'DDS '
    struct.pack_into('<7I', h, 4, 124, 0x1007, 97, 5, 2600000, 0, 1)
    struct.pack_into('<2I', h, 76, 32, 0x4)
    h[84:88] = b'DXT5'
    struct.pack_into('<I', h, 88, 1)
    return bytes(h) + bytes(105)


def bmp():
    info = struct.pack('<IiiHHIIiiII', 40, 8192, 8192, 1, 24, 0, 0, 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 55, 0, 0, 54) + info + b'\x00'


def tga():
    return struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 9000, 9000, 24, 0x20) + b'\x00'


for path, data in [('fuzz/image_jpeg/corpus/amplify.jpg', jpeg()), ('fuzz/image_dds/corpus/amplify.dds', dds()),
                   ('fuzz/image_bmp/corpus/amplify.bmp', bmp()), ('fuzz/image_tga/corpus/amplify.tga', tga())]:
    with open(path, 'wb') as f:
        f.write(data)
