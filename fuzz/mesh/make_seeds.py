#!/usr/bin/env python3
"""Writes the seed corpus of the mesh fuzz target: the object stream of a
mesh with Short, Vector4uc, Colour and Vector3f streams, a dynamic skin
target, a morph channel and a skin binding; the same with a face corner past
the vertices, and under the type path of the first releases; a plain
triangle; the triangle with a stream of a type that holds no vertex data;
and the triangle whose Position0 is a stream of shorts. Encoded by the mesh
tests' golden script."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'tests', 'geometry'))
import mesh_golden  # noqa: E402

FULL = """name Mesh
enabled 1
time 4294967295
vertices 3
stream 36 0 256
stream 3 0 2304
stream 34 0 2048
stream 55 0 512
stream 36 1 1024
stream 36 0 2305
stream 37 0 1792
position 0
normal 4
face 0 1 2 5
index 0
index 1
index 2
range 3 0 3 0 2
morph 4 ,5,0, ,0,7,
skin 6 2 2
npair 4 5
bounds -1 -2 -3 4 5 6
"""
for i in range(3):
    FULL += 'element 0 %d %d.0 %g %g\n' % (i, i, -i * 0.5, 1.25 + i)
    FULL += 'element 1 %d %d\n' % (i, -300 + 1000 * i)
    FULL += 'element 2 %d %d 1 250 %d\n' % (i, i, 128 + i)
    FULL += 'element 3 %d 10 20 %d 255\n' % (i, 30 + i)
    FULL += 'element 5 %d 0.0 1.0 %d.0\n' % (i, -i)
    FULL += 'element 6 %d 0.75 0.25 0.0 0.0\n' % i

TRIANGLE = """name Tri
enabled 1
time 4294967295
vertices 3
stream 36 0 256
position 0
normal 1
face 0 1 2 0
index 0
index 1
index 2
range 3 0 3 0 2
skin 0 0 0
bounds 0 0 0 0 0 0
element 0 0 0.0 0.0 0.0
element 0 1 1.0 0.0 0.0
element 0 2 0.0 1.0 0.0
"""


def encode(text):
    out = []
    real = sys.stdout
    sys.stdout = type('S', (), {'write': lambda self, s: out.append(s), 'flush': lambda self: None})()
    try:
        mesh_golden.record(text)
    finally:
        sys.stdout = real
    return bytes.fromhex(''.join(out).strip())


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {'full': FULL, 'face_past_vertices': FULL.replace('face 0 1 2 5', 'face 0 1 3 5'),
             'full_old_path': FULL + 'path Serializable.Component.SceneComponent.Mesh\n',
             'triangle': TRIANGLE,
             'unknown_stream_type': TRIANGLE.replace('stream 36 0 256\n', 'stream 36 0 256\nstream 4 0 2304\n'),
             'short_positions': TRIANGLE.replace('stream 36 0 256\n', 'stream 3 0 256\n').replace(
                 'element 0 0 0.0 0.0 0.0\nelement 0 1 1.0 0.0 0.0\nelement 0 2 0.0 1.0 0.0\n',
                 'element 0 0 0\nelement 0 1 1\nelement 0 2 -1\n')}
    for name, text in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(encode(text))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'corpus'))
