#!/usr/bin/env python3
"""Independent binary32 model of the three quadrature rules.

Writes tests/reference_cases.inc, the table that test_reference.cpp checks the
library against bit for bit; with --compensated, the same for the compensated
arithmetic (tests/reference_compensated.inc); with --report prints the
driver's report.  The tests do not need this script; its output is committed.

Every single-precision operation is modelled as the binary64 operation followed
by one rounding to binary32 (struct packing, i.e. a C cast: round to nearest,
ties to even).  For + - * / of binary32 operands that is the correctly rounded
binary32 result, because binary64 carries more than 2*24+2 bits, so no double
rounding can occur; binary32 subnormals are normal numbers in binary64, so they
are rounded correctly too.  A value beyond the binary32 range becomes infinity.

The compensated arithmetic also uses binary64 operations (the abscissae of
coarse grids, the folded lane totals, the final combination); Python's own
float arithmetic is binary64, rounded to nearest.

    python3 tests/gen_reference.py > tests/reference_cases.inc
    python3 tests/gen_reference.py --compensated > tests/reference_compensated.inc
    python3 tests/gen_reference.py --report > tests/expected_report.txt
"""

import math
import struct
import sys
from fractions import Fraction

_F32 = struct.Struct("<f")


def f32(x):
    """Round a binary64 value to the nearest binary32 value."""
    try:
        return _F32.unpack(_F32.pack(x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


OK, BAD_ARGS, N_EVEN_REQUIRED = 0, -1, -2


class Recorder:
    """The integrand a2*x*x + a1*x + a0, evaluated as ((a2*x)*x + a1*x) + a0
    with a rounding after each operation; it remembers the largest abscissa."""

    def __init__(self, a2, a1, a0):
        self.a2, self.a1, self.a0 = a2, a1, a0
        self.x_max = -math.inf
        self.calls = 0

    def __call__(self, x):
        self.calls += 1
        self.x_max = max(self.x_max, x)
        square = f32(f32(self.a2 * x) * x)
        linear = f32(self.a1 * x)
        return f32(f32(square + linear) + self.a0)


def bad_args(a, b, n):
    return n == 0 or not (b > a)


def step_width(a, b, n):
    return f32(f32(b - a) / f32(float(n)))


def midpoint(f, a, b, n):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    total = 0.0
    h = step_width(a, b, n)
    x = f32(a + f32(h * 0.5))
    for _ in range(n):
        total = f32(total + f(x))
        x = f32(x + h)
    return OK, f32(total * h)


def trapezoid(f, a, b, n):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    h = step_width(a, b, n)
    fa = f(a)
    fb = f(b)
    total = f32(0.5 * f32(fa + fb))
    x = f32(a + h)
    for _ in range(1, n):
        total = f32(total + f(x))
        x = f32(x + h)
    return OK, f32(total * h)


def simpson(f, a, b, n):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    if n % 2 == 1:
        return N_EVEN_REQUIRED, None
    sum_odd = sum_even = 0.0
    h = step_width(a, b, n)
    x = f32(a + h)
    for i in range(1, n):
        fx = f(x)
        if i % 2 == 1:
            sum_odd = f32(sum_odd + fx)
        else:
            sum_even = f32(sum_even + fx)
        x = f32(x + h)
    scale = f32(h / 3.0)
    bracket = f32(f(a) + f32(4.0 * sum_odd))
    bracket = f32(bracket + f32(2.0 * sum_even))
    bracket = f32(bracket + f(b))
    return OK, f32(bracket * scale)


RULES = (("midpoint", midpoint), ("trapezoid", trapezoid), ("simpson", simpson))


# --- The compensated arithmetic -------------------------------------------

class Grid:
    """Abscissa i: a + (i + shift) h from the index.  Fine grids use groups of
    256 indices, a binary64 group start split into two floats, and float
    offsets; an infinite bound is every interior abscissa; other grids round
    a binary64 position once and clamp it."""

    def __init__(self, a, b, h, shift):
        self.a, self.b, self.h, self.shift = a, b, h, shift
        self.hf = f32(h)
        m = max(abs(a), abs(b))
        self.infinite = math.isinf(m)
        self.fine = not self.infinite and m >= 2.0 ** -100 and m * 2.0 ** -40 <= h <= m * 2.0 ** -11

    def x(self, i):
        if self.fine:
            j = i % 256
            base = self.a + ((i - j) + self.shift) * self.h
            hi = f32(base)
            lo = f32(base - hi)
            return f32(hi + f32(lo + f32(j * self.hf)))
        if self.infinite:
            v = self.a if math.isinf(self.a) else self.b
        else:
            v = f32(self.a + (i + self.shift) * self.h)
        v = v if v > self.a else self.a
        return v if v < self.b else self.b


def two_sum(s, c, v):
    t = f32(s + v)
    v_part = f32(t - s)
    s_part = f32(t - v_part)
    v_err = f32(v - v_part)
    s_err = f32(s - s_part)
    e = f32(s_err + v_err)
    return t, f32(c + e)


def finite(x):
    return not (math.isinf(x) or math.isnan(x))


class Exact:
    """An exact sum of floats (a Fraction) and the non-finite values seen."""

    def __init__(self):
        self.value = Fraction(0)
        self.nan = self.pos_inf = self.neg_inf = False

    def add(self, v, weight=1):
        if math.isnan(v):
            self.nan = True
        elif math.isinf(v):
            if v > 0:
                self.pos_inf = True
            else:
                self.neg_inf = True
        else:
            self.value += Fraction(v) * weight

    def plus(self, other, weight=1):
        r = Exact()
        r.value = self.value + other.value * weight
        r.nan = self.nan or other.nan
        r.pos_inf = self.pos_inf or other.pos_inf
        r.neg_inf = self.neg_inf or other.neg_inf
        return r


def round_f32(q):
    """The binary32 value nearest the rational q, ties to even; a negative
    value that rounds to zero gives -0."""
    if q == 0:
        return 0.0
    sign = -1.0 if q < 0 else 1.0
    q = abs(q)
    e = q.numerator.bit_length() - q.denominator.bit_length()
    while Fraction(2) ** e > q:
        e -= 1
    while Fraction(2) ** (e + 1) <= q:
        e += 1
    spacing = Fraction(2) ** (max(e, -126) - 23)
    scaled = q / spacing
    m = scaled.numerator // scaled.denominator
    rest = scaled - m
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and m % 2 == 1):
        m += 1
    value = m * spacing
    if value >= Fraction(2) ** 128:
        return sign * math.inf
    return math.copysign(float(value), sign)


CHUNK = 4096
LANES = 16
BLOCK = 256


class CompensatedSum:
    """Index i goes to lane i mod 16, a TwoSum-compensated float pair.  After
    each block of 256 indices, a lane that is no longer finite sends the lanes
    back to the block's start and the block's values to the exact sum; at
    each multiple of 4096 every lane's s and c go to the exact sum of its
    class (classes == 2: odd and even indices) and the lanes restart."""

    def __init__(self, classes):
        self.classes = classes
        self.s = [0.0] * LANES
        self.c = [0.0] * LANES
        self.exact = [Exact() for _ in range(classes)]

    def cls(self, i):
        return i % 2 if self.classes == 2 else 0

    def add_block(self, i, values):
        s, c = list(self.s), list(self.c)
        for k, v in enumerate(values):
            l = (i + k) % LANES
            s[l], c[l] = two_sum(s[l], c[l], v)
        if all(finite(x) for x in s + c):
            self.s, self.c = s, c
        else:
            for k, v in enumerate(values):
                self.exact[self.cls(i + k)].add(v)
        if (i + len(values)) % CHUNK == 0:
            for l in range(LANES):
                self.exact[self.cls(l)].add(self.s[l])
                self.exact[self.cls(l)].add(self.c[l])
            self.s = [0.0] * LANES
            self.c = [0.0] * LANES

    def total(self, cls):
        t = self.exact[cls].plus(Exact())
        for l in range(LANES):
            if self.cls(l) == cls:
                t.add(self.s[l])
                t.add(self.c[l])
        return t


def c_result(total, a, b, n, d):
    """The exact sum times (b - a) / (n d), rounded once; or the specials'."""
    if total.nan or (total.pos_inf and total.neg_inf):
        return math.nan
    if total.pos_inf:
        return math.inf
    if total.neg_inf:
        return -math.inf
    if math.isinf(a) or math.isinf(b):
        return math.nan if total.value == 0 else math.copysign(math.inf, total.value)
    return round_f32(total.value * (Fraction(b) - Fraction(a)) / (n * d))


def c_step_width(a, b, n):
    return (b - a) / float(n)


def c_run(f, grid, first, end, acc):
    """Points first .. end - 1 in blocks that end at multiples of 256."""
    i = first
    while i < end:
        stop = min(end, (i // BLOCK + 1) * BLOCK)
        acc.add_block(i, [f(grid.x(k)) for k in range(i, stop)])
        i = stop


def c_chunks(points, chunks):
    """The point indices [first, end) of chunks (first_chunk, count), or all."""
    if chunks is None:
        return 0, points
    first, count = chunks
    return first * CHUNK, min((first + count) * CHUNK, points)


def c_midpoint(f, a, b, n, chunks=None):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    first, end = c_chunks(n, chunks)
    acc = CompensatedSum(1)
    h = c_step_width(a, b, n)
    c_run(f, Grid(a, b, h, 0.5), first, end, acc)
    return OK, (acc.total(0), a, b, n, 1)


def c_ends(f, a, b, n, first, end):
    fa = f(a) if first == 0 else 0.0
    return fa, max(first, 1), min(end, n)


def c_trapezoid(f, a, b, n, chunks=None):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    first, end = c_chunks(n + 1, chunks)
    acc = CompensatedSum(1)
    h = c_step_width(a, b, n)
    fa, lo, hi = c_ends(f, a, b, n, first, end)
    c_run(f, Grid(a, b, h, 0.0), lo, hi, acc)
    fb = f(b) if end > n else 0.0
    ends = Exact()
    ends.add(fa, Fraction(1, 2))
    ends.add(fb, Fraction(1, 2))
    return OK, (acc.total(0).plus(ends), a, b, n, 1)


def c_simpson(f, a, b, n, chunks=None):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    if n % 2 == 1:
        return N_EVEN_REQUIRED, None
    first, end = c_chunks(n + 1, chunks)
    acc = CompensatedSum(2)
    h = c_step_width(a, b, n)
    fa, lo, hi = c_ends(f, a, b, n, first, end)
    c_run(f, Grid(a, b, h, 0.0), lo, hi, acc)
    fb = f(b) if end > n else 0.0
    bracket = Exact()
    bracket.add(fa)
    bracket.add(fb)
    bracket = bracket.plus(acc.total(1), 4).plus(acc.total(0), 2)
    return OK, (bracket, a, b, n, 3)


def compensated(rule):
    """The rule's result: its exact sum times h, rounded once."""
    def run(f, a, b, n):
        status, parts = rule(f, a, b, n)
        return status, None if parts is None else c_result(*parts)
    return run


C_RULES = (("midpoint", compensated(c_midpoint)), ("trapezoid", compensated(c_trapezoid)),
           ("simpson", compensated(c_simpson)))

# (a2, a1, a0, a, b): every value is rounded to binary32 before use.
SMALL_COUNTS = (0, 1, 2, 3, 4, 5, 6, 7, 8, 22, 1000, 1001, 4096, 65536)
LARGE_COUNTS = (100003, 131072, 250000)
CASES = (
    # the driver's four quadratics
    ((1, 0, 0, 0, 1), SMALL_COUNTS + LARGE_COUNTS),
    ((-1, 3, 50, -3, 15), SMALL_COUNTS),
    ((-9, 3, -100, 12, 15), SMALL_COUNTS),
    ((6, -10, 0, -50, -5), SMALL_COUNTS),
    # coefficients and bounds that binary32 cannot hold exactly
    ((0.1, -0.7, 1.3, -0.3, 2.9), SMALL_COUNTS + LARGE_COUNTS),
    ((0.1, -0.7, 1.3, 0.0, 0.1), LARGE_COUNTS),
    # a negative interval
    ((2.5, 1, -3, -1, -0.125), SMALL_COUNTS),
    # a tiny width: a few ulps above 1
    ((3, 0, 0, 1, 1.0000005), SMALL_COUNTS),
    # a subnormal width and step (a build that flushes subnormals differs)
    ((1, 1, 1, 0, 1e-40), SMALL_COUNTS),
    # a huge but finite width
    ((0, 1, 0, -1e38, 1e38), SMALL_COUNTS),
    # b - a overflows: h and every result are infinite
    ((1, 1, 0, -3e38, 3e38), SMALL_COUNTS),
    # the integrand overflows
    ((1e30, 0, 0, 1e4, 1e5), SMALL_COUNTS),
    # f(a) + f(b) overflows, while halving each end value first would not
    ((0, 0, 3e38, 0, 0.001), SMALL_COUNTS),
    # subnormal values: halving each end value first would lose them
    ((0, 0, 1.4e-45, 0, 4), SMALL_COUNTS),
    # refused: reversed interval
    ((1, 0, 0, 1, 0), (1, 2)),
)


# The compensated table: counts around the lane width (16), the abscissa group
# and the block (256), the chunk (4096), and past 2^16.
C_SMALL = (0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 22, 255, 256, 257, 1000, 1001, 4095, 4096, 4097, 8191,
           8192, 8200)
C_LARGE = (65536, 100003, 250000)
C_CASES = (
    ((1, 0, 0, 0, 1), C_SMALL + C_LARGE),
    ((-1, 3, 50, -3, 15), C_SMALL + C_LARGE),
    ((-9, 3, -100, 12, 15), C_SMALL),
    ((6, -10, 0, -50, -5), C_SMALL),
    ((0.1, -0.7, 1.3, -0.3, 2.9), C_SMALL + (100003,)),
    ((2.5, 1, -3, -1, -0.125), C_SMALL),
    # a few ulps above 1: a fine grid at moderate n, a coarse one beyond 5e5
    ((3, 0, 0, 1, 1.0000005), C_SMALL + (600000,)),
    # a subnormal width: the binary64 path throughout
    ((1, 1, 1, 0, 1e-40), C_SMALL),
    ((0, 1, 0, -1e38, 1e38), C_SMALL),
    # b - a overflows in float but not in binary64
    ((1, 1, 0, -3e38, 3e38), C_SMALL),
    # the values overflow: the compensation must not turn inf into NaN
    ((1e30, 0, 0, 1e4, 1e5), C_SMALL),
    # finite values whose float sums overflow
    ((0, 0, 3e38, 0, 0.001), C_SMALL),
    # subnormal values, summed exactly
    ((0, 0, 1.4e-45, 0, 4), C_SMALL),
    # cancelling values: sin-like sign changes of a quadratic around its root
    ((1, 0, -2, -1.5, 1.5), C_SMALL),
    ((1, 0, 0, 1, 0), (1, 2)),
)


def literal(x):
    if math.isinf(x):
        return "-INFINITY" if x < 0 else "INFINITY"
    assert not math.isnan(x), "the table holds no NaN result"
    return float.hex(x) + "f"


def table(cases=CASES, rules=RULES):
    rows = []
    for params, counts in cases:
        a2, a1, a0, a, b = (f32(float(v)) for v in params)
        for n in counts:
            for name, rule in rules:
                f = Recorder(a2, a1, a0)
                status, result = rule(f, a, b, n)
                rows.append((name, a2, a1, a0, a, b, n, status, result, f.x_max, f.calls))
    return rows


STATUS = {OK: "INTEG_OK", BAD_ARGS: "INTEG_ERR_BAD_ARGS", N_EVEN_REQUIRED: "INTEG_ERR_N_EVEN_REQUIRED"}


def write_table(out, rows):
    # A NaN result has no portable bit pattern (its payload differs between
    # instruction sets), so such rows are left out; the tests cover NaN apart.
    rows = [r for r in rows if r[7] != OK or not math.isnan(r[8])]
    out.write("// Generated by tests/gen_reference.py; do not edit.\n")
    out.write("// rule, a2, a1, a0, a, b, n, status, result, largest abscissa (when called)\n")
    beyond = 0
    for name, a2, a1, a0, a, b, n, status, result, x_max, calls in rows:
        if calls and x_max > b:
            beyond += 1
        fields = [name] + [literal(v) for v in (a2, a1, a0, a, b)] + [
            "%du" % n, STATUS[status],
            literal(result) if status == OK else "0.0f",
            literal(x_max) if calls else "0.0f",
        ]
        out.write("{%s},\n" % ", ".join(fields))
    out.write("// %d cases; %d of them sample beyond b.\n" % (len(rows), beyond))


def write_report(out):
    demo = (
        ("x^2", (1, 0, 0), 0, 1, 1 / 3, 10),
        ("-x^2+3x+50", (-1, 3, 50), -3, 15, 90, 22),
        ("-9x^2+3x-100", (-9, 3, -100), 12, 15, -5119.5, 2),
        ("6x^2-10x", (6, -10, 0), -50, -5, 262125, 6),
    )
    for label, coeffs, a, b, exact, n in demo:
        a, b, exact = f32(float(a)), f32(float(b)), f32(float(exact))
        r = [rule(Recorder(*map(float, coeffs)), a, b, n)[1] for _, rule in RULES]
        out.write("\n%s on [%.6f, %.6f], n=%u\n" % (label, a, b, n))
        out.write("Exact:      %.9f\n" % exact)
        for word, value in zip(("Midpoint:", "Trapezoid:", "Simpson:"), r):
            out.write("%-12s%.9f  err=%.9f\n" % (word, value, abs(f32(value - exact))))


if __name__ == "__main__":
    if sys.argv[1:] == ["--report"]:
        write_report(sys.stdout)
    elif sys.argv[1:] == ["--compensated"]:
        write_table(sys.stdout, table(C_CASES, C_RULES))
    else:
        write_table(sys.stdout, table())
