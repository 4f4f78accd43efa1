#!/usr/bin/env python3
"""Writes the seed corpus of the geometry-node fuzz target: object streams of
a geometry node with a one-triangle mesh (a part without a material, one
without a mesh), a pick node wrapping a geometry node, a trigger node and a
collision node that wraps itself."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from stream_writer import StreamWriter  # noqa: E402

NODE = 'Serializable.Component.SceneComponent.Node'
GEOMETRY = NODE + '.Geometry'
COLLISION = NODE + '.Collision'
PICK = COLLISION + '.NodePick'
TRIGGER = COLLISION + '.Trigger'
MESH = 'Serializable.Component.SceneComponent.Mesh'


class Stream(StreamWriter):
    def mesh(self, z):
        self.begin(MESH)
        self.out += struct.pack('<ii', 0, 0)
        self.text('Triangle')
        self.out += struct.pack('<?I', True, 0xFFFFFFFF)
        self.out += struct.pack('<I', 3)                       # vertices
        self.out += struct.pack('<i', 1) + struct.pack('<i?i', 36, False, 256)
        self.out += struct.pack('<II', 0, 1)                   # position stream, no normals
        self.out += struct.pack('<i', 1) + struct.pack('<4I', 0, 1, 2, 0)
        self.out += struct.pack('<i', 3) + struct.pack('<3H', 0, 1, 2)
        self.out += struct.pack('<i', 1) + struct.pack('<i4I', 3, 0, 3, 0, 2)
        self.out += struct.pack('<i', 0)                       # morph channels
        self.out += struct.pack('<3I', 0, 0, 0)                # skin
        self.out += struct.pack('<ii', 0, 0)                   # position and normal pairs
        self.out += struct.pack('<6f', -1, -1, z, 1, 1, z)
        self.out += struct.pack('<9f', -1, -1, z, 1, -1, z, 0, 1, z)

    def geometry(self, name, parts, move=0.0, scale=1.0):
        me = self.begin(GEOMETRY)
        self.node_part(name, move, scale)
        self.ref(0)                                            # no forced material
        self.out += struct.pack('<i', len(parts))
        for part in parts:
            part(self)
        return me

    def events(self, root, name):
        self.out += struct.pack('<i', 0)
        self.text(root)
        self.text(name)
        for leaf in ('On', 'Off'):
            self.out += struct.pack('<i', 0)
            self.text(root + '.' + name)
            self.text(leaf)

    def collision(self, kind, name, wrapped):
        me = self.begin(kind)
        self.node_part(name)
        wrapped(self, me)
        self.events('CollisionRoot', name)
        if kind == PICK:
            self.events('PickRoot', name)
        return me


def mesh_part(z):
    def part(s):
        s.mesh(z)
        s.ref(0)                                               # no material
    return part


def empty_part(s):
    s.ref(0)
    s.ref(0)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}

    s = Stream()
    s.geometry('Floor', [mesh_part(0.0), empty_part], move=0.5, scale=2.0)
    seeds['geometry'] = s.out

    s = Stream()
    s.collision(PICK, 'Door', lambda s, me: s.geometry('Panel', [mesh_part(1.0)]))
    s.collision(TRIGGER, 'Gate', lambda s, me: s.ref(2))
    seeds['pick'] = s.out

    s = Stream()
    s.collision(COLLISION, 'Ring', lambda s, me: s.ref(me))
    seeds['ring'] = s.out

    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus'))
