"""integrate.fixed: the three rules against independent models, plain and compensated."""
import math
from fractions import Fraction

import numpy as np
import pytest

import integrate
from helpers import assert_compensated, bits, exact_weighted, py_cube32, py_cube64

RULES = ["midpoint", "trapezoid", "simpson"]
DTYPES = [np.float64, np.float32]


def _poly(x):
    x = float(x)
    return 3.0 * x * x - 0.25 * x + 1.0


def _osc(x):
    # Values with all their bits: no product with h is exact by accident.
    x = float(x)
    return math.exp(math.sin(3.0 * x)) - 1.25


FUNCS = [_poly, _osc, py_cube64]


def recorded(f, dtype):
    """f, and the abscissae and values it returned (as the package rounds them to dtype)."""
    xs, fx = [], []

    def g(x):
        y = f(x)
        xs.append(float(x))
        fx.append(float(dtype(y)))
        return y

    return g, xs, fx


# --- compensated: the correctly rounded h * sum(w_i f(x_i)) -----------------------------

@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("rule", RULES)
@pytest.mark.parametrize("n", [2, 64, 1024, 1 << 13])
@pytest.mark.parametrize("f", FUNCS)
def test_compensated_dyadic_grid(f, rule, n, dtype):
    # a = 0, b = 1, n a power of two: the abscissae i/n or (i + 1/2)/n are exact, so the
    # model needs no call record: Fraction sums the exact weighted values.
    off = Fraction(1, 2) if rule == "midpoint" else 0
    count = n if rule == "midpoint" else n + 1
    xs = [float((i + off) / n) for i in range(count)]
    vals = [float(dtype(f(x))) for x in xs]
    exact, mass = exact_weighted(rule, vals, 0.0, 1.0, n)
    g, seen, _ = recorded(f, dtype)
    r = integrate.fixed(g, 0.0, 1.0, n, rule=rule, arithmetic="compensated", dtype=dtype)
    assert isinstance(r, float)
    assert seen == xs  # increasing abscissae, end points exactly a and b
    assert_compensated(r, exact, mass, dtype)


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("rule", RULES)
@pytest.mark.parametrize("a,b,n", [(-1.3, 2.7, 10), (0.1, 0.7, 1000), (1e3, 1e3 + 1.0 / 3, 6000)])
@pytest.mark.parametrize("f", FUNCS[1:])
def test_compensated_recorded_grid(f, rule, a, b, n, dtype):
    # Any bounds: the abscissae are checked against their promise, and the result against the
    # exact weighted sum of the values f returned at them, with h = (b - a) / n exact.
    a, b = float(dtype(a)), float(dtype(b))
    g, xs, fx = recorded(f, dtype)
    r = integrate.fixed(g, a, b, n, rule=rule, arithmetic="compensated", dtype=dtype)
    count = n if rule == "midpoint" else n + 1
    assert len(xs) == count
    assert xs == sorted(xs) and a <= xs[0] and xs[-1] <= b
    if rule != "midpoint":
        assert xs[0] == a and xs[-1] == b
    h = (Fraction(b) - Fraction(a)) / n
    off = Fraction(1, 2) if rule == "midpoint" else 0
    tol = Fraction(float(np.spacing(dtype(max(abs(a), abs(b))))))
    for i, x in enumerate(xs):
        assert abs(Fraction(x) - (Fraction(a) + (i + off) * h)) <= tol
    exact, mass = exact_weighted(rule, fx, a, b, n)
    assert_compensated(r, exact, mass, dtype)
    assert float(dtype(r)) == r  # a value of the format, converted exactly


def test_compensated_cancellation_is_exact():
    # Values of 1e16 and -1e16 around small ones cancel exactly in the compensated sum;
    # the plain sum loses the small ones.  Model: Fraction.
    n = 4096
    vals = [(1e16 if i % 2 == 0 else -1e16) + (1.0 if i % 3 == 0 else 0.0) for i in range(n)]
    it = iter(vals)
    r = integrate.fixed(lambda x: next(it), 0.0, 1.0, n, rule="midpoint", arithmetic="compensated")
    exact, mass = exact_weighted("midpoint", vals, 0.0, 1.0, n)
    assert_compensated(r, exact, mass, np.float64)
    assert r == float(exact)


# --- plain: the header's scalar loops, modelled in numpy scalars --------------------------

def plain_model(rule, f, a, b, n, dtype):
    """The plain rule's operation sequence in dtype, and the abscissae in call order."""
    T = dtype
    a, b = T(a), T(b)
    h = (b - a) / T(n)
    calls = []

    def F(x):
        calls.append(float(x))
        return T(f(x))

    with np.errstate(all="ignore"):
        if rule == "midpoint":
            x, s = a + h * (T(0) + T(0.5)), T(0)
            for _ in range(n):
                s = s + F(x)
                x = x + h
            return s * h, calls
        x = a + h * (T(1) + T(0))
        if rule == "trapezoid":
            fa, fb = F(a), F(b)
            s = T(0.5) * (fa + fb)
            for _ in range(1, n):
                s = s + F(x)
                x = x + h
            return s * h, calls
        s = [T(0), T(0)]
        for i in range(1, n):
            s[i % 2] = s[i % 2] + F(x)
            x = x + h
        fa, fb = F(a), F(b)
        br = fa + T(4) * s[1]
        br = br + T(2) * s[0]
        br = br + fb
        return br * (h / T(3)), calls


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("rule", RULES)
@pytest.mark.parametrize("a,b,n", [(0.0, 1.0, 2), (-1.3, 2.7, 10), (0.1, 0.7, 100), (-2.0, 3.1, 1000)])
def test_plain_bits_match_scalar_loop(rule, a, b, n, dtype):
    f = py_cube32 if dtype == np.float32 else py_cube64
    want, want_calls = plain_model(rule, f, a, b, n, dtype)
    g, xs, _ = recorded(f, dtype)
    r = integrate.fixed(g, a, b, n, rule=rule, arithmetic="plain", dtype=dtype)
    assert xs == want_calls  # the same abscissae, in the plain rule's call order
    assert bits(r, dtype) == bits(want, dtype)


@pytest.mark.parametrize("rule", RULES)
@pytest.mark.parametrize("arithmetic", ["plain", "compensated"])
def test_rules_converge(rule, arithmetic):
    # A sanity check of the weights beyond the bit models: int_0^pi sin = 2.
    order = {"midpoint": 2, "trapezoid": 2, "simpson": 4}[rule]
    n = 200
    r = integrate.fixed(math.sin, 0.0, math.pi, n, rule=rule, arithmetic=arithmetic)
    assert abs(r - 2.0) <= 2.0 * (math.pi / n) ** order
    assert abs(r - 2.0) >= 1e-3 * (math.pi / n) ** order  # not accidentally another rule


@pytest.mark.parametrize("a,b", [(0.0, math.inf), (-math.inf, math.inf), (-math.inf, 0.0)])
def test_infinite_bounds_are_not_refused(a, b):
    # The rules take infinite bounds (b > a holds); h is infinite, so the value is not finite.
    r = integrate.fixed(lambda x: 1.0, a, b, 4, rule="trapezoid")
    assert not math.isfinite(r)


def _never(x):
    raise AssertionError("f must not be called on a refusal")


@pytest.mark.parametrize("args,kw", [
    ((0.0, 1.0, 7), dict(rule="simpson")),
    ((0.0, 1.0, 0), {}),
    ((0.0, 1.0, -2), {}),
    ((1.0, 1.0, 4), {}),
    ((1.0, 0.0, 4), {}),
    ((math.nan, 1.0, 4), {}),
    ((0.0, math.nan, 4), {}),
    ((0.0, 1.0, 4), dict(rule="gauss")),
    ((0.0, 1.0, 4), dict(arithmetic="exact")),
])
def test_refusals_value_error(args, kw):
    with pytest.raises(ValueError):
        integrate.fixed(_never, *args, **kw)


@pytest.mark.parametrize("f,kw", [
    (None, {}),
    (1.0, {}),
    (math.sin, dict(dtype=np.int64)),
    (math.sin, dict(dtype=np.complex64)),
    (math.sin, dict(n=4.0)),
    (math.sin, dict(n=True)),
])
def test_refusals_type_error(f, kw):
    kw.setdefault("n", 4)
    with pytest.raises(TypeError):
        integrate.fixed(f, 0.0, 1.0, **kw)


def test_simpson_odd_n_is_its_own_refusal():
    with pytest.raises(ValueError, match="even"):
        integrate.fixed(_never, 0.0, 1.0, 3, rule="simpson")
