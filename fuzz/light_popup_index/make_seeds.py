#!/usr/bin/env python3
"""Writes the seeds of the light, popup and index fuzz target: object streams
of a light (cones and colour), a popup, a watermark and the three kinds of
spatial index, each as a scene file holds it."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'support'))
from stream_writer import StreamWriter  # noqa: E402

COMPONENT = 'Serializable.Component.SceneComponent'
NODE = COMPONENT + '.Node'


class Stream(StreamWriter):
    def light(self, name, point, inner, outer, colour):
        self.begin(NODE + '.Light')
        self.node_part(name, 2.0)
        self.out += struct.pack('<?ff4B', point, inner, outer, *colour)

    def popup(self, name):
        self.begin(NODE + '.Popup')
        self.node_part(name)

    def watermark(self, name):
        self.begin(NODE + '.Watermark')
        self.node_part(name)

    def index(self, kind, name):
        self.begin(COMPONENT + '.Index.' + kind + '.Simple')
        self.component_part(name)


def seed(name, *parts):
    s = Stream()
    for part in parts:
        part(s)
    with open(os.path.join(HERE, 'corpus', name), 'wb') as out:
        out.write(s.out)


seed('light', lambda s: s.light('Lamp', True, 0.5, 1.2, (255, 200, 100, 0)))
seed('spot_and_indices',
     lambda s: s.light('Spot', False, 6.2831855, 6.2831855, (255, 255, 255, 0)),
     lambda s: s.index('Visibility', 'VisibiltySimple'),
     lambda s: s.index('Collision', 'IndexCollision'),
     lambda s: s.index('Audio', 'AudioSimple'))
seed('popup_watermark', lambda s: s.popup('map.png'), lambda s: s.watermark('Overlay'),
     lambda s: s.index('Visibility', ''))
