#!/usr/bin/env python3
"""Cg's definitions of the expressions the Mesa test evaluates, computed
with Python floats: one line per case, its name and four values."""
import math

# The matrix as the effect sees it, row by row, and the vector.
M = [[r * 4 + c + 1 + (0.5 if r == c else 0.0) for c in range(4)] for r in range(4)]
v = [0.5, -1.25, 2.0, 3.0]


def clamp(x, lo, hi):
    return min(max(x, lo), hi)


def smoothstep(a, b, x):
    t = clamp((x - a) / (b - a), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def normalize(x):
    n = math.sqrt(sum(c * c for c in x))
    return [c / n for c in x]


def reflect(i, n):
    d = sum(a * b for a, b in zip(i, n))
    return [a - 2 * d * b for a, b in zip(i, n)]


cases = {
    # mul(M, v): M times the column vector v; mul(v, M): the row vector v times M.
    "mul_matrix_vector": [sum(M[r][c] * v[c] for c in range(4)) for r in range(4)],
    "mul_vector_matrix": [sum(v[r] * M[r][c] for r in range(4)) for c in range(4)],
    "row": M[1],
    "lerp": [a + (b - a) * 0.25 for a, b in zip(v, [4, 3, 2, 1])],
    "smoothstep": [smoothstep(0.2, 0.8, x) for x in [0.1, 0.3, 0.5, 0.9]],
    "step": [1.0 if x >= a else 0.0 for a, x in zip([0.5, 0.5, 2, -1], [0.4, 0.6, 2, -2])],
    "saturate": [clamp(x, 0.0, 1.0) for x in [-0.5, 0.25, 1.5, 1]],
    "atan2": [math.atan2(y, x) for y, x in zip([1, 1, -1, -1], [1, -1, 1, -1])],
    # Cg's fmod keeps the sign of x, as C's does.
    "fmod": [math.fmod(x, y) for x, y in zip([-5.5, 5.5, -5.5, 7], [2, -2, -2, 2.5])],
    "reflect": reflect([1, -1, 0.5], normalize([0, 1, 0.25])) + [0.0],
    # A scalar meets a vector: it stands for every component.
    "promotion": [x * 2 + 1 for x in v],
    # float4 times float3: the float4 is cut to three components.
    "truncation": [v[0] * 1, v[1] * 2, v[2] * 3, 7.0],
}

for name, values in cases.items():
    print(name, " ".join(repr(float(x)) for x in values))
