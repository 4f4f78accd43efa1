#!/usr/bin/env python3
"""Writes the seed corpus of the cFileInflate fuzz target: zlib streams of the
kinds the engine meets, and broken ones."""
import os
import zlib

text = b'QODF scene body ' * 40 + bytes(range(256))


def partial(data):
    # As the engine writes compressed scene files: a partial flush and no
    # final block.
    c = zlib.compressobj()
    return c.compress(data) + c.flush(zlib.Z_PARTIAL_FLUSH)


def dictionary():
    c = zlib.compressobj(zdict=b'scene')
    return c.compress(b'scene scene') + c.flush()


seeds = {
    'whole.z': zlib.compress(text),
    'partial_flush.z': partial(text),
    'stored.z': zlib.compress(text[:300], 0),
    'empty.z': zlib.compress(b''),
    'dictionary.z': dictionary(),
    'truncated.z': zlib.compress(text)[:40],
    'corrupt.z': zlib.compress(text)[:20] + b'\xff\xff' + zlib.compress(text)[22:],
    'two_streams.z': zlib.compress(b'one') + zlib.compress(b'two'),
}
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
