#!/usr/bin/env python3
"""Writes the seed scripts of the console-command fuzz target. The node and
scene files they carry are seeds of the node-file and scene-file targets
(a node saved by "nodesave", a scene saved by "appsave"); the picture is a
2 x 2 PNG written here with zlib."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.dirname(HERE)


def seed(name):
    return open(os.path.join(FUZZ, name), 'rb').read()


def png():
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + b'\xff\x00\x00\x80\x00\xff\x00\xff' for _ in range(2))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def file(name, data):
    if isinstance(data, str):
        data = data.encode('cp1252' if any(ord(c) > 127 for c in data) else 'ascii')
    return b'file %s %d\n' % (name.encode(), len(data)) + data + b'\n'


def lines(*text):
    return ''.join(t + '\n' for t in text).encode()


NODE = b'MGES' + seed('node_file/corpus/saved')
SCENE = seed('scene_file/corpus/plain')
IDENTITY_MOVED = '[1 0 0 0 0 1 0 0 0 0 1 0 2.5 0 -1 1]'

SEEDS = {
    'nodeload': file('parts/chair.seg', NODE) + lines(
        'run nodeload "Content-Root", "parts/chair.seg"',
        'run nodeload "World", "PARTS\\chair.seg"',
        'run nodeload "Nowhere", "parts/chair.seg"',
        'run nodeload "World", "parts/missing.seg"',
        'update',
        'run sceneworld',
        'run actionmoveworld @7, ' + IDENTITY_MOVED,
        'run actionmoveworld "Saved", [1 0 0 0]',
        'update'),
    'sceneload': file('scenes/room.vexa', SCENE) + lines(
        'run sceneload "scenes/room.vexa"',
        'run sceneload',
        'run sceneload "scenes/none.vexa"',
        'run appload "scenes/room.vexa"',
        'update',
        'run sceneprops "scenes/room.vexa"',
        'run sceneadd "scenes/room.vexa"',
        'update',
        'run sceneremove unload="scenes/room.vexa"',
        'run scenenodes',
        'run scenecomponents'),
    'highlight': file('scenes/room.vexa', SCENE) +
        file('links/chair.txt', 'A chair of beech, \u00e9l\u00e9gant \u2013 "Caf\u00e9" line\r\nsecond line') +
        file('links/chair_short.txt', 'Chair') +
        file('links/chair_manufacturer.txt', 'Beech & Co') +
        file('links/chair_store.txt', '') +
        file('links/chair_link.txt', 'http://example.invalid/chair') + lines(
        'run sceneload "scenes/room.vexa"',
        'run highlight "chair", @3, @4, "not a node", $2',
        'update',
        'run highlight "../scenes/room", @1',
        'run highlight "table"',
        'run highlight "chair", @5',
        'update',
        'run highlight'),
    # Every node of the default scene as a target, the label and World
    # among them: neither may end up holding the label that holds it.
    'highlight_holders': lines(
        'run highlight "chair", ' + ', '.join('@%d' % i for i in range(16)),
        'update',
        'run highlight "chair", node=@0, @1, $0, $1'),
    'effects': file('cache/effects.fx', seed('node_file/corpus/claims')) + lines(
        'run effectsrestore "cache/effects.fx"',
        'run effectsrestore "cache/none.fx"',
        'run effectsrestore',
        'run effectsrestore 17',
        'run effectsdump "cache/out.fx"'),
    'popup': file('pictures/map.png', png()) + lines(
        'run actionpopup "pictures/map.png", true',
        'update',
        'run actionpopup "elsewhere/pictures/map.png", false',
        'run actionpopup "", true',
        'run actionpopup 5',
        'update'),
    'transport': lines(
        'run scenebackground 255, 128, 0',
        'run scenebackground 1, 2',
        'run viewvisibility "Simple"',
        'run findsharedmeshes',
        'run actionEnable $4, false',
        'run actionShow node=@4',
        'run actionAnimPlay',
        'run actionAnimJogForward',
        'run actionAnimGoto node=$1, -, 50.0',
        'run actionAnimSpeed node=$1, -, 0.5',
        'run actionmoveabs @2, [2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1]',
        'run actionmovelocal @2, [1 0 0 0 0 1 0 0 0 0 1 0 0 1 0 1]',
        'run nodesave @0, "out.seg"',
        'run dumpeffect true',
        'update',
        'run actionAnimStop'),
    # A scene whose trigger at the start point, pick node, panel button and
    # queued time event load and merge "b.vexa" inside the frames: each
    # waits for the frame's end.
    'scene_replace': file('b.vexa', SCENE) + file('a.vexa', seed('scene_file/corpus/scene_replace')) + lines(
        'run appload "a.vexa"',
        'update',
        'update',
        'run appload "a.vexa"',
        'run sceneadd "a.vexa"',
        'update',
        'update',
        'update'),
}

for name, data in SEEDS.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as out:
        out.write(data)
