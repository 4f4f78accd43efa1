#!/usr/bin/env python3
"""Writes the seed corpus of the pick-point fuzz target: object streams of a
pick point, built item by item."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from stream_writer import StreamWriter  # noqa: E402

NODE = 'Serializable.Component.SceneComponent.Node'
IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


class Stream(StreamWriter):
    def node(self, name, kind):
        me = self.begin(kind)
        # connections and garbage lists absent; name, enabled, animation time
        self.out += struct.pack('<ii', 0, 0)
        self.text(name)
        self.out += struct.pack('<?II', True, 0xFFFFFFFF, 0)
        self.out += struct.pack('<16f', *IDENTITY) + struct.pack('<6f', -1, -1, -1, 1, 1, 1)
        self.out += struct.pack('<i', 0)  # no children
        self.ref(0)  # no parent
        return me


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}

    # No material, a point (1.5, -2, 3) as target, no target node, picking,
    # itself as picked node.
    s = Stream()
    me = s.node('Centre', NODE + '.PickPoint')
    s.ref(0)
    s.begin('Serializable.Value.Vector3f')
    s.out += struct.pack('<3f', 1.5, -2, 3)
    s.ref(0)
    s.out += struct.pack('<?', True)
    s.ref(me)
    seeds['pick_point'] = s.out

    # A text as target and a point as target node: values of the wrong kind.
    s = Stream()
    s.node('Point 1', NODE + '.PickPoint')
    s.ref(0)
    s.begin('Serializable.Value.String')
    s.text('Chair')
    s.begin('Serializable.Value.Vector3f')
    s.out += struct.pack('<3f', 0, 0, -5)
    s.out += struct.pack('<?', False)
    s.ref(0)
    seeds['wrong_values'] = s.out

    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus'))
