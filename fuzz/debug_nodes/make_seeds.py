#!/usr/bin/env python3
"""Writes the seed corpus of the debug-node fuzz target: object streams of a
debug-primitives node, a handles node and an environment node, built item
by item."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from stream_writer import StreamWriter  # noqa: E402

NODE = 'Serializable.Component.SceneComponent.Node'
IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


class Stream(StreamWriter):
    def node(self, name, kind, move=0.0):
        me = self.begin(kind)
        # connections and garbage lists absent; name, enabled, animation time
        self.out += struct.pack('<ii', 0, 0)
        self.text(name)
        self.out += struct.pack('<?II', True, 0xFFFFFFFF, 0)
        m = list(IDENTITY)
        m[14] = move
        self.out += struct.pack('<16f', *m) + struct.pack('<6f', -1, -1, -1, 1, 1, 1)
        self.out += struct.pack('<i', 0)  # no children
        self.ref(0)  # no parent
        return me


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}

    # No material, a text value as target, picking, itself as picked node,
    # the second point highlighted, crosses.
    s = Stream()
    me = s.node('Prims', NODE + '.DebugPrims')
    s.ref(0)
    s.begin('Serializable.Value.String')
    s.text('Chair')
    s.ref(0)
    s.out += struct.pack('<?', True)
    s.ref(me)
    s.out += struct.pack('<ii', 1, 0)
    seeds['debug_prims'] = s.out

    s = Stream()
    s.node('Handles', NODE + '.Handles')
    s.out += struct.pack('<f', 0.5)
    seeds['handles'] = s.out

    # No camera yet, centred on itself, active.
    s = Stream()
    me = s.node('Environment', NODE + '.Environment', move=-3.0)
    s.ref(0)
    s.ref(me)
    s.out += struct.pack('<?', True)
    seeds['environment'] = s.out

    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus'))
