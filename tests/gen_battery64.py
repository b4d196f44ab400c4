#!/usr/bin/env python3
"""Writes tests/battery64.inc: the binary64 battery of tests/battery64.h.

    python3 tests/gen_battery64.py > tests/battery64.inc      (needs mpmath;
                                                               Debian: python3-mpmath)

Each row is a problem: a class, the integrand's formula id (battery64.h
evaluates it in double; bench/ scripts map the same ids to their own
functions), its parameters, the bounds, the interior points where the
integrand is singular, discontinuous or has a kink, the exact integral
rounded to double, and how that integral was obtained.  A second table holds
the integral of |f|, which the l1 field estimates and which bounds the
answer to a cancelling integral.

The parameters are doubles and the integrals are those of the real functions
with exactly these doubles as constants (mpmath converts a double exactly),
so a position c drawn at random is the double c, and 2 pi is the double
nearest it.  Every integral comes from a closed form evaluated at 50 digits,
or from mpmath.quad at 40 digits split at every singular point (its error
estimate is required below 1e-35); either way it is checked against a
second, independent mpmath.quad at 30 digits, which must agree to 1e-24
relative (of the integral of |f|), so that a wrong closed form cannot pass.

The output is deterministic: the random families come from one
random.Random with a fixed seed, drawn in a fixed order; Python's Mersenne
Twister and random() are the same on every platform and version.
"""

import math
import random
import sys
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

SEED = 64064
FAMILY_SIZE = 100
POINTS_SIZE = 50  # per two-point formula
INF = float("inf")


def to_double(x):
    """The double nearest the mpf x (ties to even): exact via Fraction."""
    x = mpf(x)
    if x == 0:
        return 0.0
    sign, man, exp, _ = x._mpf_
    return float((-1) ** sign * Fraction(man) * (Fraction(2) ** exp))


def rounded(x):
    """to_double(x), checked: within half an ulp of x."""
    d = to_double(x)
    with mpmath.workdps(60):
        assert abs(mpf(d) - x) <= mpf(math.ulp(d)) / 2, (d, x)
    return d


def lit(v):
    """A C++17 literal with exactly the value of the double v."""
    if v == INF:
        return "kInf"
    if v == -INF:
        return "-kInf"
    return v.hex()


# Each formula: the real function f(x, params) in mpmath, as the C++
# integrand computes it in double (battery64.h, value()).
def f_mp(formula, q):
    c, p, w, h = (mpf(v) for v in q)
    table = {
        "exp": lambda x: mpmath.exp(x),
        "cubic": lambda x: ((h * x + w) * x + p) * x + c,
        "power": lambda x: abs(x - c) ** p,
        "power+half": lambda x: mpmath.sqrt(abs(x - c)),
        "power-half": lambda x: 1 / mpmath.sqrt(abs(x - c)),
        "lorentz": lambda x: 1 / (1 + p * (x - c) ** 2),
        "gauss": lambda x: mpmath.exp(-p * (x - c) ** 2),
        "peak": lambda x: h / (1 + ((x - c) / w) ** 2),
        "quartic": lambda x: 1 / (1 + x**4),
        "x_log1p": lambda x: x * mpmath.log1p(x),
        "inv1p": lambda x: 1 / (1 + x),
        "sin2": lambda x: mpmath.sin(x) ** 2,
        "circle": lambda x: mpmath.sqrt((1 - x) * (1 + x)),
        "log": lambda x: mpmath.log(abs(x - c)),
        "sqrt_log": lambda x: mpmath.sqrt(x) * mpmath.log(x),
        "log2": lambda x: mpmath.log(x) ** 2,
        "log_invsqrt": lambda x: mpmath.log(x) / mpmath.sqrt(x),
        "log_cos": lambda x: mpmath.log(mpmath.cos(x)),
        "kink": lambda x: abs(x - c),
        "step": lambda x: mpf(0) if x < c else mpf(1),
        "x_exp": lambda x: x * mpmath.exp(-x),
        "cos_kx": lambda x: mpmath.cos(p * x),
        "x_sin_kx": lambda x: x * mpmath.sin(p * x),
        "sin": lambda x: mpmath.sin(x),
        # two interior points: c and w
        "power2": lambda x: abs(x - c) ** p + abs(x - w) ** h,
        "power*log": lambda x: abs(x - c) ** p * mpmath.log(abs(x - w)),
    }
    return table[formula]


def power_integral(c, p, a, b):
    """The integral of |x - c|^p over [a, b], a <= c <= b."""
    q = p + 1
    return ((c - a) ** q + (b - c) ** q) / q


def log_integral(c):
    """The integral of log|x - c| over [0, 1], 0 <= c <= 1."""
    def part(t):
        return t * mpmath.log(t) - t if t > 0 else mpf(0)
    return part(c) + part(1 - c)


# Closed forms; None: mpmath.quad.
def closed_form(formula, q, a, b):
    c, p, w, h = (mpf(v) for v in q)
    a, b = mpf(a), mpf(b)
    pi = mpmath.pi
    if formula == "exp":
        return mpmath.exp(b) - mpmath.exp(a), "closed form: e^b - e^a"
    if formula == "cubic":
        F = lambda x: ((h / 4 * x + w / 3) * x + p / 2) * x * x + c * x
        return F(b) - F(a), "closed form: the antiderivative"
    if formula == "power":
        return power_integral(c, p, a, b), "closed form: ((c - a)^(p+1) + (b - c)^(p+1)) / (p + 1)"
    if formula == "power+half":
        return power_integral(c, mpf(1) / 2, a, b), "closed form: 2/3 ((c - a)^(3/2) + (b - c)^(3/2))"
    if formula == "power-half":
        return power_integral(c, -mpf(1) / 2, a, b), "closed form: 2 ((c - a)^(1/2) + (b - c)^(1/2))"
    if formula == "lorentz":
        r = mpmath.sqrt(p)
        return (mpmath.atan(r * (b - c)) - mpmath.atan(r * (a - c))) / r, \
            "closed form: (atan(sqrt(k) (b - c)) - atan(sqrt(k) (a - c))) / sqrt(k)"
    if formula == "gauss":
        r = mpmath.sqrt(p)
        return mpmath.sqrt(pi) / (2 * r) * (mpmath.erf(r * (b - c)) - mpmath.erf(r * (a - c))), \
            "closed form: sqrt(pi/k) / 2 (erf(sqrt(k) (b - c)) - erf(sqrt(k) (a - c)))"
    if formula == "peak":
        return h * w * (mpmath.atan((b - c) / w) - mpmath.atan((a - c) / w)), \
            "closed form: h w (atan((b - c)/w) - atan((a - c)/w))"
    if formula == "quartic" and (a, b) == (0, 1):
        return (pi + 2 * mpmath.log(1 + mpmath.sqrt(2))) / (4 * mpmath.sqrt(2)), \
            "closed form: (pi + 2 log(1 + sqrt 2)) / (4 sqrt 2)"
    if formula == "x_log1p" and (a, b) == (0, 1):
        return mpf(1) / 4, "closed form: 1/4"
    if formula == "inv1p":
        return mpmath.log(1 + b) - mpmath.log(1 + a), "closed form: log(1 + b) - log(1 + a)"
    if formula == "sin2":
        F = lambda x: x / 2 - mpmath.sin(2 * x) / 4
        return F(b) - F(a), "closed form: x/2 - sin(2x)/4 at the bounds"
    if formula == "circle" and (a, b) == (-1, 1):
        return pi / 2, "closed form: pi/2"
    if formula == "log" and (a, b) == (0, 1):
        return log_integral(c), "closed form: c log c - c + (1 - c) log(1 - c) - (1 - c)"
    if formula == "sqrt_log" and (a, b) == (0, 1):
        return -mpf(4) / 9, "closed form: -4/9"
    if formula == "log2" and (a, b) == (0, 1):
        return mpf(2), "closed form: 2"
    if formula == "log_invsqrt" and (a, b) == (0, 1):
        return mpf(-4), "closed form: -4"
    if formula == "kink":
        return ((c - a) ** 2 + (b - c) ** 2) / 2, "closed form: ((c - a)^2 + (b - c)^2) / 2"
    if formula == "step":
        return b - c, "closed form: b - c"
    if formula == "x_exp" and b == mpmath.inf:
        return (a + 1) * mpmath.exp(-a), "closed form: (a + 1) e^-a"
    if formula == "cos_kx":
        return (mpmath.sin(p * b) - mpmath.sin(p * a)) / p, "closed form: (sin(kb) - sin(ka)) / k"
    if formula == "x_sin_kx":
        F = lambda x: mpmath.sin(p * x) / p**2 - x * mpmath.cos(p * x) / p
        return F(b) - F(a), "closed form: sin(kx)/k^2 - x cos(kx)/k at the bounds"
    if formula == "sin":
        return mpmath.cos(a) - mpmath.cos(b), "closed form: cos a - cos b"
    if formula == "power2":
        return power_integral(c, p, a, b) + power_integral(w, h, a, b), \
            "closed form: the sum of two |x - c|^p integrals"
    return None, None


def zeros(formula, q, a, b):
    """The sign changes of f inside (a, b), for the integral of |f|."""
    c, p, w, h = (mpf(v) for v in q)
    if formula == "cubic":
        if (c, p, w) == (0, 0, 0):
            return [mpf(0)] if a < 0 < b else []  # h x^3
        roots = mpmath.polyroots([h, w, p, c], maxsteps=200, extraprec=200)
        return [r.real for r in roots if abs(r.imag) < mpf(10) ** -40 and a < r.real < b]
    if formula == "cos_kx":  # cos(kx) = 0 at (j + 1/2) pi / k
        return [(j + mpf(1) / 2) * mpmath.pi / p for j in range(int(p * b / mpmath.pi) + 2)
                if a < (j + mpf(1) / 2) * mpmath.pi / p < b]
    if formula in ("x_sin_kx", "sin"):
        k = p if formula == "x_sin_kx" else mpf(1)
        return [j * mpmath.pi / k for j in range(1, int(k * b / mpmath.pi) + 2) if a < j * mpmath.pi / k < b]
    if formula == "log" and not (a == 0 and b == 1):
        raise ValueError("log|x - c| changes sign where |x - c| = 1")
    return []


def pieces(a, b, cuts):
    edges = [mpf(a)] + sorted(mpf(t) for t in cuts if a < t < b) + [mpf(b)]
    return edges


# Integrands with a singular point, a kink or a step at the end of a piece.
SINGULAR = {"power", "power+half", "power-half", "log", "sqrt_log", "log2", "log_invsqrt",
            "log_cos", "kink", "step", "circle", "power2", "power*log"}


def quad(f, edges, dps, singular):
    """mpmath.quad over each piece; with singular, each finite piece is cut in
    halves and each half mapped as x = end + (mid - end) u^10 on u in [0, 1],
    which makes |x - end|^p dx bounded for p >= -0.9 (and log|x - end| mild);
    x is formed at 12 times the digits, so that u^10 next to 0 still
    reaches f as a distance from the end."""
    with mpmath.workdps(dps):
        total, err = mpf(0), mpf(0)
        for lo, hi in zip(edges, edges[1:]):
            if not singular or mpmath.isinf(lo) or mpmath.isinf(hi):
                v, e = mpmath.quad(f, [lo, hi], error=True)
                total += v
                err += e
                continue
            mid = (lo + hi) / 2
            for end, span, sign in ((lo, mid - lo, 1), (hi, mid - hi, -1)):
                def g(u, end=end, span=span):
                    with mpmath.workdps(12 * dps):
                        v = f(end + span * u**10) * 10 * span * u**9
                    return +v
                v, e = mpmath.quad(g, [0, 1], error=True)
                total += sign * v
                err += e
        return total, err


class Row:
    def __init__(self, klass, formula, params, a, b, points=()):
        self.klass, self.formula = klass, formula
        self.params = tuple(float(v) for v in params) + (0.0,) * (4 - len(params))
        self.a, self.b = float(a), float(b)
        self.points = tuple(sorted(float(t) for t in points))
        self.extra_cuts = ()  # other points of interest for mpmath.quad (a peak's centre)


def evaluate(row):
    """The row's integral (mpf), its source, and the integral of |f| (mpf)."""
    mp.dps = 50
    f = f_mp(row.formula, row.params)
    sign_changes = zeros(row.formula, row.params, mpf(row.a), mpf(row.b))
    cuts = list(row.points) + list(row.extra_cuts) + list(sign_changes)
    edges = pieces(row.a, row.b, cuts)
    singular = row.formula in SINGULAR
    exact, source = closed_form(row.formula, row.params, row.a, row.b)
    if exact is None:
        exact, err = quad(f, edges, 40, singular)
        if not err < mpf(10) ** -35 * max(1, abs(exact)):
            raise ValueError(f"{row.formula}: mpmath.quad error {err}")
        where = ", ".join(mpmath.nstr(t, 17) for t in cuts)
        source = "mpmath.quad at 40 digits" + (f", split at {where}" if cuts else "")
    # The integral of |f|, split where f changes sign.
    if sign_changes:
        l1, err = quad(lambda x: abs(f(x)), edges, 40, singular)
        assert err < mpf(10) ** -30 * l1, (row.formula, err)
    else:
        l1 = abs(exact)
    # The independent check: mpmath.quad at 30 digits on the same pieces.
    check, _ = quad(f, edges, 30, singular)
    if abs(check - exact) > mpf(10) ** -24 * max(l1, mpf(10) ** -300):
        raise ValueError(f"{row.klass} {row.formula} {row.params} on [{row.a}, {row.b}]: "
                         f"{mpmath.nstr(exact, 30)} against quad {mpmath.nstr(check, 30)}")
    return exact, source, l1


def fixed_rows():
    pi = mpmath.pi
    two_pi = to_double(2 * pi)
    half_pi = to_double(pi / 2)
    third = 1.0 / 3.0
    rows = [
        Row("smooth", "exp", (), 0, 1),
        # -1 + 2x - 3x^2 + 4x^3, the coefficients as c, p, w, h
        Row("smooth", "cubic", (-1, 2, -3, 4), -1, 2),
        Row("smooth", "power", (0, 20), 0, 1),  # x^20
        Row("smooth", "lorentz", (0, 25), -1, 1),  # Runge's 1/(1 + 25 x^2)
        Row("smooth", "quartic", (), 0, 1),
        Row("smooth", "x_log1p", (), 0, 1),
        Row("smooth", "inv1p", (), 0, 1),
        Row("smooth", "gauss", (0.3, 5000), 0, 1),  # exp(-5000 (x - 0.3)^2)
        Row("smooth", "peak", (0.3, 0, 1e-3, 1), 0, 1),  # 1 / (1 + ((x - 0.3) / 1e-3)^2)
        Row("smooth", "sin2", (), 0, two_pi),
        Row("smooth", "circle", (), -1, 1),
        Row("smooth", "cubic", (0, 0, 0, 1), -1, 1),  # x^3: a zero integral
        Row("end-singular", "power-half", (0,), 0, 1),  # x^-1/2
        Row("end-singular", "log", (0,), 0, 1),  # log x
        Row("end-singular", "power", (0, -0.9), 0, 1),  # x^-0.9
        Row("end-singular", "power+half", (0,), 0, 1),  # x^1/2
        Row("end-singular", "sqrt_log", (), 0, 1),
        Row("end-singular", "log2", (), 0, 1),
        Row("end-singular", "log_invsqrt", (), 0, 1),
        Row("end-singular", "power-half", (1,), 0, 1),  # (1 - x)^-1/2, at b
        Row("end-singular", "log_cos", (), 0, half_pi),  # at b, just short of pi/2
        Row("kink", "kink", (third,), 0, 1, (third,)),
        Row("step", "step", (0.3,), 0, 1, (0.3,)),
        Row("infinite", "gauss", (0, 1), -INF, INF),
        Row("infinite", "lorentz", (0, 1), 0, INF),
        Row("infinite", "x_exp", (), 0, INF),
        Row("infinite", "lorentz", (0, 1), -INF, INF),
        Row("infinite", "gauss", (0, 1), -INF, 0.5),
        Row("infinite", "x_exp", (), 3, INF),
        Row("infinite", "lorentz", (0, 1), -1e5, INF),
        Row("oscillatory", "cos_kx", (0, 50), 0, 1),
        Row("oscillatory", "x_sin_kx", (0, 100), 0, two_pi),
        Row("oscillatory", "sin", (), 0, two_pi),  # a zero integral, |f| integrates to 4
    ]
    # Where mpmath.quad's check needs more pieces: the peaks' centres, and
    # the Lorentzian's scales on [-1e5, inf).
    for r in rows:
        if r.formula in ("gauss", "peak") and r.klass == "smooth":
            r.extra_cuts = (r.params[0],)
        if r.a == -1e5:
            r.extra_cuts = (-1e3, -10.0, -1.0, 0.0, 1.0)
    return rows


def family_rows(rng):
    rows = []
    # One position per case, drawn in this order: c in (0, 1), and for
    # |x - c|^p the power p in [-0.9, 1).
    for formula, klass in (("step", "step"), ("kink", "kink"), ("power", "power"),
                           ("log", "log"), ("power+half", "power"), ("power-half", "power")):
        for _ in range(FAMILY_SIZE):
            c = rng.random()
            while c == 0.0:
                c = rng.random()
            if formula == "power":
                p = -0.9 + 1.9 * rng.random()
                rows.append(Row(klass, formula, (c, p), 0, 1, (c,)))
            else:
                rows.append(Row(klass, formula, (c,), 0, 1, (c,)))
    # Peaks h / (1 + ((x - c)/w)^2): width log-uniform in [1e-4, 1e-1],
    # height log-uniform in [0.1, 10].  Their tails reach every sample, so
    # even the narrowest is a feature the first pass sees.
    for _ in range(FAMILY_SIZE):
        c = rng.random()
        w = 10.0 ** (-1.0 - 3.0 * rng.random())
        h = 10.0 ** (-1.0 + 2.0 * rng.random())
        r = Row("peak", "peak", (c, 0, w, h), 0, 1)
        r.extra_cuts = (c,)
        rows.append(r)
    # Two singular points, which only the _points forms can be told about:
    # |x - c|^p + |x - d|^q (closed form) and |x - c|^p log|x - d| (mpmath).
    for formula in ("power2", "power*log"):
        for _ in range(POINTS_SIZE):
            c, d = rng.random(), rng.random()
            while c == 0.0 or d == 0.0 or c == d:
                c, d = rng.random(), rng.random()
            p = -0.9 + 1.9 * rng.random()
            q = -0.9 + 1.9 * rng.random() if formula == "power2" else 0.0
            rows.append(Row("points", formula, (c, p, d, q), 0, 1, (c, d)))
    return rows


def main():
    rng = random.Random(SEED)
    rows = fixed_rows() + family_rows(rng)
    out = sys.stdout
    out.write("// Generated by tests/gen_battery64.py: do not edit.  One row per problem:\n"
              "// class, formula, {params}, a, b, {points}, count, integral, source.\n"
              "// The integral is the exact one rounded to double; the comment after a\n"
              "// row holds it to 36 digits.\n\n")
    out.write("inline constexpr problem kProblems[] = {\n")
    l1s = []
    for row in rows:
        exact, source, l1 = evaluate(row)
        l1s.append(l1)
        params = ", ".join(lit(v) for v in row.params)
        points = ", ".join(lit(v) for v in (row.points + (0.0, 0.0))[:2])
        out.write(f'    {{"{row.klass}", "{row.formula}", {{{params}}}, {lit(row.a)}, {lit(row.b)}, '
                  f'{{{points}}}, {len(row.points)}, {lit(rounded(exact))}, "{source}"}}, '
                  f'// {mpmath.nstr(exact, 36)}\n')
    out.write("};\n\ninline constexpr size_t kCount = sizeof kProblems / sizeof kProblems[0];\n\n")
    out.write("// The integral of |f| for each problem, rounded to double (|integral| where f\n"
              "// keeps one sign; else mpmath.quad at 40 digits split where f changes sign).\n")
    out.write("inline constexpr double kL1[kCount] = {\n")
    for row, l1 in zip(rows, l1s):
        out.write(f"    {lit(rounded(l1))}, // {row.formula}\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
