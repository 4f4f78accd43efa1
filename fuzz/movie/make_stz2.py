#!/usr/bin/env python3
"""Writes the seed stz2_256mib.mp4 from mpeg4.mp4: the movie's header alone
(no media data, no user data), its sample-size table turned into a compact
one ("stz2") of 4-bit entries that claims 2^26 samples. Reading that table,
libavformat allocates 4 bytes per claimed sample at once: 256 MiB for a file
of a few hundred bytes, unless the movie player refuses the table first.

  fuzz/movie/make_stz2.py fuzz/movie/corpus/mpeg4.mp4 fuzz/movie/corpus/stz2_256mib.mp4
"""
import struct
import sys


def box(data, at):
    return struct.unpack('>I4s', data[at:at + 8])


def main(source, target):
    data = open(source, 'rb').read()
    size, _ = box(data, 0)
    ftyp = data[:size]
    at = size
    while at < len(data):
        size, kind = box(data, at)
        if kind == b'moov':
            break
        at += size
    moov = bytearray(data[at:at + size])
    i = 8
    while i < len(moov):
        size, kind = box(bytes(moov), i)
        if kind == b'udta':
            del moov[i:i + size]
            continue
        i += size
    struct.pack_into('>I', moov, 0, len(moov))
    stsz = bytes(moov).find(b'stsz') - 4
    # version and flags, three reserved bytes, the field size, the count
    struct.pack_into('>4s4B3BBI', moov, stsz + 4, b'stz2', 0, 0, 0, 0, 0, 0, 0, 4, 1 << 26)
    open(target, 'wb').write(ftyp + bytes(moov))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
