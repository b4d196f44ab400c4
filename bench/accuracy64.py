#!/usr/bin/env python3
"""NumPy's float64 route against the binary64 rules: the error in ulp of each
rule's exact value, at n = 10^6, 10^7, 10^8 and 10^9.

The integrands are the quadratics of bench_rules64, x^2 on [0, 1] and
-x^2+3x+50 on [-3, 15], evaluated as ((a2 x) x + a1 x) + a0 on both sides.
For a quadratic with leading coefficient a2 the composite rules over the
exact abscissae have closed forms (h = (b - a) / n): midpoint
I - a2 (b - a) h^2 / 12, trapezoid I + a2 (b - a) h^2 / 6, Simpson I, with
I = 1/3 and 90.  They are computed exactly (fractions.Fraction), and each
error is |value - exact| / ulp(exact), ulp the spacing of doubles at the
exact value.

Ours: <build>/values64, integrate64_batch with INTEG_PLAIN and with
INTEG_COMPENSATED.  NumPy's: what a NumPy user would write (the float32 mode
of peer_numpy.py, in float64): samples from np.linspace, np.sum times h for
the midpoint rule, np.trapz, and Simpson's weights by slices.

At n = 10^9 one array of samples takes 8 GB and the route needs several, so
above MAX_WHOLE points the same operations run in pieces of LEAF elements,
with NumPy's own arithmetic and order: np.linspace's values are
(i * step) + start (the last one stop), which a piece forms from its
indices; np.sum (and np.trapz's reduction) on a float64 array, contiguous or
strided, goes through the ufunc's buffer, np.getbufsize() (8192) elements at
a time: it sums each block of that many elements pairwise and adds the
blocks' sums in order, from 0.  A piece is a whole number of blocks, so its
blocks are the whole array's and the running total is added here in the same
order.  The script checks that the pieces give the bits of the whole arrays
at every n up to MAX_WHOLE, and stops if they do not, so the 10^9 row is
what the same calls on whole arrays would return with the memory to hold
them.

    python3 bench/accuracy64.py [build directory, default build]   (Debian: python3-numpy)
"""

import csv
import io
import os
import subprocess
import sys
from fractions import Fraction

import numpy as np

CASES = (("x^2", (1.0, 0.0, 0.0), 0.0, 1.0, Fraction(1, 3)),
         ("-x^2+3x+50", (-1.0, 3.0, 50.0), -3.0, 15.0, Fraction(90)))
RULES = ("midpoint", "trapezoid", "simpson")
COUNTS = (10 ** 6, 10 ** 7, 10 ** 8, 10 ** 9)
MAX_WHOLE = 10 ** 8  # whole arrays up to here (a few GB at 10^8)
BLOCK = np.getbufsize()  # the elements np.sum takes at a time
LEAF = 128 * BLOCK       # elements per piece above MAX_WHOLE
F64 = np.float64
TRAPZ = getattr(np, "trapezoid", None) or np.trapz  # NumPy 2 renamed it


def quadratic(q, x):
    a2, a1, a0 = (F64(c) for c in q)
    return ((a2 * x) * x + a1 * x) + a0


def midpoint_ends(a, b, n):
    return a + 0.5 * (b - a) / n, b - 0.5 * (b - a) / n


def numpy_whole(rule, q, a, b, n):
    """The route on whole arrays."""
    h = (b - a) / n
    if rule == "midpoint":
        x = np.linspace(*midpoint_ends(a, b, n), n, dtype=F64)
        return np.sum(quadratic(q, x)) * h
    v = quadratic(q, np.linspace(a, b, n + 1, dtype=F64))
    if rule == "trapezoid":
        return TRAPZ(v, dx=h)
    return (v[0] + 4.0 * np.sum(v[1:-1:2]) + 2.0 * np.sum(v[2:-1:2]) + v[-1]) * (h / 3.0)


class samples:
    """np.linspace(start, stop, num) as its values at any indices: the same
    operations (NumPy's linspace: arange times step, plus start, the last
    value replaced by stop)."""

    def __init__(self, start, stop, num):
        self.start, self.stop, self.num = F64(start), F64(stop), num
        self.step = (self.stop - self.start) / F64(num - 1)

    def at(self, first, end, stride=1):
        y = np.arange(first, end, stride, dtype=F64)
        y *= self.step
        y += self.start
        if first + (end - 1 - first) // stride * stride == self.num - 1:
            y[-1] = self.stop
        return y


def blocked_sum(elements, count):
    """np.add.reduce over the elements(k0, k1) of [0, count): each block of
    BLOCK elements summed by NumPy, the blocks' sums added in order."""
    total = F64(0.0)
    for first in range(0, count, LEAF):
        piece = elements(first, min(first + LEAF, count))
        for k in range(0, len(piece), BLOCK):
            total = total + np.add.reduce(piece[k:k + BLOCK])
    return total


def numpy_pieces(rule, q, a, b, n):
    """The route in pieces of LEAF elements, with the bits of numpy_whole."""
    h = (b - a) / n
    if rule == "midpoint":
        s = samples(*midpoint_ends(a, b, n), n)
        return blocked_sum(lambda k0, k1: quadratic(q, s.at(k0, k1)), n) * h
    s = samples(a, b, n + 1)
    if rule == "trapezoid":
        def terms(k0, k1):  # np.trapz's d * (y[1:] + y[:-1]) / 2.0
            y = quadratic(q, s.at(k0, k1 + 1))
            return h * (y[1:] + y[:-1]) / 2.0
        return blocked_sum(terms, n)
    half = n // 2  # v[1:-1:2] holds the odd indices 1 .. n-1, v[2:-1:2] the even 2 .. n-2
    odd = blocked_sum(lambda k0, k1: quadratic(q, s.at(2 * k0 + 1, 2 * k1 + 1, 2)), half)
    even = blocked_sum(lambda k0, k1: quadratic(q, s.at(2 * k0 + 2, 2 * k1 + 2, 2)), half - 1)
    v0, vn = quadratic(q, s.at(0, 1))[0], quadratic(q, s.at(n, n + 1))[0]
    return (v0 + 4.0 * odd + 2.0 * even + vn) * (h / 3.0)


def rule_value(rule, q, a, b, n, integral):
    width = Fraction(b) - Fraction(a)
    h = width / n
    if rule == "midpoint":
        return integral - Fraction(q[0]) * width * h * h / 12
    if rule == "trapezoid":
        return integral + Fraction(q[0]) * width * h * h / 6
    return integral


def ulps(value, exact):
    return float(abs(Fraction(float(value)) - exact) / Fraction(float(np.spacing(abs(float(exact))))))


def ours(build):
    run = subprocess.run([os.path.join(build, "values64")] + [str(n) for n in COUNTS],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stdout + run.stderr + "values64 failed")
    return {(r["case"], r["rule"], int(r["n"])): (float.fromhex(r["plain"]),
                                                  float.fromhex(r["compensated"]))
            for r in csv.DictReader(io.StringIO(run.stdout))}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    values = ours(build)
    print("error in ulp of the rule's exact value (binary64); NumPy %s, pieces of %d elements above "
          "n = %d" % (np.__version__, LEAF, MAX_WHOLE))
    print("%-12s %-10s %11s %12s %12s %12s" % ("integrand", "rule", "n", "NumPy", "plain",
                                              "compensated"))
    for label, q, a, b, integral in CASES:
        for rule in RULES:
            for n in COUNTS:
                exact = rule_value(rule, q, a, b, n, integral)
                theirs = numpy_pieces(rule, q, a, b, n)
                if n <= MAX_WHOLE:
                    whole = numpy_whole(rule, q, a, b, n)
                    if float(whole).hex() != float(theirs).hex():
                        sys.exit("%s, %s, n = %d: the pieces give %s, the whole arrays %s" % (
                            label, rule, n, float(theirs).hex(), float(whole).hex()))
                plain, compensated = values[(label, rule, n)]
                print("%-12s %-10s %11d %12.2f %12.2f %12.2f" % (
                    label, rule, n, ulps(theirs, exact), ulps(plain, exact),
                    ulps(compensated, exact)))
                sys.stdout.flush()
    print("the pieces gave the whole arrays' bits at every n up to %d" % MAX_WHOLE)


if __name__ == "__main__":
    main()
