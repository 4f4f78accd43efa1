#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_control_stream: control property records
(version 1, the extent, the URL in UTF-16) whole, cut short, of another
version, with a URL past the longest, read in small pieces."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def record(cx, cy, url, version=1, units=None):
    data = url.encode("utf-16-le")
    return struct.pack("<4I", version, cx, cy, len(data) // 2 if units is None else units) + data


seeds = {
    "whole": b"\0" + record(5080, 5080, "/scenes/demo.vexa"),
    "empty_url": b"\0" + record(2540, 1270, ""),
    "pieces_of_three": b"\3" + record(1, 2, "scene.vexa"),
    "one_at_a_time": b"\1" + record(0xFFFFFFFF, 0, "\u00e9t\u00e9.vexa"),
    "cut_short": b"\0" + record(5080, 5080, "demo.vexa")[:-3],
    "header_only": b"\0" + record(5080, 5080, "")[:12],
    "version_2": b"\0" + record(5080, 5080, "demo.vexa", version=2),
    "url_too_long": b"\0" + record(5080, 5080, "a", units=0x7FFFFFFF),
    "url_longest": b"\0" + record(1, 1, "x" * 32768),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
