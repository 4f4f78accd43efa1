#!/usr/bin/env python3
"""Writes the seed corpus of the node-stream fuzz target: object streams of
small node trees, built item by item (a plain tree, a child list that leads
back to its ancestor, and a parent link that no list backs)."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from stream_writer import StreamWriter  # noqa: E402

NODE = 'Serializable.Component.SceneComponent.Node'
DUMMY = NODE + '.Dummy'
IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


class Stream(StreamWriter):
    def node(self, name, kind=NODE, parent=0, children=(), flags=0x240, move=0.0):
        me = self.begin(kind)
        # connections and garbage lists absent; name, enabled, animation time
        self.out += struct.pack('<ii', 0, 0)
        self.text(name)
        self.out += struct.pack('<?II', True, 0xFFFFFFFF, flags)
        m = list(IDENTITY)
        m[12] = move
        self.out += struct.pack('<16f', *m) + struct.pack('<6f', -1, -1, -1, 1, 1, 1)
        self.out += struct.pack('<i', len(children))
        for c in children:
            c(self, me)
        self.ref(parent)
        return me


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}

    s = Stream()
    s.node('Top', DUMMY, children=[lambda s, me: s.node('A', parent=me, move=2.0,
                                                        children=[lambda s, a: s.node('A1', parent=a)]),
                                   lambda s, me: s.node('B', DUMMY, parent=me)])
    seeds['tree'] = s.out

    s = Stream()
    s.node('Top', children=[lambda s, me: s.node('Loop', parent=me, children=[lambda s, _: s.ref(me)])])
    seeds['loop'] = s.out

    s = Stream()
    s.node('Top', children=[lambda s, me: s.node('Child', parent=me,
                                                 children=[lambda s, c: s.node('Claims', parent=me)])])
    s.node('Second', parent=1)
    seeds['claims'] = s.out

    # A looping timeline of 1 s with two time events without listeners, a
    # scalar animation and a PRS evaluator that reads it.
    s = Stream()
    s.objects += 1
    s.out += struct.pack('<I', s.objects | 0x80000000)
    s.text('Serializable.Component.SceneComponent.Timeline')
    s.out += struct.pack('<ii', 0, 0)
    s.text('T')
    s.out += struct.pack('<?I', True, 0xFFFFFFFF)
    s.out += struct.pack('<????IIiiiII', True, False, True, False, 0, 1000, 1000, 0, 0, 0, 0)
    s.out += struct.pack('<iIi', 2, 0, 0) + struct.pack('<Ii', 999, 0) + struct.pack('<i', 0) + struct.pack('<i', 0)
    s.objects += 1
    s.out += struct.pack('<I', s.objects | 0x80000000)
    s.text('Serializable.Component.SceneComponent.Animation.Scalar')
    s.out += struct.pack('<ii', 0, 0)
    s.text(None)
    s.out += struct.pack('<?I', False, 0xFFFFFFFF)
    s.out += struct.pack('<i???', 1, True, True, False)
    s.out += struct.pack('<i', 3) + struct.pack('<if', 0, 5.0) + struct.pack('<if', 1000, 5.0) + struct.pack('<if', 2000, 7.0)
    s.objects += 1
    s.out += struct.pack('<I', s.objects | 0x80000000)
    s.text('Serializable.Component.SceneComponent.Evaluator.PRS')
    s.out += struct.pack('<ii', 0, 0)
    s.text(None)
    s.out += struct.pack('<?II', True, 0xFFFFFFFF, 250)
    s.out += struct.pack('<IIII', 0, 0, 0, 0) + struct.pack('<16f', *IDENTITY)
    seeds['animation'] = s.out

    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus'))
