#!/usr/bin/env python3
"""Writes the expected file bytes of every typed value, packed by Python's
struct module (little-endian, no padding), one line per value:

    TypeName | element element ... | hex bytes

Integers are decimal, floats in float.hex() form (exact), texts as the hex of
their bytes ("-" for the empty text). With --check FILE it compares its output
with FILE instead of printing, and fails on any difference."""
import struct
import sys

F32_MAX = struct.unpack('<f', bytes.fromhex('ffff7f7f'))[0]
F32_MIN_SUB = struct.unpack('<f', bytes.fromhex('01000000'))[0]
INF = float('inf')

# name, struct code of one element, element count, rows of elements
VECTOR_ROWS = {
    'i': [[1, -2, 2147483647, -2147483648], [0, 305419896, -1, 7]],
    's': [[1, -2, 32767, -32768], [0x1234, 0, -1, 5]],
    'c': [[1, -2, 127, -128], [0x12, 0, -1, 5]],
    'ui': [[1, 0xFFFFFFFF, 0x80000000, 0], [0xDEADBEEF, 2, 3, 4]],
    'us': [[1, 0xFFFF, 0x8000, 0], [0xBEEF, 2, 3, 4]],
    'uc': [[1, 0xFF, 0x80, 0], [0xEF, 2, 3, 4]],
    'f': [[1.0, -0.5, F32_MAX, F32_MIN_SUB], [-INF, 0.25, -0.0, 3.0]],
}
CODES = {'i': 'i', 's': 'h', 'c': 'b', 'ui': 'I', 'us': 'H', 'uc': 'B', 'f': 'f'}


def table():
    rows = [
        ('Bool', '?', [[False], [True]]),
        ('Char', 'b', [[-128], [-1], [0], [127]]),
        ('Short', 'h', [[-32768], [-2], [0x1234]]),
        ('Int', 'i', [[1], [-1], [0x12345678], [-2147483648]]),
        ('Long', 'i', [[1], [-2147483648], [2147483647]]),
        ('LongLong', 'q', [[-2], [0x0123456789ABCDEF], [-2**63]]),
        ('UChar', 'B', [[0], [255]]),
        ('UShort', 'H', [[0xFFFF], [0x1234]]),
        ('UInt', 'I', [[0xDEADBEEF], [1]]),
        ('ULong', 'I', [[0xFFFFFFFF], [0x80000000]]),
        ('ULongLong', 'Q', [[2**64 - 1], [0x0123456789ABCDEF]]),
        ('Float', 'f', [[1.0], [-0.5], [F32_MAX], [F32_MIN_SUB], [INF], [-0.0]]),
        ('Double', 'd', [[1.0], [-2.5], [1e300], [5e-324], [-INF]]),
        ('Time', 'I', [[0], [0xFFFFFFFF], [123456]]),
        ('TimeDelta', 'i', [[-1000], [2147483647]]),
    ]
    for suffix in ['i', 's', 'c', 'ui', 'us', 'uc', 'f']:
        for n in (2, 3, 4):
            rows.append(('Vector%d%s' % (n, suffix), CODES[suffix], [r[:n] for r in VECTOR_ROWS[suffix]]))
    f = [1.0, -2.0, 0.5, 4.0, -0.25, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.5, -14.0, 15.0, 1.0]
    rows += [
        ('Matrix2f', 'f', [f[:4]]),
        ('Matrix3f', 'f', [f[:9]]),
        ('Matrix4f', 'f', [f[:16]]),
        ('Matrix32f', 'f', [f[:6]]),
        ('Quaternionf', 'f', [[0.0, 0.5, -0.5, 1.0]]),
        ('Bounds2i', 'i', [[-1, -2, 3, 4], [2147483647, 2147483647, -2147483648, -2147483648]]),
        ('Bounds2ui', 'I', [[1, 2, 0xFFFFFFFF, 4]]),
        ('Bounds2f', 'f', [[-1.5, -2.0, 3.0, 4.25], [F32_MAX, F32_MAX, -F32_MAX, -F32_MAX]]),
        ('Bounds3i', 'i', [[-1, -2, -3, 4, 5, 6]]),
        ('Bounds3ui', 'I', [[1, 2, 3, 0xFFFFFFFF, 5, 6]]),
        ('Bounds3f', 'f', [[-1.0, -2.0, -3.0, 4.0, 5.0, 6.5]]),
        ('Intervali', 'i', [[-5, 5], [2147483647, -2147483648]]),
        ('Intervalui', 'I', [[0, 0xFFFFFFFF]]),
        ('Intervalf', 'f', [[-0.5, 0.5]]),
        ('Rayf', 'f', [[1.0, 2.0, 3.0, 0.0, 0.0, -1.0]]),
        ('Spheref', 'f', [[1.0, 2.0, 3.0, 0.5]]),
        ('Planef', 'f', [[0.0, 1.0, 0.0, -2.0]]),
        ('Colour', 'B', [[1, 2, 3, 4], [0xFF, 0, 0x80, 0x7F]]),
    ]
    return rows


def text(value):
    if isinstance(value, bool):
        return str(int(value))
    if isinstance(value, float):
        return value.hex()
    return str(value)


def lines():
    out = []
    for name, code, rows in table():
        for row in rows:
            packed = struct.pack('<' + code * len(row), *row)
            out.append('%s | %s | %s' % (name, ' '.join(text(v) for v in row), packed.hex()))
    for s in [b'', b'abc', 'h\u00e9llo'.encode('utf-8'), b'x' * 300]:
        out.append('String | %s | %s' % (s.hex() or '-', (s + b'\0').hex()))
    return out


def main():
    produced = '\n'.join(lines()) + '\n'
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2]) as f:
            if f.read() != produced:
                sys.stderr.write('golden file differs from what struct.pack gives\n')
                return 1
        return 0
    sys.stdout.write(produced)
    return 0


if __name__ == '__main__':
    sys.exit(main())
