# CPython side of bench_control_roots: numpy.roots of the plain quartic
# (s+1)(s+2)(s+3)(s+4), from the coefficient text as a request carries it.
import timeit

import numpy

TEXT = "1, 10, 35, 50, 24"


def roots(text):
    return numpy.roots([float(c) for c in text.split(",")])


n = 20_000
best = min(timeit.repeat(lambda: roots(TEXT), number=n, repeat=5)) / n
print(f"numpy.roots of the quartic  {best * 1e6:6.2f} us")
