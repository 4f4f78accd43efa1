#!/usr/bin/env python3
"""Writes the seed corpus of the module resource fuzz target: small ELF
files built here by hand (64- and 32-bit, with a resource section, with the
extended section count, and damaged ones), each after the byte that picks
the name looked for (0: SCENE/QUAD, 2: TEXT/NOTE)."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def elf(sections, wide=True, extended=False):
    """sections: list of (name, bytes); a null section and the name table
    are added. Returns the file's bytes."""
    names = b"\0"
    offsets = []
    for name, _ in sections + [(".shstrtab", b"")]:
        offsets.append(len(names))
        names += name.encode() + b"\0"
    header_size = 64 if wide else 52
    entry = 64 if wide else 40
    body = b""
    placed = []
    for _, data in sections:
        placed.append((header_size + len(body), len(data)))
        body += data
    placed.append((header_size + len(body), len(names)))
    body += names
    table = header_size + len(body)
    count = len(sections) + 2
    strndx = count - 1

    def shdr(name, kind, offset, size, link=0):
        if wide:
            return struct.pack("<IIQQQQIIQQ", name, kind, 0, 0, offset, size, link, 0, 1, 0)
        return struct.pack("<IIIIIIIIII", name, kind, 0, 0, offset, size, link, 0, 1, 0)

    first = shdr(0, 0, 0, count if extended else 0, strndx if extended else 0)
    rows = first + b"".join(shdr(offsets[i], 1, o, s) for i, (o, s) in enumerate(placed[:-1]))
    rows += shdr(offsets[-1], 3, *placed[-1])
    ident = b"\x7fELF" + bytes([2 if wide else 1, 1, 1]) + bytes(9)
    shnum = 0 if extended else count
    shstrndx = 0xFFFF if extended else strndx
    if wide:
        head = ident + struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, 0, table, 0, 64, 0, 0, entry, shnum, shstrndx)
    else:
        head = ident + struct.pack("<HHIIIIIHHHHHH", 3, 3, 1, 0, 0, table, 0, 52, 0, 0, entry, shnum, shstrndx)
    return head + body + rows


scene = b"VEXA scene bytes"
seeds = {
    "elf64_scene": b"\0" + elf([(".text", b"\x90" * 8), (".resource/SCENE/QUAD", scene)]),
    "elf32_note": b"\2" + elf([(".resource/TEXT/NOTE", b"a note")], wide=False),
    "elf64_extended": b"\0" + elf([(".resource/SCENE/QUAD", scene)], extended=True),
    "elf64_missing": b"\0" + elf([(".resource/SCENE/OTHER", scene)]),
    "elf64_cut": b"\0" + elf([(".resource/SCENE/QUAD", scene)])[:-40],
    "text": b"\0not an ELF file\n",
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
