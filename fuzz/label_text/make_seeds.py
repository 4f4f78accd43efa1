#!/usr/bin/env python3
"""Writes the seeds of the label-text fuzz target: a header (face, pixel
height, weight, wrap width, surface, rectangle, label size) and a text."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(face, height, weight, wrap, surface, flags, left, top, label, text):
    header = struct.pack('<BhBhBBBhhHH', face, height, weight, wrap, surface[0] - 1, surface[1] - 1, flags,
                         left, top, label[0], label[1])
    assert len(header) == 17
    return header + text


SEEDS = {
    'ascii_wrapped': seed(0, 20, 4, 60, (100, 80), 0, 2, 3, (200, 64), b'A chair of beech, seat height 45 cm'),
    'utf8': seed(1, 16, 4, 90, (128, 60), 1, 0, 0, (500, 512),
                 'Caf\u00e9 \u00e9l\u00e9gant \u2013 \u4e2d\u6587 \U0001F600\r\nnext line'.encode()),
    'cp1252': seed(2, 14, 7, 40, (64, 64), 2, -5, -7, (500, 512),
                   b'Stra\xdfe \x80 \x96 \x93quoted\x94 \x81\x8d\x9d'),
    'long_word': seed(3, 12, 4, 10, (32, 32), 4, 10, 10, (0, 64), b'Supercalifragilistic' * 4 + b' \n\n x'),
    'no_face': seed(6, 0, 0, -30, (16, 8), 3, 300, 300, (1, 1), b'\tTabs\tand  spaces  \r\r\n'),
    'huge_height': seed(7, 5000, 9, 0, (8, 8), 0, 0, 0, (0, 0), b'x'),
    # A label as large as a text texture may be: its drawing surface is not
    # to be made.
    'label_16384': seed(0, 20, 4, 100, (8, 8), 2, 0, 0, (16384, 16384), b'Big label'),
}

for name, data in SEEDS.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as out:
        out.write(data)
