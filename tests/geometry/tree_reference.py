#!/usr/bin/env python3
"""A second, independent surface-area-heuristic build of the triangle tree,
in numpy single precision, to hold the engine's tree to, split by split.

Input, one triangle per line: its id and the bit patterns of its nine
coordinates (p0, p1, p2) as unsigned decimal integers. Output, depth first:
"split AXIS BITS" for an inner node (BITS: the position's float bits), then
its lower and upper subtrees; "leaf ID ID ..." for a leaf, in record order.

The rules: a plane is tried at every triangle minimum (start event) while
the references left + right stay below the integer part of 1.2 n, its cost
taken before the counts move; events tie planar < end < start; the cheapest
plane must cost strictly less than 0.95 S n; distribution sends a triangle
left when the plane lies above its minimum, right when below its maximum,
and a triangle flat in the plane to the left.
"""
import sys

import numpy as np

f32 = np.float32


def area(lo, hi):
    dx, dy, dz = hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]
    return f32(2) * (dx * dy + dy * dz + dx * dz)


def choose(records, lo, hi):
    count = len(records)
    if count < 2:
        return None
    best_cost = f32(0.95) * area(lo, hi) * f32(count)
    limit = 6 * count // 5
    best = None
    for axis in range(3):
        events = []
        for _, rlo, rhi in records:
            if rlo[axis] == rhi[axis]:
                events.append((rlo[axis], 0))
            else:
                events.append((rlo[axis], 2))
                events.append((rhi[axis], 1))
        events.sort(key=lambda e: (float(e[0]), e[1]))
        left, right = 0, count
        for position, kind in events:
            if kind == 2 and left + right < limit:
                lower_hi = hi.copy()
                lower_hi[axis] = position
                upper_lo = lo.copy()
                upper_lo[axis] = position
                cost = area(lo, lower_hi) * f32(left) + area(upper_lo, hi) * f32(right)
                if cost < best_cost:
                    best_cost = cost
                    best = (axis, position)
            if kind == 0:
                left, right = left + 1, right - 1
            elif kind == 1:
                right -= 1
            else:
                left += 1
    return best


def split(records, lo, hi, out):
    choice = choose(records, lo, hi)
    if choice is None:
        out.append('leaf' + ''.join(' %d' % r[0] for r in records))
        return
    axis, position = choice
    left = [r for r in records if position > r[1][axis] or not position < r[2][axis]]
    right = [r for r in records if position < r[2][axis]]
    out.append('split %d %d' % (axis, np.array([position], dtype=f32).view(np.uint32)[0]))
    lower_hi = hi.copy()
    lower_hi[axis] = position
    upper_lo = lo.copy()
    upper_lo[axis] = position
    split(left, lo, lower_hi, out)
    split(right, upper_lo, hi, out)


def main():
    records = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        p = np.array([int(w) for w in words[1:10]], dtype=np.uint32).view(f32).reshape(3, 3)
        records.append((int(words[0]), p.min(axis=0), p.max(axis=0)))
    lo = np.min([r[1] for r in records], axis=0).astype(f32)
    hi = np.max([r[2] for r in records], axis=0).astype(f32)
    out = []
    split(records, lo, hi, out)
    print('\n'.join(out))


if __name__ == '__main__':
    main()
