#!/usr/bin/env python3
"""Writes conversion_table.txt: every primitive value type read as every
primitive value type, over edge values, computed here without the engine.

Run from this folder:  python3 make_conversion_table.py > conversion_table.txt

Each line is "Source sourcebits Target targetbits", the bits in hex at the
type's width (Bool is one byte, 0 or 1). The rules computed here:

  * to Bool: not zero; floats compare with 0.0 (NaN is true, -0.0 false); a
    Time is false only for 0xFFFFFFFF.
  * from Bool: 0 or 1.
  * integer to integer: the source's value under its signedness (Time counts
    as signed), cut to the target's width in two's complement.
  * integer to Float or Double: the exact value rounded to nearest, ties to
    even (done here with exact fractions, never through a double first).
  * Float or Double to an integer: truncation toward zero into a signed
    32-bit (Char, Short, Int, Long, UChar, UShort) or 64-bit (UInt, ULong,
    Time, TimeDelta, LongLong, ULongLong) intermediate, then the target's
    width. A value outside the intermediate's range, NaN and the infinities
    give the intermediate's smallest value (0x80000000 or
    0x8000000000000000), the x86 "integer indefinite" result.
  * Double to Float: the C conversion, taken through ctypes.
"""

import ctypes
import math
import struct
from fractions import Fraction

# name: (kind, width in bits, signed storage, signed in conversions, wide intermediate)
TYPES = [
    ("Bool", "bool", 8, False, False, False),
    ("Char", "int", 8, True, True, False),
    ("Short", "int", 16, True, True, False),
    ("Int", "int", 32, True, True, False),
    ("Long", "int", 32, True, True, False),
    ("LongLong", "int", 64, True, True, True),
    ("UChar", "int", 8, False, False, False),
    ("UShort", "int", 16, False, False, False),
    ("UInt", "int", 32, False, False, True),
    ("ULong", "int", 32, False, False, True),
    ("ULongLong", "int", 64, False, False, True),
    ("Float", "float", 32, True, True, False),
    ("Double", "float", 64, True, True, False),
    ("Time", "int", 32, False, True, True),
    ("TimeDelta", "int", 32, True, True, True),
]
BY_NAME = {t[0]: t for t in TYPES}


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def f64_bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def f32_from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


def f64_from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def double_to_f32_bits(x):
    # The C library's own double-to-float conversion (round to nearest,
    # overflow to infinity, NaN stays NaN).
    return f32_bits(ctypes.c_float(x).value)


def int_to_f32_bits(n):
    """Nearest float to the integer n, ties to even, without double rounding."""
    if n == 0:
        return 0
    sign = 0x80000000 if n < 0 else 0
    m = abs(n)
    guess = double_to_f32_bits(float(m))
    best = None
    for b in (guess - 1, guess, guess + 1):
        v = f32_from_bits(b)
        if math.isinf(v) or math.isnan(v) or v < 0:
            continue
        d = abs(Fraction(v) - m)
        if best is None or d < best[0] or (d == best[0] and b % 2 == 0):
            best = (d, b)
    return sign | best[1]


def value_of(name, bits):
    kind, width, signed_storage, signed_conv, _ = BY_NAME[name][1:]
    if kind == "float":
        return f32_from_bits(bits) if width == 32 else f64_from_bits(bits)
    if kind == "bool":
        return bits
    if signed_conv and bits >= 1 << (width - 1):
        return bits - (1 << width)
    return bits


def int_bits(value, width):
    return value & ((1 << width) - 1)


def convert(src, bits, dst):
    if src == dst:
        return bits
    skind, swidth = BY_NAME[src][1], BY_NAME[src][2]
    dkind, dwidth, _, _, dwide = BY_NAME[dst][1:]
    v = value_of(src, bits)
    if dkind == "bool":
        if src == "Time":
            return 0 if bits == 0xFFFFFFFF else 1
        return 0 if v == 0 else 1
    if skind == "bool":
        if dkind == "float":
            return f32_bits(float(v)) if dwidth == 32 else f64_bits(float(v))
        return v
    if skind == "int" and dkind == "int":
        return int_bits(v, dwidth)
    if skind == "int":
        return int_to_f32_bits(v) if dwidth == 32 else f64_bits(float(v))  # int->double is exact-rounded
    if dkind == "int":
        if dwide:
            ok = not math.isnan(v) and -(2**63) <= v < 2**63
            t = math.trunc(v) if ok else -(2**63)
        else:
            ok = not math.isnan(v) and -2147483649.0 < v < 2147483648.0
            t = math.trunc(v) if ok else -(2**31)
        return int_bits(t, dwidth)
    # floating to floating
    if dwidth == 64:
        return f64_bits(v)
    return double_to_f32_bits(v)


def sources(name):
    kind, width, signed_storage = BY_NAME[name][1:4]
    if kind == "bool":
        return [0, 1]
    if kind == "int":
        lo = -(1 << (width - 1)) if signed_storage else 0
        hi = (1 << (width - 1)) - 1 if signed_storage else (1 << width) - 1
        vals = [0, 1, -1, lo, hi, 300, 2, lo + 1]
        out = []
        for v in vals:
            b = int_bits(v, width)
            if b not in out:
                out.append(b)
        return out
    common = [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.9, -2.9, 2.9999, 300.7, -300.7, 1e10, -1e10, 3e9,
              2147483647.0, 2147483648.0, -2147483648.0, -2147483648.9, -2147483649.0,
              4294967295.0, 4294967296.0, 9223372036854775808.0, -9223372036854775808.0, 1e19,
              math.nan, math.inf, -math.inf, 3.4028234663852886e38, -3.4028234663852886e38,
              1.1754943508222875e-38]
    if width == 32:
        out = []
        for v in common:
            b = double_to_f32_bits(v)
            if b not in out:
                out.append(b)
        return out
    extra = [1.7976931348623157e308, -1.7976931348623157e308, 1e300, 5e-324, 2147483647.9,
             9223372036854774784.0, 0.1, 16777217.0]
    out = []
    for v in common + extra:
        b = f64_bits(v)
        if b not in out:
            out.append(b)
    return out


def hexw(bits, name):
    width = BY_NAME[name][2]
    return format(bits, "0%dx" % (width // 4))


def main():
    print("# Source sourcebits Target targetbits (made by make_conversion_table.py)")
    for s in TYPES:
        for bits in sources(s[0]):
            for d in TYPES:
                print(s[0], hexw(bits, s[0]), d[0], hexw(convert(s[0], bits, d[0]), d[0]))


if __name__ == "__main__":
    main()
