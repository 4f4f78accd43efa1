#!/usr/bin/env python3
"""Writes the seeds of the XDND fuzz target: drags as a drag source sends
them (see x11_drop_fuzz.cpp for the record layout)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ENTER, POSITION, LEAVE, DROP, OTHER = range(5)
URI, ANOTHER = 0, 1  # atom picks


def message(kind, accepting, words, source_is_own=True):
    """words: l[1], l[2], l[3], l[4] as (tag, value): ('w', n) a word, ('a', pick) an atom."""
    out = bytes([kind | (0x80 if accepting else 0)])
    out += bytes([1]) if source_is_own else bytes([0]) + struct.pack('<I', 0x1234)
    for i, (tag, value) in enumerate(words):
        if tag == 'w':
            out += struct.pack('<I', value)
        else:
            out += bytes([value])
    return out


def enter(uri, more=False):
    return message(ENTER, True, [('w', (5 << 24) | (1 if more else 0)), ('a', URI if uri else ANOTHER),
                                 ('a', ANOTHER), ('a', ANOTHER)])


def position(x, y, accepting=True):
    return message(POSITION, accepting, [('w', 0), ('w', (x << 16) | y), ('a', ANOTHER), ('a', ANOTHER)])


def drop(accepting=True, time=1234):
    return message(DROP, accepting, [('w', 0), ('w', time), ('a', ANOTHER), ('a', ANOTHER)])


def leave():
    return message(LEAVE, True, [('w', 0), ('w', 0), ('a', ANOTHER), ('a', ANOTHER)])


def type_list(picks, atom_type=True, format_code=3):
    return bytes([5, 1 if atom_type else 0, format_code, len(picks)]) + bytes(picks)


def selection(text, incr=False, format8=True, after=None):
    out = bytes([6, 1 if incr else 0, 1 if format8 else 0])
    out += bytes([0]) + struct.pack('<I', after) if after is not None else bytes([1])
    return out + struct.pack('<I', len(text)) + text


SEEDS = {
    'drop_two_files': enter(True) + position(100, 50) + drop() +
        selection(b'# dragged\r\nfile:///home/u/a.TXT\r\nfile://localhost/tmp/b%20c.dds\r\n'),
    'type_list': enter(False, more=True) + type_list([ANOTHER, URI, ANOTHER]) + position(7, 9) + drop() +
        selection(b'file:/x/y.vexa\nhttp://host/z.png\nfile://other/w\nfile:///nul%00byte\n'),
    'refused': enter(True) + position(1, 1, accepting=False) + drop(accepting=False) + leave() +
        enter(False) + drop(),
    'incremental': enter(True) + drop() + selection(b'file:///a', incr=True) + enter(True) + drop() +
        selection(b'file:///b', after=7) + enter(True) + drop() + selection(b'file:///c', format8=False),
}

for name, data in SEEDS.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as out:
        out.write(data)
