#!/usr/bin/env python3
"""Writes the seed corpus of the mesh_streams fuzz target (its input form is
in mesh_streams_fuzz.cpp): a mesh of a position, a colour and a texture
stream; each of the eleven stream types; and descriptions CreateMesh
refuses."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def stream(kind, names, dynamic=0):
    out = struct.pack("<bBB", kind, dynamic, len(names))
    for name in names:
        out += bytes([len(name)]) + name
    return out


def mesh(streams, vertices=3, faces=1):
    return bytes([len(streams)]) + b"".join(streams) + bytes([vertices, faces])


seeds = {
    "triangle": mesh([stream(3, [b"Position0"]), stream(9, [b"Colour0"]), stream(2, [b"Texture0"], 1)]),
    "every_type": mesh([stream(t, [b"Other%d" % t]) for t in range(1, 8)], 5, 0),
    "more_types": mesh([stream(8, [b"Weights"]), stream(10, [b"bones1"]), stream(4, [b"TANGENT0"])], 2, 2),
    # Each refused: no type, a type past the last, no binding, two, a name
    # that is no component, an index past 255.
    "refused_void": mesh([stream(3, [b"Position0"]), stream(0, [b"Colour0"])]),
    "refused_type": mesh([stream(11, [b"Normal0"])]),
    "refused_unbound": mesh([stream(3, [])]),
    "refused_twice_bound": mesh([stream(3, [b"Position0", b"Normal0"])]),
    "refused_name": mesh([stream(3, [b"Nothing0"])]),
    "refused_index": mesh([stream(2, [b"Texture256"])]),
    "no_streams": mesh([], 4, 4),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
