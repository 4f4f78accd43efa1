#!/usr/bin/env python3
"""Writes the seed corpus of the late-binding fuzz target: one file per kind
of call, in the target's input form (member selector, call kind, argument
count, named count, arguments, then a name length)."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)

# Member selectors index Name get/put, Enabled get/put (0-3), then the IToy
# rows: Count 4-5, Scale 6-7, Add 8, Describe 9, Partner 10-11, Position 12,
# SetPosition 13, Fail 14, Touch 15, Sum 16, Hold 17, SetOpaque 18.
I4, BSTR, R8, DISPATCH, RECORD, VARIANT, ARRAY_I4 = 4, 16, 13, 17, 20, 21, 22
# Record kinds: a point, a holder, an array of points, a stranger, no description.
POINT, HOLDER, POINTS, STRANGER, BARE = range(5)


def call(member, flags, args, named=b"", name=b"\x00"):
    body = bytes([member, flags, len(args), len(named)])
    for a in args:
        body += a
    return body + named + name


def i4(v):
    return bytes([I4]) + struct.pack("<q", v)


def text(s):
    return bytes([BSTR, len(s)]) + s + b"\x00"


seeds = {
    "put_name": call(1, 4, [text(b"Toy")], named=b"\x01"),
    "add": call(8, 1, [i4(2), i4(40)]),
    "add_overflow": call(8, 1, [i4(0x7FFFFFFF), i4(1)]),
    "describe_mismatch": call(9, 1, [text(b"x"), bytes([R8]) + struct.pack("<d", 0.5), i4(1), text(b"t")]),
    "partner": call(11, 8, [bytes([DISPATCH, 1])]),
    "record": call(13, 1, [bytes([RECORD, POINT]) + struct.pack("<ff", 1.0, 2.0)]) + call(12, 2, []),
    "record_kinds": call(13, 1, [bytes([RECORD, STRANGER]) + bytes(8)]) + call(13, 1, [bytes([RECORD, BARE])])
    + call(18, 1, [bytes([RECORD, POINT]) + bytes(8)]),
    "record_byref": call(13, 1, [bytes([0x80 | RECORD]) + struct.pack("<ff", 3.0, 4.0)])
    + call(13, 1, [bytes([0x80 | VARIANT, 1, POINT]) + bytes(8)]),
    "record_array": call(16, 1, [bytes([RECORD, POINTS, 3]) + bytes(24), i4(3)])
    + call(16, 1, [bytes([RECORD, POINTS, 1]) + bytes(8), i4(2)]) + call(16, 1, [bytes([0]), i4(0)]),
    "holder": call(17, 1, [bytes([RECORD, HOLDER]) + b"\x07\x00\x01\x02\x03\x01"]),
    "int_array": call(8, 1, [bytes([ARRAY_I4, 2]) + bytes(8), i4(1)]),
    "byref": call(8, 1, [bytes([0x80 | I4]) + struct.pack("<i", 7), bytes([0x80 | 21, 3, 0])]),
    "bad_tag": call(8, 1, [bytes([0xF5, 0x34, 0x12]) + bytes(8), i4(1)]),
    "unknown_member": bytes([0xF0, 0x78, 0x56, 0x34, 0x12, 1, 0, 0, 3]) + "Add".encode("utf-16-le"),
    "library_names": call(15, 1, [], name=bytes([8]) + "TOYMODEB".encode("utf-16-le"))
    + call(15, 1, [], name=bytes([4]) + "name".encode("utf-16-le")),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
