#!/usr/bin/env python3
"""Writes the seeds of the control-property fuzz target: property bags as a
page's <param> elements give them, URLs, and the scene file (a seed of the
scene-file target) that the URLs name."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)
TAGS = [0, 1, 16, 17, 2, 18, 3, 19, 20, 21, 22, 23, 4, 5, 11, 8, 10, 7, 6, 14, 12, 24, 0x0FFF]
CX, CY, URL, URL_LOWER = 0, 1, 2, 3


def tag(vt):
    return bytes([TAGS.index(vt)])


def text(s):
    # code units below 0xF0 as single bytes; others are not used by the seeds
    units = s.encode('latin-1')
    assert all(u < 0xF0 and u >= 0x20 for u in units)
    return bytes([len(units)]) + units


def prop(name, vt, value):
    out = bytes([name]) + tag(vt)
    if vt == 8:
        return out + text(value)
    return out + struct.pack('<q', value)


SCENE = open(os.path.join(FUZZ, 'scene_file', 'corpus', 'plain'), 'rb').read()


def seed(props, url, scene=SCENE):
    return bytes([len(props)]) + b''.join(props) + text(url) + scene


SEEDS = {
    'page': seed([prop(CX, 3, 10583), prop(CY, 3, 7938), prop(URL, 8, 'scene.vexa')], 'scene.vexa'),
    'text_extent': seed([prop(CX, 8, ' 12700 '), prop(CY, 8, '1e4'), prop(URL, 8, 'SCENE.vexa')], ''),
    'wrong_types': seed([prop(CX, 5, 0x7FF0000000000000), prop(URL, 11, -1), prop(URL_LOWER, 7, 3)],
                        'missing.vexa'),
    # names read as any text: "_cx" spelled out, and one of a zero character
    'other_names': bytes([2]) + bytes([0xF5, 3]) + b'_cx' + tag(8) + text('640') +
        bytes([0xF0, 1, 0]) + tag(22) + struct.pack('<q', 5) + text('scene.vexa') + SCENE[:200],
}

for name, data in SEEDS.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as out:
        out.write(data)
