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
    offsets; other grids round a binary64 position once and clamp it."""

    def __init__(self, a, b, h, shift):
        self.a, self.b, self.h, self.shift = a, b, h, shift
        self.hf = f32(h)
        m = max(abs(a), abs(b))
        self.fine = m >= 2.0 ** -100 and m * 2.0 ** -40 <= h <= m * 2.0 ** -11

    def x(self, i):
        if self.fine:
            j = i % 256
            base = self.a + ((i - j) + self.shift) * self.h
            hi = f32(base)
            lo = f32(base - hi)
            return f32(hi + f32(lo + f32(j * self.hf)))
        v = f32(self.a + (i + self.shift) * self.h)
        v = v if v > self.a else self.a  # a NaN becomes a
        return v if v < self.b else self.b


class CompensatedSum:
    """Index i goes to lane i mod 8, a TwoSum-compensated float pair; after
    every index i with (i + 1) mod 4096 == 0 each lane is folded into a
    binary64 total.  A lane counts as s + c, or s alone when c is not finite."""

    def __init__(self, classes):
        self.classes = classes
        self.s = [0.0] * 8
        self.c = [0.0] * 8
        self.folded = [0.0] * 8
        self.seeded = 0.0

    def add(self, i, v):
        l = i % 8
        s, c = self.s[l], self.c[l]
        t = f32(s + v)
        v_part = f32(t - s)
        s_part = f32(t - v_part)
        v_err = f32(v - v_part)
        s_err = f32(s - s_part)
        e = f32(s_err + v_err)
        self.s[l], self.c[l] = t, f32(c + e)
        if (i + 1) % 4096 == 0:
            for k in range(8):
                self.folded[k] = self.folded[k] + self.lane(k)
            self.s = [0.0] * 8
            self.c = [0.0] * 8

    def lane(self, l):
        c = self.c[l]
        return self.s[l] + (c if math.isfinite(c) else 0.0)

    def total(self, cls):
        t = self.seeded
        for l in range(cls if self.classes == 2 else 0, 8, self.classes):
            t = t + (self.folded[l] + self.lane(l))
        return t


def c_step_width(a, b, n):
    return (b - a) / float(n)


def c_run(f, grid, first, end, acc):
    for i in range(first, end):
        acc.add(i, f(grid.x(i)))


def c_midpoint(f, a, b, n):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    acc = CompensatedSum(1)
    h = c_step_width(a, b, n)
    c_run(f, Grid(a, b, h, 0.5), 0, n, acc)
    return OK, f32(acc.total(0) * h)


def c_trapezoid(f, a, b, n):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    acc = CompensatedSum(1)
    h = c_step_width(a, b, n)
    fa = f(a)
    c_run(f, Grid(a, b, h, 0.0), 1, n, acc)
    fb = f(b)
    acc.seeded = 0.5 * (fa + fb)
    return OK, f32(acc.total(0) * h)


def c_simpson(f, a, b, n):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    if n % 2 == 1:
        return N_EVEN_REQUIRED, None
    acc = CompensatedSum(2)
    h = c_step_width(a, b, n)
    fa = f(a)
    c_run(f, Grid(a, b, h, 0.0), 1, n, acc)
    fb = f(b)
    scale = h / 3.0
    bracket = fa + 4.0 * acc.total(1)
    bracket = bracket + 2.0 * acc.total(0)
    bracket = bracket + fb
    return OK, f32(bracket * scale)


C_RULES = (("midpoint", c_midpoint), ("trapezoid", c_trapezoid), ("simpson", c_simpson))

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


# The compensated table: counts around the lane width (8), the abscissa group
# (256), the batch size (256) and the fold period (4096), and past 2^16.
C_SMALL = (0, 1, 2, 3, 7, 8, 9, 22, 255, 256, 257, 1000, 1001, 4095, 4096, 4097, 8200)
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
