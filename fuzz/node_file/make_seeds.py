#!/usr/bin/env python3
"""Writes the seed corpus of the node-file fuzz target: what follows the
magic of a node file. A subtree as cNode::save writes it (the parent link as
the null reference), node streams of the node-stream target's kinds, and a
type name that nobody registered."""
import importlib.util
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('node_seeds', os.path.join(here, '..', 'scene_node', 'make_seeds.py'))
node_seeds = importlib.util.module_from_spec(spec)
spec.loader.exec_module(node_seeds)
Stream, DUMMY = node_seeds.Stream, node_seeds.DUMMY


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {}

    s = Stream()
    s.node('Saved', DUMMY, parent=0, flags=0, move=1.5,
           children=[lambda s, me: s.node('A', parent=me, children=[lambda s, a: s.node('A1', DUMMY, parent=a)]),
                     lambda s, me: s.node('B', parent=me)])
    seeds['saved'] = s.out

    s = Stream()
    s.node('Top', children=[lambda s, me: s.node('Loop', parent=me, children=[lambda s, _: s.ref(me)])])
    seeds['loop'] = s.out

    s = Stream()
    s.node('Top', children=[lambda s, me: s.node('Child', parent=me,
                                                 children=[lambda s, c: s.node('Claims', parent=me)])])
    seeds['claims'] = s.out

    s = Stream()
    s.begin('Serializable.Component.SceneComponent.Node.Nothing')
    seeds['unknown'] = s.out

    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'corpus'))
