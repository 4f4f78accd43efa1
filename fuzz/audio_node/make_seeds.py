#!/usr/bin/env python3
"""Writes the seed corpus of the audio-node fuzz target: object streams of an
emitter (its settings and sample names, one with a folder and one without an
extension) and of a reverb zone with a box and its six values, each after the
node part as the node-stream seeds write it."""
import importlib.util
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('node_seeds', os.path.join(here, '..', 'scene_node', 'make_seeds.py'))
node_seeds = importlib.util.module_from_spec(spec)
spec.loader.exec_module(node_seeds)
Stream, NODE = node_seeds.Stream, node_seeds.NODE


def emitter(s, name, files, volume=100.0, loop=True):
    s.node(name, NODE + '.Emitter')
    s.out += struct.pack('<ff??fffff?', volume, 22050.0, loop, False, 0.0, 0.0, 30.0, 90.0, 0.5, True)
    s.out += struct.pack('<i', len(files))
    for f in files:
        s.text(f)


def reverb(s, name, values):
    s.node(name, NODE + '.Reverb')
    s.out += struct.pack('<6f', *values)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}

    s = Stream()
    emitter(s, 'Bell', ['C:\\Samples\\bell.WAV', 'samples/chime'])
    seeds['emitter'] = s.out

    s = Stream()
    emitter(s, 'Odd', ['', ':', 'a.b.c'], volume=float('nan'), loop=False)
    seeds['emitter_odd'] = s.out

    s = Stream()
    reverb(s, 'Hall', [1, 2, 3, 4, 5, 6])
    emitter(s, 'Bell', ['bell'])
    seeds['reverb'] = s.out

    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'corpus'))
