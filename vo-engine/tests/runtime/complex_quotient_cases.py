#!/usr/bin/env python3
"""Prints the rows of PyOps.ComplexQuotientGivesCPythonsBits: each quotient as
CPython's own complex division gives it (run with Debian's python3, 3.11)."""
import math

inf, nan = math.inf, math.nan

# (dividend, divisor) pairs: both of Smith's branches, divisors whose parts
# are equal in size, results that are signed zeros, parts that would
# overflow or underflow unscaled, infinities and NaNs.
PAIRS = [
    ((1, 2), (3, 4)),
    ((1, 2), (4, 3)),
    ((-3.5, 0.25), (2, 2)),
    ((-3.5, 0.25), (-2, 2)),
    ((-3.5, 0.25), (2, -2)),
    ((1, 2), (1, 2)),
    ((-1, -2), (1, 2)),
    ((2, 1), (2, 1)),
    ((1, 1), (1, 1)),
    ((-0.0, 0.0), (0.0, 1)),
    ((0.0, -0.0), (-0.0, 2)),
    ((-0.0, -0.0), (0.0, -1.5)),
    ((0.0, 0.0), (-7, -0.0)),
    ((-0.0, 0.0), (7, 0.0)),
    ((3, -4), (0.0, -1.5)),
    ((1e308, -1e308), (1e308, 1e308)),
    ((1e308, 1e308), (1e-308, 1e308)),
    ((5e-324, 1), (1e-310, 1)),
    ((1, 5e-324), (1, -1e-310)),
    ((1e-300, 1e-300), (3e-300, -4e-300)),
    ((inf, 1), (3, 4)),
    ((1, inf), (4, 3)),
    ((1, 2), (inf, 1)),
    ((1, 2), (1, inf)),
    ((nan, 2), (3, 4)),
    ((1, 2), (nan, 1)),
    ((1, 2), (1, nan)),
]


def literal(x):
    if math.isnan(x):
        return "kNan"
    if math.isinf(x):
        return "kInf" if x > 0 else "-kInf"
    return repr(x)


def pair(re, im):
    return "{" + literal(float(re)) + ", " + literal(float(im)) + "}"


for a, b in PAIRS:
    q = complex(*a) / complex(*b)
    print(f"        {{{pair(*a)}, {pair(*b)}, {pair(q.real, q.imag)}}},")
