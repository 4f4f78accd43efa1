#!/usr/bin/env python3
"""Writes the seeds of forged object streams in which objects would come to
own themselves, directly or through what they hold: a collision, pick,
trigger or skin node that wraps itself or an ancestor, a reference value
whose payload is its own node, a reference connection that names the node
whose list holds it, a component made inside a connection list that wraps
the node whose list it is in, an event listener whose argument is its own
node; and loops that lie wholly inside a node's event (a listener that wraps
itself, a macro listed in itself, a wrapper whose argument names it) or
stand first in the stream (an action wrapping itself, a reference value
naming itself). Every loaded object must go when its holders do (the suite
replays the seeds with leak detection on).

The same streams seed the node-file target (after its magic), the
object-stream targets of nodes (geometry_node, skin_node, scene_node), the
sprite target (the loops that stand first) and
the generic stream target:
    fuzz/node_file/make_own_seeds.py [FUZZ_FOLDER]"""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', 'support'))
from stream_writer import StreamWriter  # noqa: E402

COMPONENT = 'Serializable.Component.SceneComponent'
NODE = COMPONENT + '.Node'
DUMMY = NODE + '.Dummy'
COLLISION = NODE + '.Collision'
PICK = COLLISION + '.NodePick'
TRIGGER = COLLISION + '.Trigger'
SKIN = NODE + '.Skin'
VALUE_REF = 'Serializable.Value.Ref'
REFERENCE = 'Serializable.Connection.Reference'
COPY = 'Serializable.Connection.Copy'
BOUND_BOOL = 'Serializable.Value.Attribute.Bool'
WITH_ARGUMENTS = 'Serializable.Action.WithArguments'
MACRO = 'Serializable.Action.Macro'
IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


class Stream(StreamWriter):
    """Engine objects as their serialize methods write them. Callbacks
    write an object's references; each gets the writer and the id of the
    object being written."""

    def connections(self, items):
        if items is None:
            self.out += struct.pack('<i', 0)
            return
        self.out += struct.pack('<ii', 1, len(items))
        for item in items:
            item(self)

    def component_part(self, name, connections=None):
        self.connections(connections)
        self.out += struct.pack('<i', 0)                       # no garbage list
        self.text(name)
        self.out += struct.pack('<?I', True, 0xFFFFFFFF)

    def node_part(self, name, me, children=(), connections=None):
        self.component_part(name, connections and [lambda s, c=c: c(s, me) for c in connections])
        self.out += struct.pack('<I', 0)
        self.out += struct.pack('<16f', *IDENTITY) + struct.pack('<6f', -1, -1, -1, 1, 1, 1)
        self.out += struct.pack('<i', len(children))
        for child in children:
            child(self, me)
        self.ref(0)                                            # no parent

    def node(self, name, kind=DUMMY, children=(), connections=None):
        me = self.begin(kind)
        self.node_part(name, me, children, connections)
        return me

    def event(self, parent, name, listeners=()):
        if listeners:
            self.out += struct.pack('<ii', 1, len(listeners))
            for listener in listeners:
                listener(self)
                self.text('Immediate')
        else:
            self.out += struct.pack('<i', 0)
        self.text(parent)
        self.text(name)

    def collision(self, kind, name, wrapped, children=(), connections=None, on=()):
        me = self.begin(kind)
        self.node_part(name, me, children, connections)
        wrapped(self, me)
        self.event('CollisionRoot', name)
        self.event('CollisionRoot.' + name, 'On', [lambda s, l=l: l(s, me) for l in on])
        self.event('CollisionRoot.' + name, 'Off')
        if kind == PICK:
            self.event('PickRoot', name)
            for leaf in ('On', 'Off'):
                self.event('PickRoot.' + name, leaf)
        return me

    def skin(self, name, bones):
        me = self.begin(SKIN)
        self.node_part(name, me)
        self.ref(0)                                            # no forced material
        self.out += struct.pack('<i', 0)                       # no parts
        self.out += struct.pack('<i', len(bones))
        for bone in bones:
            bone(self, me)
            self.out += struct.pack('<16f', *IDENTITY)
        self.out += struct.pack('<i', 0)                       # no weights
        return me

    def value_ref(self, payload):
        self.begin(VALUE_REF)
        payload(self)

    def bound_bool(self, component, attribute):
        self.begin(BOUND_BOOL)
        component(self)
        self.text(attribute)
        self.out += struct.pack('<I', 0)

    def reference(self, values, owner, components):
        self.begin(REFERENCE)
        self.out += struct.pack('<i', len(values))
        for value in values:
            value(self)
        owner(self)
        self.out += struct.pack('<i', len(components))
        for component in components:
            component(self)

    def copy(self, destination, source):
        self.begin(COPY)
        self.out += struct.pack('<i', 2)
        destination(self)
        source(self)

    def with_arguments(self, arguments, action=None):
        me = self.begin(WITH_ARGUMENTS)
        if action:
            action(self, me)
        else:
            self.ref(0)                                        # no action
        self.out += struct.pack('<i', len(arguments))
        for argument in arguments:
            argument(self, me) if action else argument(self)

    def macro(self, actions):
        me = self.begin(MACRO)
        self.out += struct.pack('<i', len(actions))
        for action in actions:
            action(self, me)


def seeds():
    out = {}

    for kind, name in ((COLLISION, 'collision'), (PICK, 'pick'), (TRIGGER, 'trigger')):
        s = Stream()
        s.collision(kind, 'Self', lambda s, me: s.ref(me))
        out['own_%s_self' % name] = s.out

    # A collision node two levels below the node it wraps.
    s = Stream()
    s.node('Top', children=[lambda s, top: s.node('Middle', children=[
        lambda s, _: s.collision(COLLISION, 'Bumper', lambda s, me: s.ref(top))])])
    out['own_collision_ancestor'] = s.out

    s = Stream()
    s.skin('Self', [lambda s, me: s.ref(me)])
    out['own_skin_bone_self'] = s.out

    # A skin whose bone is a node whose child is the skin.
    s = Stream()
    s.skin('Arm', [lambda s, me: s.node('Shoulder', children=[lambda s, _: s.ref(me)])])
    out['own_skin_bone_parent'] = s.out

    # A reference value in a reference connection of the node's own list.
    s = Stream()
    s.node('Holder', connections=[lambda s, me: s.reference([lambda s: s.value_ref(lambda s: s.ref(me))],
                                                            lambda s: s.ref(0), [])])
    out['own_value_ref'] = s.out

    # A reference connection that names, as owner and component, the node
    # whose list holds it.
    s = Stream()
    s.node('Holder', connections=[lambda s, me: s.reference([], lambda s: s.ref(me), [lambda s: s.ref(me)])])
    out['own_connection_owner'] = s.out

    # A component made inside the node's connection list, as the component of
    # a bound value, wraps the node; the node then wraps the component.
    s = Stream()
    made = []

    def wrapping(s, me):
        made.append(s.objects + 4)
        s.copy(lambda s: s.bound_bool(lambda s: s.ref(me), 'enabled'),
               lambda s: s.bound_bool(lambda s: s.collision(COLLISION, 'Made', lambda s, _: s.ref(me)), 'enabled'))
    s.collision(COLLISION, 'Holder', lambda s, me: s.ref(made[0]), connections=[wrapping])
    out['own_made_in_connections'] = s.out

    # An event listener of the node whose argument is the node.
    s = Stream()
    s.collision(COLLISION, 'Listener', lambda s, me: s.ref(0),
                on=[lambda s, me: s.with_arguments([lambda s: s.value_ref(lambda s: s.ref(me))])])
    out['own_listener_argument'] = s.out

    # Loops that lie wholly inside an event: a listener that wraps itself, a
    # macro listed in itself, a wrapper whose argument names the wrapper.
    s = Stream()
    s.collision(COLLISION, 'Bumper', lambda s, me: s.ref(0),
                on=[lambda s, me: s.with_arguments([], action=lambda s, w: s.ref(w))])
    out['own_listener_wraps_itself'] = s.out

    s = Stream()
    s.collision(PICK, 'Bumper', lambda s, me: s.ref(0),
                on=[lambda s, me: s.macro([lambda s, m: s.ref(m)])])
    out['own_listener_macro_in_itself'] = s.out

    s = Stream()
    s.collision(COLLISION, 'Bumper', lambda s, me: s.ref(0),
                on=[lambda s, me: s.with_arguments([lambda s, w: s.value_ref(lambda s: s.ref(w))],
                                                   action=lambda s, w: s.ref(0))])
    out['own_listener_argument_names_it'] = s.out

    # The same loops as the first object of a stream, which a reader holds
    # by itself: an action that wraps itself, a reference value naming itself.
    s = Stream()
    s.with_arguments([], action=lambda s, w: s.ref(w))
    out['own_action_wraps_itself'] = s.out

    s = Stream()
    v = s.objects + 1
    s.value_ref(lambda s: s.ref(v))
    out['own_value_names_itself'] = s.out
    return out


def main(fuzz):
    # The loops that stand first in a stream hold no node: they seed the
    # targets that read any object first (the sprite target reads its first
    # object alone), not the node file.
    alone = ('own_action_wraps_itself', 'own_value_names_itself')
    for target in ('node_file', 'geometry_node', 'skin_node', 'scene_node', 'stream', 'sprite'):
        folder = os.path.join(fuzz, target, 'corpus')
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds().items():
            if target == ('node_file' if name in alone else 'sprite'):
                continue
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..'))
