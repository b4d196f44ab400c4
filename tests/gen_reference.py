#!/usr/bin/env python3
"""Independent binary32 model of the three quadrature rules.

Writes tests/reference_cases.inc, the table that test_reference.cpp checks the
library against bit for bit, and with --report prints the driver's report.
The tests do not need this script; its output is committed.

Every single-precision operation is modelled as the binary64 operation followed
by one rounding to binary32 (struct packing, i.e. a C cast: round to nearest,
ties to even).  For + - * / of binary32 operands that is the correctly rounded
binary32 result, because binary64 carries more than 2*24+2 bits, so no double
rounding can occur; binary32 subnormals are normal numbers in binary64, so they
are rounded correctly too.  A value beyond the binary32 range becomes infinity.

    python3 tests/gen_reference.py > tests/reference_cases.inc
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


def literal(x):
    if math.isinf(x):
        return "-INFINITY" if x < 0 else "INFINITY"
    assert not math.isnan(x), "the table holds no NaN result"
    return float.hex(x) + "f"


def table():
    rows = []
    for params, counts in CASES:
        a2, a1, a0, a, b = (f32(float(v)) for v in params)
        for n in counts:
            for name, rule in RULES:
                f = Recorder(a2, a1, a0)
                status, result = rule(f, a, b, n)
                rows.append((name, a2, a1, a0, a, b, n, status, result, f.x_max, f.calls))
    return rows


STATUS = {OK: "INTEG_OK", BAD_ARGS: "INTEG_ERR_BAD_ARGS", N_EVEN_REQUIRED: "INTEG_ERR_N_EVEN_REQUIRED"}


def write_table(out):
    rows = table()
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
    else:
        write_table(sys.stdout)
