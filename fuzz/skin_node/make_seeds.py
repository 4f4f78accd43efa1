#!/usr/bin/env python3
"""Writes the seed corpus of the skin-node fuzz target: object streams of a
skin node with a mesh skinned over two bones, one with a mesh of two morph
channels, and an instance-block node with its block."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from stream_writer import IDENTITY, StreamWriter  # noqa: E402

COMPONENT = 'Serializable.Component.SceneComponent'
NODE = COMPONENT + '.Node'
SKIN = NODE + '.Skin'
BLOCK_NODE = NODE + '.Collision.NodeInstanceBlock'
BLOCK = COMPONENT + '.InstanceBlock'
MESH = COMPONENT + '.Mesh'
V3F, V4F, V4UC, SHORT = 36, 37, 34, 3


class Stream(StreamWriter):
    def mesh(self, streams, morphs, skin, elements):
        """streams: (type, dynamic, code); morphs: (target, sources, slots);
        skin: (weights, bones, influences, position pairs, normal pairs);
        elements: the packed data of every stream that is not dynamic."""
        self.begin(MESH)
        self.component_part('Mesh')
        self.out += struct.pack('<I', 3)
        self.out += struct.pack('<i', len(streams))
        for s in streams:
            self.out += struct.pack('<i?i', *s)
        self.out += struct.pack('<II', 0, len(streams))
        self.out += struct.pack('<i', 1) + struct.pack('<4I', 0, 1, 2, 0)
        self.out += struct.pack('<i', 3) + struct.pack('<3H', 0, 1, 2)
        self.out += struct.pack('<i', 1) + struct.pack('<i4I', 3, 0, 3, 0, 2)
        self.out += struct.pack('<i', len(morphs))
        for target, sources, slots in morphs:
            self.out += struct.pack('<I', target)
            self.out += struct.pack('<i', len(sources)) + struct.pack('<%dI' % len(sources), *sources)
            self.out += struct.pack('<i', len(slots)) + struct.pack('<%dI' % len(slots), *slots)
        weights, bones, influences, ppairs, npairs = skin
        self.out += struct.pack('<3I', weights, bones, influences)
        for pairs in (ppairs, npairs):
            self.out += struct.pack('<i', len(pairs))
            for a, b in pairs:
                self.out += struct.pack('<II', a, b)
        self.out += struct.pack('<6f', -1, -1, 0, 1, 1, 0)
        self.out += elements

    def skin(self, name, mesh, palette, bones, weights):
        self.begin(SKIN)
        self.node_part(name)
        self.ref(0)                                            # no forced material
        self.out += struct.pack('<i', 1)
        mesh(self)
        self.ref(0)                                            # no material
        self.out += struct.pack('<i', len(palette)) + struct.pack('<%dI' % len(palette), *palette)
        self.out += struct.pack('<i', 1) + struct.pack('<I', 7)
        self.out += struct.pack('<I', 9)
        self.out += struct.pack('<i', len(bones))
        for bone_name, move in bones:
            self.begin(NODE)
            self.node_part(bone_name, move)
            m = list(IDENTITY)
            m[13] = 0.5
            self.out += struct.pack('<16f', *m)
        self.out += struct.pack('<i', weights)
        for _ in range(weights):
            self.ref(0)


def skinned(s):
    streams = [(V3F, True, 0x100), (V3F, True, 0x400), (V3F, False, 0x101), (V3F, False, 0x401),
               (V4F, False, 0x700), (V4UC, False, 0x800)]
    data = struct.pack('<9f', -1, -1, 0, 1, -1, 0, 0, 1, 0)
    data += struct.pack('<9f', 0, 0, 1, 0, 0, 1, 0, 0, 1)
    data += struct.pack('<12f', 1, 0, 0, 0, 0.5, 0.5, 0, 0, 0.2, 0.3, 0.4, 0.1)
    data += bytes([0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0])
    s.mesh(streams, [], (4, 5, 4, [(0, 2)], [(1, 3)]), data)


def morphed(s):
    streams = [(V3F, True, 0x100), (V3F, False, 0x101), (V3F, False, 0x102),
               (SHORT, True, 0x900), (SHORT, False, 0x901), (SHORT, False, 0x902)]
    data = struct.pack('<9f', -1, -1, 0, 1, -1, 0, 0, 1, 0)
    data += struct.pack('<9f', 0, 0, 1, 0, 0, 1, 0, 0, 1)
    data += struct.pack('<3h', 7, -7, 100) + struct.pack('<3h', -3, 3, 32767)
    s.mesh(streams, [(0, [1, 2], [0, 1]), (3, [4, 5], [0, 1, 2])], (0, 0, 0, [], []), data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}

    s = Stream()
    s.skin('Arm', skinned, [1, 0], [('Shoulder', 1.0), ('Elbow', 2.0)], 0)
    seeds['skinned'] = s.out

    s = Stream()
    s.skin('Face', morphed, [], [], 2)
    seeds['morphed'] = s.out

    s = Stream()
    s.begin(BLOCK_NODE)
    s.node_part('Trees')
    s.ref(0)                                                   # wraps nothing
    s.out += struct.pack('<i', 0)
    s.text('CollisionRoot')
    s.text('Trees')
    for leaf in ('On', 'Off'):
        s.out += struct.pack('<i', 0)
        s.text('CollisionRoot.Trees')
        s.text(leaf)
    s.begin(BLOCK)
    s.component_part('Forest')
    s.out += struct.pack('<6f', 0, 0, 0, 10, 1, 10) + struct.pack('<16f', *IDENTITY)
    s.out += struct.pack('<18f', 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 3, 0, 1, 1, 1, 2, 2, 2)
    s.out += struct.pack('<??i3i', True, False, 4, 3, 1, 3)
    seeds['instance_block'] = s.out

    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus'))
