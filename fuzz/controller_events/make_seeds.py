#!/usr/bin/env python3
"""Writes the seeds of the game-controller fuzz target: a device description
and frames of input_event records as an event node delivers them (24 bytes:
the time as two longs, type, code, value)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
EV_SYN, EV_KEY, EV_ABS = 0, 1, 3
SYN_REPORT, SYN_DROPPED = 0, 3
ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_THROTTLE, ABS_RUDDER = 0, 1, 2, 3, 6, 7
ABS_HAT0X, ABS_HAT0Y, ABS_HAT3Y = 0x10, 0x11, 0x17
BTN_0, BTN_TRIGGER, BTN_SOUTH, BTN_EAST, BTN_TRIGGER_HAPPY1 = 0x100, 0x120, 0x130, 0x131, 0x2c0
KEY_VOLUMEUP, BTN_TOUCH = 115, 0x14a


def description(joystick, name, axes, keys, down):
    out = struct.pack('<bB', joystick, len(name)) + name + bytes([len(axes)])
    for code, lo, hi, value in axes:
        out += struct.pack('<Biii', code, lo, hi, value)
    out += bytes([len(keys)]) + b''.join(struct.pack('<H', k) for k in keys)
    out += bytes([len(down)]) + b''.join(struct.pack('<H', k) for k in down)
    return out


def event(kind, code, value, sec=0, usec=0):
    return struct.pack('<qqHHi', sec, usec, kind, code, value)


def frame(*events):
    assert len(events) < 32
    return bytes([len(events) * 8 + 2]) + b''.join(events)


UNPLUG, PLUG = bytes([0]), bytes([1])
PAD = description(0, b'Test Pad', [(ABS_X, -32768, 32767, 0), (ABS_Y, 0, 255, 128), (ABS_Z, 0, 65535, 32767),
                                   (ABS_THROTTLE, 0, 1023, 0), (ABS_HAT0X, -1, 1, 0), (ABS_HAT0Y, -1, 1, 0)],
                  [BTN_0, BTN_SOUTH, BTN_EAST, BTN_TRIGGER_HAPPY1, KEY_VOLUMEUP], [BTN_EAST])

SEEDS = {
    'gamepad': PAD + frame() + frame(event(EV_ABS, ABS_X, 32767), event(EV_KEY, BTN_SOUTH, 1),
                                     event(EV_SYN, SYN_REPORT, 0, 1, 500)) +
        frame(event(EV_ABS, ABS_HAT0X, 1), event(EV_ABS, ABS_HAT0Y, -1), event(EV_SYN, SYN_REPORT, 0)) +
        frame(event(EV_ABS, ABS_HAT0Y, 0), event(EV_KEY, BTN_SOUTH, 0), event(EV_ABS, ABS_Y, 255)) +
        frame(event(EV_SYN, SYN_REPORT, 0)) + frame(),
    'unplugged': PAD + frame(event(EV_ABS, ABS_Z, 1), event(EV_SYN, SYN_REPORT, 0)) + UNPLUG + frame() +
        frame(event(EV_KEY, BTN_0, 1)) + PLUG + frame() + frame(event(EV_SYN, SYN_DROPPED, 0),
                                                                event(EV_ABS, ABS_THROTTLE, 2000),
                                                                event(EV_SYN, SYN_REPORT, 0)),
    'odd_ranges': description(-1, b'Wheel \xff', [(ABS_X, 5, 5, 9), (ABS_RX, 100, -100, 0),
                                                  (ABS_RUDDER, -2147483648, 2147483647, 2147483647),
                                                  (ABS_HAT3Y, 0, 0, -7), (0x3f, 0, 10, 3), (0x40, 0, 10, 3)],
                              [BTN_TRIGGER, BTN_TOUCH, 0xffff, 0x2ff], [0xffff, BTN_TRIGGER]) +
        frame(event(EV_ABS, ABS_RUDDER, -2147483648), event(EV_ABS, 0x40, 1), event(EV_KEY, 0xffff, 1),
              event(EV_ABS, ABS_HAT3Y, 1), event(EV_SYN, SYN_REPORT, 0)) +
        frame(event(EV_ABS, ABS_RUDDER, 2147483647), event(EV_SYN, SYN_REPORT, 0)),
}

for name, data in SEEDS.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as out:
        out.write(data)
