#!/usr/bin/env python3
"""Independent binary32 and binary64 model of the three quadrature rules.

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

The same model in binary64 writes the tables of the double API: with
--float64 the plain arithmetic (tests/reference64_cases.inc), with
--float64-compensated the compensated one (tests/reference64_compensated.inc),
with --float64-abscissae the compensated grid's abscissae at chosen indices
(tests/reference64_abscissae.inc).  Every binary64 operation is one Python
float operation (IEEE binary64, round to nearest, no fused multiply-add);
the exact sums and the final rounding use Fraction.  Counts beyond what can
be evaluated point by point (2^32 + 2 and more) are derived for constant
integrands, where the values do not depend on the abscissae.
--float64-selfcheck asserts the grid's properties (within [a, b], within one
ulp of max(|a|, |b|) of the exact position, nondecreasing) over runs of
consecutive indices, and the huge-count derivations against point-by-point
evaluation at moderate counts; it prints a summary.

    python3 tests/gen_reference.py > tests/reference_cases.inc
    python3 tests/gen_reference.py --compensated > tests/reference_compensated.inc
    python3 tests/gen_reference.py --report > tests/expected_report.txt
    python3 tests/gen_reference.py --float64 > tests/reference64_cases.inc
    python3 tests/gen_reference.py --float64-compensated > tests/reference64_compensated.inc
    python3 tests/gen_reference.py --float64-abscissae > tests/reference64_abscissae.inc
    python3 tests/gen_reference.py --float64-selfcheck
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


def f64(x):
    """A binary64 operation is Python's own float operation, already rounded
    to nearest: there is nothing more to round."""
    return x


class Recorder64(Recorder):
    """The same integrand in binary64: square = (a2*x)*x, linear = a1*x, then
    (square + linear) + a0, each one binary64 operation."""

    def __call__(self, x):
        self.calls += 1
        self.x_max = max(self.x_max, x)
        return ((self.a2 * x) * x + self.a1 * x) + self.a0


# The plain rules take the rounding of each operation as rnd: f32 for the
# float arithmetic, f64 for binary64, with the same operations in the same
# order.  n goes to the working format by float(n), which is exact up to 2^53
# and rounded to nearest (ties to even) beyond.

def step_width(a, b, n, rnd=f32):
    return rnd(rnd(b - a) / rnd(float(n)))


def midpoint(f, a, b, n, rnd=f32):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    total = 0.0
    h = step_width(a, b, n, rnd)
    x = rnd(a + rnd(h * 0.5))
    for _ in range(n):
        total = rnd(total + f(x))
        x = rnd(x + h)
    return OK, rnd(total * h)


def trapezoid(f, a, b, n, rnd=f32):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    h = step_width(a, b, n, rnd)
    fa = f(a)
    fb = f(b)
    total = rnd(0.5 * rnd(fa + fb))
    x = rnd(a + h)
    for _ in range(1, n):
        total = rnd(total + f(x))
        x = rnd(x + h)
    return OK, rnd(total * h)


def simpson(f, a, b, n, rnd=f32):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    if n % 2 == 1:
        return N_EVEN_REQUIRED, None
    sum_odd = sum_even = 0.0
    h = step_width(a, b, n, rnd)
    x = rnd(a + h)
    for i in range(1, n):
        fx = f(x)
        if i % 2 == 1:
            sum_odd = rnd(sum_odd + fx)
        else:
            sum_even = rnd(sum_even + fx)
        x = rnd(x + h)
    scale = rnd(h / 3.0)
    bracket = rnd(f(a) + rnd(4.0 * sum_odd))
    bracket = rnd(bracket + rnd(2.0 * sum_even))
    bracket = rnd(bracket + f(b))
    return OK, rnd(bracket * scale)


RULES = (("midpoint", midpoint), ("trapezoid", trapezoid), ("simpson", simpson))


def in_binary64(rule):
    def run(f, a, b, n):
        return rule(f, a, b, n, rnd=f64)
    return run


RULES64 = tuple((name, in_binary64(rule)) for name, rule in RULES)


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

    def __init__(self, classes, lane=two_sum):
        self.classes = classes
        self.lane = lane
        self.s = [0.0] * LANES
        self.c = [0.0] * LANES
        self.exact = [Exact() for _ in range(classes)]

    def cls(self, i):
        return i % 2 if self.classes == 2 else 0

    def add_block(self, i, values):
        s, c = list(self.s), list(self.c)
        for k, v in enumerate(values):
            l = (i + k) % LANES
            s[l], c[l] = self.lane(s[l], c[l], v)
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


def c_result(total, a, b, n, d, rnd=round_f32):
    """The exact sum times (b - a) / (n d), rounded once (by rnd, to the
    working format); or the specials'."""
    if total.nan or (total.pos_inf and total.neg_inf):
        return math.nan
    if total.pos_inf:
        return math.inf
    if total.neg_inf:
        return -math.inf
    if math.isinf(a) or math.isinf(b):
        return math.nan if total.value == 0 else math.copysign(math.inf, total.value)
    return rnd(total.value * (Fraction(b) - Fraction(a)) / (n * d))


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


class Kind:
    """What the compensated arithmetic's working format changes: the grid of
    abscissae (built from a, b, n and the shift), the lane's TwoSum step, and
    the final rounding of the exact result."""

    def __init__(self, grid, lane, rnd):
        self.grid, self.lane, self.rnd = grid, lane, rnd


F32 = Kind(lambda a, b, n, shift: Grid(a, b, c_step_width(a, b, n), shift), two_sum, round_f32)


def c_midpoint(f, a, b, n, chunks=None, kind=F32):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    first, end = c_chunks(n, chunks)
    acc = CompensatedSum(1, kind.lane)
    c_run(f, kind.grid(a, b, n, 0.5), first, end, acc)
    return OK, (acc.total(0), a, b, n, 1)


def c_ends(f, a, b, n, first, end):
    fa = f(a) if first == 0 else 0.0
    return fa, max(first, 1), min(end, n)


def c_trapezoid(f, a, b, n, chunks=None, kind=F32):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    first, end = c_chunks(n + 1, chunks)
    acc = CompensatedSum(1, kind.lane)
    fa, lo, hi = c_ends(f, a, b, n, first, end)
    c_run(f, kind.grid(a, b, n, 0.0), lo, hi, acc)
    fb = f(b) if end > n else 0.0
    ends = Exact()
    ends.add(fa, Fraction(1, 2))
    ends.add(fb, Fraction(1, 2))
    return OK, (acc.total(0).plus(ends), a, b, n, 1)


def c_simpson(f, a, b, n, chunks=None, kind=F32):
    if bad_args(a, b, n):
        return BAD_ARGS, None
    if n % 2 == 1:
        return N_EVEN_REQUIRED, None
    first, end = c_chunks(n + 1, chunks)
    acc = CompensatedSum(2, kind.lane)
    fa, lo, hi = c_ends(f, a, b, n, first, end)
    c_run(f, kind.grid(a, b, n, 0.0), lo, hi, acc)
    fb = f(b) if end > n else 0.0
    bracket = Exact()
    bracket.add(fa)
    bracket.add(fb)
    bracket = bracket.plus(acc.total(1), 4).plus(acc.total(0), 2)
    return OK, (bracket, a, b, n, 3)


def compensated(rule, kind=F32):
    """The rule's result: its exact sum times h, rounded once."""
    def run(f, a, b, n):
        status, parts = rule(f, a, b, n, kind=kind)
        return status, None if parts is None else c_result(*parts, rnd=kind.rnd)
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


# --- The binary64 arithmetic ----------------------------------------------
#
# The plain rules are the float rules above with f64 for the rounding
# (RULES64).  The compensated arithmetic keeps its lanes, blocks, chunks,
# classes and exact final combination, with binary64 TwoSum lanes, the grid
# Grid64 below and one rounding of the exact result to binary64.

def two_sum64(x, y):
    """s + e == x + y exactly, s the rounded sum (no condition on x, y)."""
    s = x + y
    v = s - x
    e = (x - (s - v)) + (y - v)
    return s, e


def fast_two_sum(x, y):
    """s + e == x + y exactly when |x| >= |y| (or x is zero)."""
    s = x + y
    e = y - (s - x)
    return s, e


def split(v):
    """Veltkamp's split: hi holds the upper 26 bits of v, lo the rest, exact
    while 134217729 v does not overflow nor the parts underflow."""
    c = 134217729.0 * v
    hi = c - (c - v)
    return hi, v - hi


def two_prod(x, y):
    """p + e == x y exactly (Dekker; no fused multiply-add)."""
    p = x * y
    xh, xl = split(x)
    yh, yl = split(y)
    e = (((xh * yh - p) + xh * yl) + xl * yh) + xl * yl
    return p, e


def dd_from_int(k, shift):
    """The integer k >= 0 plus shift (0 or 0.5) as an exact pair: the multiple
    of 2^20 below k has at most 43 significant bits for k < 2^63, the rest
    and the shift at most 21."""
    low = k % 2 ** 20
    return two_sum64(float(k - low), float(low) + shift)


def dd_mul(x, y):
    p1, p2 = two_prod(x[0], y[0])
    p2 = p2 + (x[0] * y[1] + x[1] * y[0])
    return fast_two_sum(p1, p2)


def dd_div(d, n):
    q1 = d[0] / n[0]
    p1, p2 = two_prod(q1, n[0])
    p2 = p2 + q1 * n[1]
    s, e = two_sum64(d[0], -p1)
    e = e - p2
    e = e + d[1]
    q2 = (s + e) / n[0]
    return fast_two_sum(q1, q2)


def dd_add(x, y):
    s, e = two_sum64(x, y[0])
    e = e + y[1]
    return fast_two_sum(s, e)


def round_f64(q):
    """The binary64 value nearest the rational q, ties to even, with gradual
    underflow (spacing 2^-1074 below 2^-1022); a value that rounds to 2^1024
    or beyond is infinite; a negative value that rounds to zero gives -0."""
    if q == 0:
        return 0.0
    sign = -1.0 if q < 0 else 1.0
    num, den = abs(q.numerator), q.denominator
    e = num.bit_length() - den.bit_length()         # 2^(e-1) < q < 2^(e+1)
    if (num << max(0, -e)) < (den << max(0, e)):
        e -= 1                                       # now 2^e <= q < 2^(e+1)
    s = max(e, -1022) - 52                           # the spacing is 2^s
    top, bottom = (num, den << s) if s >= 0 else (num << -s, den)
    m, rest = divmod(top, bottom)
    if 2 * rest > bottom or (2 * rest == bottom and m % 2 == 1):
        m += 1
    if m.bit_length() - 1 + s >= 1024:
        return sign * math.inf
    return math.copysign(math.ldexp(float(m), s), sign)


SCALE_UP, SCALE_DOWN = 2.0 ** 960, 2.0 ** -960


class Grid64:
    """Abscissa i: a + (i + shift) h from the index, never by repeated
    addition, in binary64.

    The bounds are first scaled by a power of two (sigma) so that the
    double-double step and products neither overflow (Veltkamp's split
    multiplies by 2^27 + 1, so nothing above 2^960 may enter it) nor lose
    bits to underflow (below 2^-800); the position is scaled back by tau.
    The step h = (b' - a') / n is a double-double quotient: b' - a' is an
    exact pair even where b - a overflows.

    Fine grids (h between 2^-90 and 2^-11 of the largest bound magnitude) use
    groups of 256 indices: the group start as a double-double, then j times
    the leading part of h in one product and two additions; the error is a
    fraction of an ulp of the bound, and no clamp is needed.  Other grids,
    coarse ones and those finer than 2^-90 of the bound, round the
    double-double position a' + r once and clamp it into [a, b].  An
    infinite bound is every interior abscissa."""

    def __init__(self, a, b, n, shift):
        self.a, self.b, self.shift = a, b, shift
        m = max(abs(a), abs(b))
        self.infinite = math.isinf(m)
        self.fine = False
        if self.infinite:
            return
        if m >= 2.0 ** 960:
            sigma, self.tau = SCALE_DOWN, SCALE_UP
        elif m < 2.0 ** -800:
            sigma, self.tau = SCALE_UP, SCALE_DOWN
        else:
            sigma = self.tau = 1.0
        # a' may underflow when the bounds are scaled down: its loss is far
        # below the ulp of the larger bound.
        self.a_s = a * sigma
        self.h = dd_div(two_sum64(b * sigma, -self.a_s), dd_from_int(n, 0.0))
        m_s = m * sigma
        h1 = self.h[0]
        self.fine = m >= 2.0 ** -800 and h1 >= m_s * 2.0 ** -90 and h1 <= m_s * 2.0 ** -11
        self.hd = h1 * self.tau
        self.group = None

    def x(self, i):
        if self.fine:
            j = i % 256
            g = i - j
            if g != self.group:
                base = dd_add(self.a_s, dd_mul(dd_from_int(g, self.shift), self.h))
                self.group, self.hi, self.lo = g, base[0] * self.tau, base[1] * self.tau
            return self.hi + (self.lo + float(j) * self.hd)
        if self.infinite:
            v = self.a if math.isinf(self.a) else self.b
        else:
            r = dd_mul(dd_from_int(i, self.shift), self.h)
            v = round_f64(Fraction(self.a_s) + Fraction(r[0]) + Fraction(r[1])) * self.tau
        v = v if v > self.a else self.a
        return v if v < self.b else self.b


def two_sum_lane64(s, c, v):
    """The binary64 lane: s + v by TwoSum, its error added to c."""
    t, e = two_sum64(s, v)
    return t, c + e


F64 = Kind(Grid64, two_sum_lane64, round_f64)
C_RULES64 = (("midpoint", compensated(c_midpoint, F64)), ("trapezoid", compensated(c_trapezoid, F64)),
             ("simpson", compensated(c_simpson, F64)))
C_PARTS64 = (("midpoint", c_midpoint), ("trapezoid", c_trapezoid), ("simpson", c_simpson))


# --- Constant integrands at huge n ----------------------------------------
#
# A count such as 2^32 + 2 cannot be evaluated point by point here.  With a2 =
# a1 = 0 the integrand is a0 at every finite abscissa ((0 x) x and 0 x are
# zeros, whose sum is +0), so the values do not depend on the abscissae.

def c_huge(name, f, a, b, n):
    """The compensated rule at a constant integrand: every full chunk after
    the first sends the same lane history to the exact sums, so one of them
    is simulated and counted as many times as there are; the first chunk
    (the interior starts at 1 and f(a) is apart) and the last, partial one
    (the interior ends at n - 1, f(b) is apart) are simulated as they are.
    The recorder sees those three chunks, the last points among them."""
    assert f.a2 == 0 and f.a1 == 0
    rule = dict(C_PARTS64)[name]
    points = n if name == "midpoint" else n + 1
    last = (points - 1) // CHUNK
    assert last >= 2

    status, first = rule(f, a, b, n, (0, 1), F64)
    if status != OK:
        return status, None

    def part(chunk):
        return rule(f, a, b, n, (chunk, 1), F64)[1]

    middle, final = part(1), part(last)
    # Any full chunk after the first is like the second one.
    assert part(last - 1)[0].value == middle[0].value
    total = first[0].plus(middle[0], last - 1).plus(final[0])
    # The grid is nondecreasing: the largest abscissa is the last interior
    # one for the midpoint rule, b itself for the others.
    assert f.x_max == (Grid64(a, b, n, 0.5).x(n - 1) if name == "midpoint" else b)
    return OK, c_result(total, a, b, n, first[4], round_f64)


def repeat_add(x, d, count):
    """x after count binary64 additions of d > 0 (x = x + d, each rounded).

    Between powers of two the binary64 numbers are a uniform grid of spacing u
    (from -2^-1022 to 2^-1022 the spacing is 2^-1074), and x + d rounds like
    m + d/u to the nearest integer, with x = m u.  Off a tie every addition
    then moves x by the same multiple of u; at a tie (d/u = t + 1/2) the sum
    goes to the even neighbour, so once m is even x moves by the even one of
    t and t + 1 each time.  Runs of such additions are taken at once while
    the exact sums stay within the uniform stretch; the additions that cross
    into the next one are done one by one."""
    assert d > 0 and math.isfinite(d)
    half = Fraction(1, 2)
    while count > 0:
        if not math.isfinite(x):
            return x + d
        if -2.0 ** -1022 <= x < 2.0 ** -1022:
            k, low, high = -1074, -2 ** 52, 2 ** 52
        else:
            mant, e = math.frexp(abs(x))        # |x| = mant 2^e, 1/2 <= mant < 1
            if x > 0:
                # below 2^1024 only: a sum rounding to it overflows
                k, low, high = e - 53, 2 ** 52, 2 ** 53 - (1 if e == 1024 else 0)
            else:
                # from -2^p upwards the spacing is the finer one
                e -= 1 if mant == 0.5 else 0
                k, low, high = e - 53, -2 ** 53, -2 ** 52
        unit = Fraction(2) ** k
        m = Fraction(x) / unit
        assert m.denominator == 1 and low <= m <= high
        m = m.numerator
        step = Fraction(d) / unit
        if m + step > high:
            x, count = x + d, count - 1
            continue
        t = step.numerator // step.denominator
        frac = step - t
        if frac == half:
            if m % 2 == 1:
                x, count = x + d, count - 1
                continue
            delta = t if t % 2 == 0 else t + 1
        else:
            delta = t + (1 if frac > half else 0)
        if delta == 0:
            return x
        room = (high - step - m) // delta + 1       # additions whose sum stays in the stretch
        run = min(count, int(room))
        x = math.ldexp(float(m + run * delta), k)
        count -= run
    return x


def plain_huge(name, f, a, b, n):
    """The plain rule at a constant integrand, its sums and its abscissae by
    repeat_add (the abscissae only give the recorder its largest one)."""
    assert f.a2 == 0 and f.a1 == 0 and f.a0 > 0
    if bad_args(a, b, n):
        return BAD_ARGS, None
    v = f.a0
    h = step_width(a, b, n, f64)
    assert math.isfinite(h) and h > 0
    if name == "midpoint":
        last = repeat_add(a + h * 0.5, h, n - 1)
        f(last)
        return OK, repeat_add(0.0, v, n) * h
    if name == "simpson" and n % 2 == 1:
        return N_EVEN_REQUIRED, None
    for x in (a, b, repeat_add(a + h, h, n - 2)):
        f(x)
    if name == "trapezoid":
        return OK, repeat_add(0.5 * (v + v), v, n - 1) * h
    sum_odd = repeat_add(0.0, v, n // 2)
    sum_even = repeat_add(0.0, v, n // 2 - 1)
    scale = h / 3.0
    bracket = v + 4.0 * sum_odd
    bracket = bracket + 2.0 * sum_even
    bracket = bracket + v
    return OK, bracket * scale


# --- The binary64 tables --------------------------------------------------

DBL_MAX = sys.float_info.max
ULP1 = 2.0 ** -52
INF = math.inf

# (a2, a1, a0, a, b), used as binary64 values.
CASES64 = (
    # the driver's four quadratics
    ((1, 0, 0, 0, 1), SMALL_COUNTS + LARGE_COUNTS),
    ((-1, 3, 50, -3, 15), SMALL_COUNTS),
    ((-9, 3, -100, 12, 15), SMALL_COUNTS),
    ((6, -10, 0, -50, -5), SMALL_COUNTS),
    # coefficients and bounds that binary64 cannot hold exactly
    ((0.1, -0.7, 1.3, -0.3, 2.9), SMALL_COUNTS + LARGE_COUNTS),
    ((0.1, -0.7, 1.3, 0.0, 0.1), LARGE_COUNTS),
    # a negative interval
    ((2.5, 1, -3, -1, -0.125), SMALL_COUNTS),
    # a tiny width: a few ulps above 1, the abscissae coincide
    ((3, 0, 0, 1, 1 + 8 * ULP1), SMALL_COUNTS),
    # subnormal widths and steps (a build that flushes subnormals differs)
    ((1, 1, 1, 0, 1e-310), SMALL_COUNTS),
    ((1, 1, 1, 5e-324, 2e-323), SMALL_COUNTS),
    # a huge but finite width
    ((0, 1, 0, -8e307, 8e307), SMALL_COUNTS),
    # b - a overflows: h and every result are infinite or NaN
    ((1, 1, 0, -1.7e308, 1.7e308), SMALL_COUNTS),
    # bounds up to DBL_MAX: the abscissae come up to DBL_MAX itself
    ((0, 0, 1, 1e308, DBL_MAX), SMALL_COUNTS),
    # the integrand overflows
    ((1e300, 0, 0, 1e4, 1e5), SMALL_COUNTS),
    # finite values whose sums overflow (the last one with a finite integral)
    ((1e300, 0, 0, 1e3, 1e4), SMALL_COUNTS),
    ((0, 0, 1.7e308, 1e3, 1e4), SMALL_COUNTS),
    ((1e300, 0, 0, 9999, 1e4), SMALL_COUNTS),
    # f(a) + f(b) overflows, while halving each end value first would not
    ((0, 0, 1.7e308, 0, 0.001), SMALL_COUNTS),
    # subnormal values: halving each end value first would lose them
    ((0, 0, 5e-324, 0, 4), SMALL_COUNTS),
    # cancelling values around a root
    ((1, 0, -2, -1.5, 1.5), SMALL_COUNTS),
    # infinite bounds: h is infinite, the abscissae infinite or NaN
    ((1, -1, 0, -INF, 0), (1, 2, 3, 4)),
    ((1, 1, 0, 0, INF), (1, 2, 3, 4)),
    ((1, -1, 0, -INF, INF), (1, 2, 3, 4)),
    # refused: reversed interval
    ((1, 0, 0, 1, 0), (1, 2)),
)

# The counts around the lane width, the group and block, the chunk, past 2^16;
# 2047 and 2048 on [0, 1] are the last coarse and the first fine grid.
C_CASES64 = (
    ((1, 0, 0, 0, 1), C_SMALL + (2047, 2048) + C_LARGE),
    ((-1, 3, 50, -3, 15), C_SMALL + C_LARGE),
    ((-9, 3, -100, 12, 15), C_SMALL),
    ((6, -10, 0, -50, -5), C_SMALL),
    ((0.1, -0.7, 1.3, -0.3, 2.9), C_SMALL + (100003,)),
    ((2.5, 1, -3, -1, -0.125), C_SMALL),
    # a few ulps above 1: the fine grid below n = 2^41 (the other grid from
    # there, in the huge-n rows); many abscissae coincide
    ((3, 0, 0, 1, 1 + 8 * ULP1), C_SMALL + (100003,)),
    # subnormal widths: bounds below 2^-800 are scaled up for the grid
    ((1, 1, 1, 0, 1e-310), C_SMALL),
    ((1, 1, 1, 5e-324, 2e-323), C_SMALL),
    ((0, 1, 0, -8e307, 8e307), C_SMALL),
    # b - a overflows binary64: bounds from 2^960 are scaled down for the
    # grid; the fine grid from n = 4096 on
    ((1, 1, 0, -1.7e308, 1.7e308), C_SMALL),
    ((0, 1, 0, -1.7e308, 1.7e308), C_SMALL),
    # up to DBL_MAX: the other grid below n = 909, the fine one from there
    ((0, 0, 1, 1e308, DBL_MAX), C_SMALL),
    # the exact result overflows binary64
    ((0, 1, 0, 1e308, DBL_MAX), C_SMALL),
    # the values overflow: the compensation must not turn inf into NaN
    ((1e300, 0, 0, 1e4, 1e5), C_SMALL),
    # finite values whose TwoSum overflows: those blocks go to the exact sum
    # (the integral is finite on [9999, 1e4] and on [0, 0.001])
    ((1e300, 0, 0, 1e3, 1e4), C_SMALL),
    ((0, 0, 1.7e308, 1e3, 1e4), C_SMALL),
    ((1e300, 0, 0, 9999, 1e4), C_SMALL),
    ((0, 0, 1.7e308, 0, 0.001), C_SMALL),
    # subnormal values, summed exactly
    ((0, 0, 5e-324, 0, 4), C_SMALL),
    # cancelling values: sign changes of a quadratic around its root
    ((1, 0, -2, -1.5, 1.5), C_SMALL),
    # infinite bounds: every interior abscissa is the infinite bound
    ((1, -1, 0, -INF, 0), (1, 2, 3, 16, 256, 4096)),
    ((1, 1, 0, 0, INF), (1, 2, 3, 16, 256, 4096)),
    ((1, -1, 0, -INF, INF), (1, 2, 3, 16, 256, 4096)),
    ((1, 0, 0, 1, 0), (1, 2)),
)

# Constant integrands at huge counts (a2 = a1 = 0): 2^32 + 2 points spread
# over 2^20 chunks and reach indices beyond 2^32 (seconds of work each for
# the library; larger counts are checked through the abscissa table).
HUGE64 = (
    ((0, 0, 0.1, 0, 1), (2 ** 32 + 2,)),
)
C_HUGE64 = HUGE64 + (
    # b - a overflows binary64; the exact result is 1.7e308
    ((0, 0, 0.5, -1.7e308, 1.7e308), (2 ** 32 + 2,)),
)


def table64(cases, rules):
    rows = []
    for params, counts in cases:
        a2, a1, a0, a, b = (float(v) for v in params)
        for n in counts:
            for name, rule in rules:
                f = Recorder64(a2, a1, a0)
                status, result = rule(f, a, b, n)
                rows.append((name, a2, a1, a0, a, b, n, status, result, f.x_max, f.calls))
    return rows


def huge_rows(cases, rule_of):
    rows = []
    for params, counts in cases:
        a2, a1, a0, a, b = (float(v) for v in params)
        for n in counts:
            for name in ("midpoint", "trapezoid", "simpson"):
                f = Recorder64(a2, a1, a0)
                status, result = rule_of(name, f, a, b, n)
                rows.append((name, a2, a1, a0, a, b, n, status, result, f.x_max, f.calls))
    return rows


RULE64 = {"midpoint": "INTEG_MIDPOINT", "trapezoid": "INTEG_TRAPEZOID", "simpson": "INTEG_SIMPSON"}


def literal64(x):
    if math.isinf(x):
        return "-INFINITY" if x < 0 else "INFINITY"
    assert not math.isnan(x), "the table holds no NaN result"
    return float.hex(x)


def write_table64(out, rows, huge=()):
    # As in the float tables, a NaN result has no portable bit pattern.
    keep = lambda rs: [r for r in rs if r[7] != OK or not math.isnan(r[8])]
    rows, huge = keep(rows), keep(huge)
    out.write("// Generated by tests/gen_reference.py, the independent binary64 model; do not edit.\n")
    out.write("// rule, a2, a1, a0, a, b, n, status, result, largest abscissa (when called)\n")
    beyond = 0

    def row(r):
        name, a2, a1, a0, a, b, n, status, result, x_max, calls = r
        fields = [RULE64[name]] + [literal64(v) for v in (a2, a1, a0, a, b)] + [
            "%dull" % n, STATUS[status],
            literal64(result) if status == OK else "0.0",
            literal64(x_max) if calls else "0.0",
        ]
        out.write("{%s},\n" % ", ".join(fields))
        return calls and x_max > b

    for r in rows:
        beyond += row(r)
    if huge:
        out.write("// huge n\n")
        for r in huge:
            beyond += row(r)
    out.write("// %d cases; %d of them sample beyond b.\n" % (len(rows) + len(huge), beyond))


# --- The abscissa table ---------------------------------------------------

def shift_of(name):
    return 0.5 if name == "midpoint" else 0.0


def check_abscissa(a, b, n, shift, i, x):
    """a <= x <= b and x within one ulp of max(|a|, |b|) of the exact
    a + (i + shift)(b - a)/n."""
    assert a <= x <= b, (a, b, n, i, x)
    exact = Fraction(a) + (i + Fraction(shift)) * (Fraction(b) - Fraction(a)) / n
    assert abs(Fraction(x) - exact) <= Fraction(math.ulp(max(abs(a), abs(b)))), (a, b, n, i, x)


def around(*centres, reach=1):
    return tuple(c + k for c in centres for k in range(-reach, reach + 1))


N40, N62, N50 = 2 ** 40, 2 ** 62, 2 ** 50
ZERO9 = 10 ** 9 + 7
# (rule, a, b, n, indices): interior indices only (midpoint 0 .. n-1, the
# others 1 .. n-1).
ABSCISSAE64 = (
    # the fine grid: group boundaries
    ("midpoint", 0.0, 1.0, 100003, (0, 1, 2) + around(256, 512) + (255 + 256 * 300, 100001, 100002)),
    ("trapezoid", 0.0, 1.0, 100003, (1, 2) + around(256, 512) + (100001, 100002)),
    ("simpson", -0.3, 2.9, 4096, (1,) + around(256, 3840) + (4095,)),
    # indices beyond 2^32
    ("midpoint", 0.0, 1.0, N40, (0,) + around(256, 2 ** 32, 2 ** 39) + (N40 - 2, N40 - 1)),
    ("trapezoid", 0.0, 1.0, N40, (1,) + around(2 ** 32, 2 ** 39) + (N40 - 2, N40 - 1)),
    ("simpson", -1.0, 3.0, N40, (1,) + around(2 ** 32, 2 ** 38) + (N40 - 1,)),
    # n = 2^62: the last points
    ("midpoint", 0.0, 1.0, N62, (0, 1) + around(N62 - 256) + (N62 - 2, N62 - 1)),
    ("trapezoid", 0.0, 1.0, N62, (1, 2) + around(2 ** 61) + (N62 - 2, N62 - 1)),
    ("simpson", -1.0, 3.0, N62, (1, N62 - 2, N62 - 1)),
    # the other grid, coarse: small n
    ("midpoint", 0.0, 1.0, 7, tuple(range(7))),
    ("trapezoid", 0.0, 1.0, 7, tuple(range(1, 7))),
    ("midpoint", -1.0, 3.0, 10, tuple(range(10))),
    ("midpoint", -0.3, 2.9, 1000, (0, 1, 499, 500, 998, 999)),
    ("trapezoid", 0.0, 1.0, 2047, (1, 1023, 1024, 2046)),
    # the other grid, ultra-fine: 4 ulps in 2^50 points, h = 2^-100; the
    # position is exact, so the ties (i + shift = 2^47, 3 2^47) go to even
    ("midpoint", 1.0, 1.0 + 4 * ULP1, N50, (0, 1) + around(256, 2 ** 47, 2 ** 48, 3 * 2 ** 47) + (N50 - 1,)),
    ("trapezoid", 1.0, 1.0 + 4 * ULP1, N50, (1,) + around(2 ** 47, 2 ** 49, 3 * 2 ** 47) + (N50 - 1,)),
    # M >= 2^960 (b - a overflows): fine at n = 2^20 + 7, where the midpoint
    # at i = (n - 1)/2 is exactly 0, the other grid at n = 1000
    ("midpoint", -1.7e308, 1.7e308, 2 ** 20 + 7, (0, 1) + around(256, 524291) + (2 ** 20 + 6,)),
    ("trapezoid", -1.7e308, 1.7e308, 2 ** 20 + 7, (1,) + around(524291) + (2 ** 20 + 6,)),
    ("midpoint", -1.7e308, 1.7e308, 1000, (0, 1, 498, 499, 500, 501, 998, 999)),
    ("trapezoid", -1.7e308, 1.7e308, 1000, (1, 499, 500, 501, 999)),
    # up to DBL_MAX: the other grid below n = 909, the fine one from there
    ("midpoint", 1e308, DBL_MAX, 908, (0, 1, 255, 256, 906, 907)),
    ("midpoint", 1e308, DBL_MAX, 8192, (0, 255, 256, 8190, 8191)),
    ("trapezoid", 1e308, DBL_MAX, 8192, (1, 8190, 8191)),
    # M < 2^-800: scaled up by 2^960, rounded twice near the subnormals
    ("midpoint", 0.0, 1e-300, 1000, (0, 1, 255, 256, 500, 999)),
    ("trapezoid", 0.0, 1e-300, N40, (1, 2, 255, 256, 2 ** 32, N40 - 1)),
    ("midpoint", 1e-320, 3e-320, 7, tuple(range(7))),
    ("trapezoid", 1e-320, 3e-320, 1000, (1, 2, 3, 499, 500, 501, 998, 999)),
    ("midpoint", 0.0, 1e-310, 3, (0, 1, 2)),
    ("midpoint", 5e-324, 2e-323, 6, tuple(range(6))),
    # a zero crossing (fine grid): the midpoint abscissa 250000001 is -1/n,
    # the next 3/n; the trapezoid's 250000001 is -3/n, the next 1/n
    ("midpoint", -1.0, 3.0, ZERO9, (0,) + around(250000001, reach=2) + around(250000000 - 250000000 % 256) + (ZERO9 - 1,)),
    ("trapezoid", -1.0, 3.0, ZERO9, (1,) + around(250000001, reach=2) + (ZERO9 - 1,)),
    # where the fine grid's two roundings part from the correctly rounded
    # position (found by search: near a zero crossing the abscissae have
    # spacings far below an ulp of M)
    ("midpoint", -1.0, 3.0, ZERO9, (249999713, 249999719)),
    ("trapezoid", -1.0, 3.0, ZERO9, (249999713, 249999716)),
    ("midpoint", -0.3, 2.9, 100003, (9079, 9081)),
    ("trapezoid", -0.3, 2.9, 100003, (9077, 9078)),
    ("midpoint", -2.5, 1.0, 777777, (555258, 555271)),
    ("trapezoid", -2.5, 1.0, 777777, (555258, 555259)),
    # the other grid where the exact position lies within 2^-106 of a tie
    # between two doubles and the pair's low part decides it (found by
    # search: the leading parts sum exactly to the tie)
    ("midpoint", 1.0, 1.0 + 4 * ULP1, 2 ** 60 + 1, (144115188075855872,)),
    ("trapezoid", 1.0, 1.0 + 4 * ULP1, 2 ** 60 + 1, (432345564227567616, 720575940379279361)),
    ("midpoint", -1.0 - 4 * ULP1, -1.0, 2 ** 60 + 1, (144115188075855872,)),
    ("trapezoid", -1.0 - 4 * ULP1, -1.0, 2 ** 60 + 1, (432345564227567616, 720575940379279361)),
    ("midpoint", 2.0, 2.0 + 6 * ULP1, 2 ** 60 + 1, (960767920505705814,)),
    ("trapezoid", 2.0, 2.0 + 6 * ULP1, 2 ** 60 + 1, (192153584101141163, 576460752303423488)),
    # negative intervals
    ("midpoint", -50.0, -5.0, 4096, (0,) + around(256) + (4095,)),
    ("trapezoid", -50.0, -5.0, 4096, (1,) + around(256) + (4095,)),
    ("midpoint", -1.0, -0.125, 22, tuple(range(22))),
    ("midpoint", -1e-300, -1e-301, 1000, (0, 1, 500, 999)),
    ("trapezoid", -3.0, -2.0, N40, (1,) + around(2 ** 32) + (N40 - 1,)),
)


def abscissa_rows():
    rows = []
    for name, a, b, n, indices in ABSCISSAE64:
        shift = shift_of(name)
        first = 0 if name == "midpoint" else 1
        assert name != "simpson" or n % 2 == 0
        grid = Grid64(a, b, n, shift)
        previous = None
        for i in indices:
            assert first <= i < n, (name, n, i)
            x = grid.x(i)
            check_abscissa(a, b, n, shift, i, x)
            if previous is not None and previous[0] == i - 1:
                assert previous[1] <= x, (name, a, b, n, i)
            previous = (i, x)
            rows.append((name, a, b, n, i, x))
    return rows


def write_abscissae64(out, rows):
    out.write("// Generated by tests/gen_reference.py, the independent binary64 model; do not edit.\n")
    out.write("// rule, a, b, n, i, abscissa x_i of the compensated arithmetic\n")
    for name, a, b, n, i, x in rows:
        out.write("{%s, %s, %s, %dull, %dull, %s},\n"
                  % (RULE64[name], literal64(a), literal64(b), n, i, literal64(x)))
    out.write("// %d abscissae.\n" % len(rows))


# --- Self-check of the binary64 model -------------------------------------

SELFCHECK_GRIDS = (
    # (a, b, n, shift): fine and other grids, with runs of 1000 indices at the
    # start, across a group boundary in the middle, and at the end
    (0.0, 1.0, 100003, 0.5),
    (0.0, 1.0, 100003, 0.0),
    (0.0, 1.0, 1000, 0.5),
    (0.0, 1.0, N40, 0.5),
    (0.0, 1.0, N62, 0.0),
    (-1.0, 3.0, ZERO9, 0.5),
    (1.0, 1.0 + 4 * ULP1, N50, 0.5),
    (1.0, 1.0 + 8 * ULP1, 2 ** 42 + 2, 0.0),
    (-1.7e308, 1.7e308, 2 ** 20 + 7, 0.5),
    (-1.7e308, 1.7e308, 1000, 0.0),
    (1e308, DBL_MAX, 8192, 0.5),
    (0.0, 1e-300, N40, 0.0),
    (1e-320, 3e-320, 1000, 0.5),
    (-50.0, -5.0, 4096, 0.0),
)


def selfcheck_runs(a, b, n, shift):
    first = 0 if shift else 1
    starts = {first, max(first, (n // 2) - (n // 2) % 256 - 500), max(first, n - 1000)}
    checked = 0
    grid = Grid64(a, b, n, shift)
    for start in sorted(starts):
        previous = None
        for i in range(start, min(start + 1000, n)):
            x = grid.x(i)
            check_abscissa(a, b, n, shift, i, x)
            assert previous is None or previous <= x, (a, b, n, i)
            previous = x
            checked += 1
    return grid.fine, checked


def selfcheck(out):
    import random
    rng = random.Random(64)
    total = fine = 0
    for a, b, n, shift in SELFCHECK_GRIDS:
        is_fine, checked = selfcheck_runs(a, b, n, shift)
        total += checked
        fine += checked if is_fine else 0
    out.write("abscissae: %d in runs of consecutive indices (%d fine, %d other) on %d grids: "
              "within [a, b], within 1 ulp, nondecreasing\n"
              % (total, fine, total - fine, len(SELFCHECK_GRIDS)))

    # round_f64 against CPython's correctly rounded integer division
    for _ in range(20000):
        e = rng.randrange(-1100, 1030)
        q = Fraction(rng.randrange(1, 2 ** 60) * rng.choice((1, -1))) * Fraction(2) ** e / rng.randrange(1, 2 ** 20)
        try:
            want = q.numerator / q.denominator
        except OverflowError:
            want = math.inf if q > 0 else -math.inf
        got = round_f64(q)
        assert got == want and math.copysign(1, got) == math.copysign(1, want), q
    out.write("round_f64: 20000 rationals agree with correctly rounded division\n")

    # repeat_add against additions one by one, over binade changes, zero,
    # subnormals, ties and stagnation
    trials = 0
    for _ in range(600):
        kind = rng.randrange(6)
        if kind == 0:
            x = rng.uniform(-4, 4)
        elif kind == 1:
            x = math.ldexp(1.0, rng.randrange(-60, 60)) * rng.choice((1, -1)) * (1 - rng.randrange(8) * ULP1)
        elif kind == 2:
            x = math.ldexp(rng.uniform(-1, 1), -1022)
        else:
            x = math.ldexp(rng.uniform(-1, 1), rng.randrange(-40, 40))
        u = math.ulp(x)
        if kind in (3, 4):
            d = u * (rng.randrange(0, 7) + 0.5)          # a tie, or below half an ulp
        elif kind == 5:
            d = u * rng.uniform(0.2, 3)
        else:
            d = abs(x) * rng.uniform(1e-4, 0.3) + 5e-324
        count = rng.randrange(1, 3000)
        y = x
        for _ in range(count):
            y = y + d
        assert repeat_add(x, d, count) == y, (x, d, count)
        trials += 1
    out.write("repeat_add: %d runs agree with additions one by one\n" % trials)

    # the huge-n derivations against point by point evaluation at moderate n
    cases = 0
    for a0, a, b in ((0.1, 0.0, 1.0), (3.0, -2.0, 5.0), (3.0, 1.0, 1.0 + 8 * ULP1), (0.5, -1.7e308, 1.7e308)):
        for n in (5 * CHUNK + 2, 4 * CHUNK - 1, 3 * CHUNK):
            for name, rule in C_RULES64:
                f, g = Recorder64(0.0, 0.0, a0), Recorder64(0.0, 0.0, a0)
                assert c_huge(name, f, a, b, n) == rule(g, a, b, n), (name, a, b, n)
                assert f.x_max == g.x_max
                cases += 1
            if math.isinf(b - a):
                continue
            for name, rule in RULES64:
                f, g = Recorder64(0.0, 0.0, a0), Recorder64(0.0, 0.0, a0)
                assert plain_huge(name, f, a, b, n) == rule(g, a, b, n), (name, a, b, n)
                assert f.x_max == g.x_max
                cases += 1
    out.write("huge n: %d derived results agree with point by point evaluation\n" % cases)


if __name__ == "__main__":
    if sys.argv[1:] == ["--report"]:
        write_report(sys.stdout)
    elif sys.argv[1:] == ["--compensated"]:
        write_table(sys.stdout, table(C_CASES, C_RULES))
    elif sys.argv[1:] == ["--float64"]:
        write_table64(sys.stdout, table64(CASES64, RULES64), huge_rows(HUGE64, plain_huge))
    elif sys.argv[1:] == ["--float64-compensated"]:
        write_table64(sys.stdout, table64(C_CASES64, C_RULES64), huge_rows(C_HUGE64, c_huge))
    elif sys.argv[1:] == ["--float64-abscissae"]:
        write_abscissae64(sys.stdout, abscissa_rows())
    elif sys.argv[1:] == ["--float64-selfcheck"]:
        selfcheck(sys.stdout)
    else:
        write_table(sys.stdout, table())
