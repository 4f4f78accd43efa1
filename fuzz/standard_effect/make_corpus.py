#!/usr/bin/env python3
"""Writes the seed streams of saved effects: little-endian ints, lists as a
32-bit count and their items, bools as one byte, and texts pooled per
stream: a new text is its number (from 1) with the top bit set and its bytes
ended by a zero byte, a text seen before its number alone."""
import struct
import sys
from pathlib import Path


pool = {}


def text(s):
    if s in pool:
        return struct.pack("<I", pool[s])
    pool[s] = len(pool) + 1
    return struct.pack("<I", pool[s] | 0x80000000) + s.encode() + b"\0"


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def u32(v):
    return struct.pack("<I", v)


def parameters(items):
    out = i32(len(items))
    for name, kind, program, notes in items:
        out += text(name) + i32(kind, program) + i32(len(notes))
        for key, value in sorted(notes.items()):
            out += text(key) + text(value)
    return out


def pairs(items):
    return i32(len(items)) + b"".join(i32(a, b) for a, b in items)


def record(name, params, automatics, passes, vp=0x1806, fp=0x1B58, saved=0, opaque=True):
    out = text(name) + i32(vp, fp) + text("first") + text("second") + parameters(params) + pairs(automatics)
    out += i32(len(passes))
    for pass_name, layer, streams, extra, pass_params in passes:
        out += text(pass_name) + u32(layer) + pairs(streams) + pairs(extra) + parameters(pass_params)
    return out + u32(saved) + bytes([1 if opaque else 0])


def effects(*makers):
    """Each stream starts a new pool: the records are made here, in order."""
    pool.clear()
    return u32(len(makers)) + b"".join(make() for make in makers)


folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "corpus")
folder.mkdir(parents=True, exist_ok=True)
brick = lambda: record("Brick",
               [("WorldViewProj", 40, 1, {}), ("DiffuseMap", 56, 0, {"File": "brick.dds", "UIName": "Diffuse"}),
                ("tint", 37, 0, {})],
               [(13, 0), (26, 2), (27, 1)],
               [("FrontToBack_0", 1, [(0, 0x100), (8, 0x300)], [(5, 6)], [("inner", 12, 1, {"a": "b"})]),
                ("Highlight", 8, [(0, 0x100)], [], [])],
               saved=0xDEADBEEF, opaque=False)
glass = lambda: record("Glass", [("Alpha", 12, 0, {}), ("DiffuseEnvironmentMap", 56, 0, {})], [],
               [("Transparent", 4, [(0, 0x100)], [], [])], vp=0x1804, fp=0x1805)
(folder / "two.bin").write_bytes(effects(brick, glass))
(folder / "same_name.bin").write_bytes(effects(glass, glass))
(folder / "none.bin").write_bytes(effects())
(folder / "cut.bin").write_bytes(effects(brick, glass)[:-7])
