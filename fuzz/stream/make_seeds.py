#!/usr/bin/env python3
"""Writes the seed corpus of the object-stream fuzz target: small streams of
its FuzzNode / FuzzLeaf graph, built item by item."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from stream_writer import StreamWriter  # noqa: E402


class Stream(StreamWriter):
    def new(self, type_name):
        return self.begin('Serializable.' + type_name)

    def node(self, name, number, child=None, parent=0, children=(), block=b''):
        me = self.new('FuzzNode')
        self.out += struct.pack('<?i', number % 2 == 1, number)
        self.text(name)
        self.out += struct.pack('<fffBBBB', 1.0, 2.0, 3.0, 1, 2, 3, 4)
        if child is None:
            self.ref(0)
        else:
            child(self, me)
        self.ref(parent)
        self.out += struct.pack('<i', len(children))
        for c in children:
            c(self, me)
        self.out += struct.pack('<i', len(block)) + block
        return me


def leaf(s, parent):
    s.new('FuzzLeaf')
    s.out += struct.pack('<16f', *range(16)) + struct.pack('<I', 1234)
    s.text('noon')


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}

    s = Stream()
    s.node('root', 1)
    s.text('end')
    seeds['single'] = s.out

    s = Stream()
    s.node('a', 2, child=lambda s, me: s.node('b', 3, parent=me, children=[lambda s, _: s.ref(me)]),
           block=b'\x01\x02\x03')
    s.text(None)
    seeds['cycle'] = s.out

    s = Stream()
    s.node('list', 4, children=[leaf, lambda s, me: s.node('x', 5, parent=me), lambda s, me: s.ref(2)])
    s.text('tail')
    seeds['mixed'] = s.out

    # Owning references that would close a loop: a node its own child, and
    # one that owns, by its list, a node it reached through a link and that
    # lists it back.
    s = Stream()
    s.node('self', 6, child=lambda s, me: s.ref(me))
    s.text(None)
    seeds['own_child'] = s.out

    s = Stream()
    owner = []

    def through_link(s, me):
        owner.append(s.node('owner', 8, children=[lambda s, _: s.node('held', 9, children=[lambda s, _: s.ref(me)])]))
    me = s.new('FuzzNode')
    s.out += struct.pack('<?i', True, 7)
    s.text('linked')
    s.out += struct.pack('<fffBBBB', 1.0, 2.0, 3.0, 1, 2, 3, 4)
    s.ref(0)
    through_link(s, me)
    s.out += struct.pack('<i', 2)
    s.ref(owner[0] + 1)
    s.ref(owner[0])
    s.out += struct.pack('<i', 0)
    s.text(None)
    seeds['own_through_link'] = s.out

    # A macro that lists itself.
    s = Stream()
    s.begin('Serializable.Action.Macro')
    s.out += struct.pack('<i', 1)
    s.ref(1)
    s.text(None)
    seeds['own_macro'] = s.out

    s = Stream()
    s.out += struct.pack('<I', 0x80000001)
    s.text('Serializable.Unknown')
    s.out += struct.pack('<i', 7)
    seeds['unknown'] = s.out

    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus'))
