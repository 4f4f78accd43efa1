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
# SetPosition 13, Fail 14, Touch 15.
I4, BSTR, R8, DISPATCH, RECORD = 4, 16, 13, 17, 20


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
    "record": call(13, 1, [bytes([RECORD])]),
    "byref": call(8, 1, [bytes([0x80 | I4]) + struct.pack("<i", 7), bytes([0x80 | 21, 3, 0])]),
    "bad_tag": call(8, 1, [bytes([0xF5, 0x34, 0x12]) + bytes(8), i4(1)]),
    "unknown_member": bytes([0xF0, 0x78, 0x56, 0x34, 0x12, 1, 0, 0, 3]) + "Add".encode("utf-16-le"),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
