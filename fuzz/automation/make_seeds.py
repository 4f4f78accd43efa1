#!/usr/bin/env python3
"""Writes the seed corpus of the automation fuzz target: calls on the mesh
(target 0) and the nodes (1: root, 2: child) in the target's input form
(target, member row, call kind, argument count, then per argument a tag
selector and 8 value bytes; text adds a length byte and the bytes)."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)

EMPTY, NULL, I2, I4, UI4, R4, R8, BOOL, BSTR, DISPATCH, UNKNOWN, RECORD = range(12)
METHOD, GET, PUT = 0, 1, 2


def call(target, row, kind, args):
    return bytes([target, row, kind, len(args)]) + b"".join(args)


def i4(v):
    return bytes([I4]) + struct.pack("<q", v)


def r4(v):
    return bytes([R4]) + struct.pack("<f", v) + bytes(4)


def text(s):
    return bytes([BSTR]) + bytes(8) + bytes([len(s)]) + s


def obj(which):
    return bytes([DISPATCH]) + struct.pack("<Q", which)


def record(kind, data, array=0, count=0):
    """kind: the record's place in the library (0 TqoMatrix4f, 1 TqoBounds3f,
    2-4 TqoVector2f-4f, 5-7 TqoVector2s-4s, 8 TqoIndices, 9 TqoFace,
    10 TqoPart, 11 TqoStream)."""
    return bytes([RECORD]) + struct.pack("<Q", kind | (array << 8) | (count << 16)) + data


seeds = {
    # SetVertexVector3f(1, 0, {1, 2, 3}) and back, SetFace(1, {0 1 2, 5}), a
    # face given where a vector goes, Transform put and get, an array where
    # a record goes.
    "records": call(0, 8, METHOD, [i4(1), i4(0), record(3, struct.pack("<fff", 1, 2, 3))])
    + call(0, 18, METHOD, [i4(1), i4(0)])
    + call(0, 26, METHOD, [i4(1), record(9, struct.pack("<IIII", 0, 1, 2, 5))])
    + call(0, 8, METHOD, [i4(1), i4(0), record(9, bytes(16))])
    + call(1, 7, PUT, [record(0, struct.pack("<16f", *[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1]))])
    + call(2, 6, GET, []) + call(2, 10, GET, [])
    + call(0, 9, METHOD, [i4(0), i4(0), record(4, bytes(32), array=1, count=2)]),
    # SetVertexScalar(2, 1, 4.0), GetVertexScalar(2, 1), then out of range.
    "mesh_scalar": call(0, 6, METHOD, [i4(2), i4(1), r4(4.0)]) + call(0, 16, METHOD, [i4(2), i4(1)])
    + call(0, 16, METHOD, [i4(9), i4(1)]),
    # NumVertices put, NumFaces put huge, Optimize 7, records late bound.
    "mesh_counts": call(0, 2, PUT, [i4(5)]) + call(0, 4, PUT, [i4(-1)]) + call(0, 28, METHOD, [i4(7)])
    + call(0, 26, METHOD, [i4(0), i4(1)]) + call(0, 7, METHOD, [i4(0), i4(0), i4(1)]),
    # Parent put of the root under the child (a cycle), then the child to null.
    "node_parent": call(1, 3, PUT, [obj(1)]) + call(2, 3, PUT, [obj(2)]) + call(2, 2, GET, [])
    + call(1, 5, METHOD, [i4(0)]) + call(1, 5, METHOD, [i4(-1)]),
    # Name and Enabled through the base rows, with text and wrong types.
    "names": call(1, 200, PUT, [text(b"Z\xc3\xbcrich")]) + call(0, 201, GET, []) + call(2, 202, PUT, [r4(2.5)])
    + call(0, 0, GET, [text(b"extra"), i4(1), obj(0)]),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
