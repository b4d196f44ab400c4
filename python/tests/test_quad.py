"""integrate.quad: results, honesty of the error against closed forms, bounds, refusals."""
import math
import pickle
import warnings

import numpy as np
import pytest

import integrate
from helpers import bits

mpmath = pytest.importorskip("mpmath")
mp = mpmath.mp
mpf = mpmath.mpf
INF = math.inf

# Each exact value is a closed form evaluated by mpmath at 40 digits at the
# float bounds and constants actually used (mpf(0.3) is the double 0.3).
# "scipy:" marks an integrand and value that SciPy's own quad tests use.
A15 = 2.0 ** -1.5
OME = 2.0 ** 3.4


def _step(x):
    return 1.0 if x < 0.5 else 0.0


def _piecewise(x):  # scipy: test_singular
    if 0 < x < 2.5:
        return math.sin(x)
    if 2.5 <= x <= 5.0:
        return math.exp(-x)
    return 0.0


BATTERY = [
    # id, f, a, b, points, exact(a, b)
    ("poly", lambda x: x**5 - 3 * x * x + 1, -1.0, 2.0, None,
     lambda a, b: (b**6 - a**6) / 6 - (b**3 - a**3) + (b - a)),
    ("exp", math.exp, 0.0, 1.0, None, lambda a, b: mpmath.exp(b) - mpmath.exp(a)),
    ("4/(1+x^2)", lambda x: 4 / (1 + x * x), 0.0, 1.0, None,
     lambda a, b: 4 * (mpmath.atan(b) - mpmath.atan(a))),
    ("sin", math.sin, 0.0, math.pi, None, lambda a, b: mpmath.cos(a) - mpmath.cos(b)),
    ("cos(50x)", lambda x: math.cos(50 * x), 0.0, 1.0, None,
     lambda a, b: (mpmath.sin(50 * b) - mpmath.sin(50 * a)) / 50),
    ("x sin(30x)", lambda x: x * math.sin(30 * x), 0.0, 2 * math.pi, None,
     lambda a, b: (lambda F: F(b) - F(a))(lambda x: mpmath.sin(30 * x) / 900 - x * mpmath.cos(30 * x) / 30)),
    ("x^3 cancels", lambda x: x**3, -1.0, 1.0, None, lambda a, b: mpf(0)),
    ("sqrt", math.sqrt, 0.0, 1.0, None, lambda a, b: mpf(2) / 3),
    ("x^-0.5", lambda x: x**-0.5, 0.0, 1.0, None, lambda a, b: mpf(2)),
    ("log", math.log, 0.0, 1.0, None, lambda a, b: mpf(-1)),
    ("log/sqrt", lambda x: math.log(x) / math.sqrt(x), 0.0, 1.0, None, lambda a, b: mpf(-4)),
    ("x^-0.9", lambda x: x**-0.9, 0.0, 1.0, None, lambda a, b: mpf(10)),
    ("|x-0.3|^-0.5", lambda x: abs(x - 0.3) ** -0.5, 0.0, 1.0, [0.3],
     lambda a, b: 2 * mpmath.sqrt(mpf(0.3)) + 2 * mpmath.sqrt(1 - mpf(0.3))),
    ("|x-1/3|", lambda x: abs(x - 1 / 3), 0.0, 1.0, [1 / 3],
     lambda a, b: mpf(1 / 3) ** 2 / 2 + (1 - mpf(1 / 3)) ** 2 / 2),
    ("log|x-0.5|", lambda x: math.log(abs(x - 0.5)), 0.0, 1.0, [0.5], lambda a, b: mpmath.log(0.5) - 1),
    ("step", _step, 0.0, 1.0, [0.5], lambda a, b: mpf(0.5)),
    ("lorentz peak", lambda x: 1 / ((x - 0.5) ** 2 + 1e-4), 0.0, 1.0, None,
     lambda a, b: (lambda e: (mpmath.atan((b - 0.5) / e) - mpmath.atan((a - 0.5) / e)) / e)(mpmath.sqrt(mpf(1e-4)))),
    ("gauss peak", lambda x: math.exp(-(((x - 0.7) / 0.01) ** 2)), 0.0, 1.0, None,
     lambda a, b: mpf(0.01) * mpmath.sqrt(mp.pi) / 2
     * (mpmath.erf((b - mpf(0.7)) / mpf(0.01)) - mpmath.erf((a - mpf(0.7)) / mpf(0.01)))),
    ("gauss line", lambda x: math.exp(-x * x), -INF, INF, None, lambda a, b: mpmath.sqrt(mp.pi)),
    ("1/(1+x^2) half", lambda x: 1 / (1 + x * x), 0.0, INF, None, lambda a, b: mp.pi / 2),
    ("1/(1+x^2) line", lambda x: 1 / (1 + x * x), -INF, INF, None, lambda a, b: mp.pi),
    ("exp(-x)", lambda x: math.exp(-x), 0.0, INF, None, lambda a, b: mpf(1)),
    ("x^2 exp(-x)", lambda x: x * x * math.exp(-x), 0.0, INF, None, lambda a, b: mpf(2)),
    ("exp left", math.exp, -INF, 0.0, None, lambda a, b: mpf(1)),
    ("x^-1.5 tail", lambda x: x**-1.5, 1.0, INF, None, lambda a, b: mpf(2)),
    # scipy: test_b_less_than_a
    ("exp(-x) reversed", lambda x: math.exp(-x), INF, 0.0, None, lambda a, b: mpf(-1)),
    # scipy: test_typical, J_2(1.8) = (1/pi) int_0^pi cos(2x - 1.8 sin x); the bound is float(pi),
    # so the piece beyond it (4e-17) is subtracted with mpmath.quad.
    ("scipy typical", lambda x: math.cos(2 * x - 1.8 * math.sin(x)) / math.pi, 0.0, math.pi, None,
     lambda a, b: mpmath.besselj(2, mpf(1.8))
     - mpmath.quad(lambda x: mpmath.cos(2 * x - mpf(1.8) * mpmath.sin(x)) / mp.pi, [b, mp.pi])),
    # scipy: test_indefinite, Euler's constant
    ("scipy indefinite", lambda x: -math.exp(-x) * math.log(x), 0.0, INF, None, lambda a, b: mp.euler),
    # scipy: test_singular
    ("scipy singular", _piecewise, 0.0, 10.0, [2.5, 5.0],
     lambda a, b: 1 - mpmath.cos(2.5) + mpmath.exp(-2.5) - mpmath.exp(-5)),
    # scipy: test_sine_weighted_finite, int_0^1 exp(4x) sin(ome x), ome = 2^3.4
    ("scipy sine finite", lambda x: math.exp(4 * x) * math.sin(OME * x), 0.0, 1.0, None,
     lambda a, b: (lambda w: (mpmath.exp(4) * (4 * mpmath.sin(w) - w * mpmath.cos(w)) + w) / (16 + w * w))(mpf(OME))),
    # scipy: test_sine_weighted_infinite, 3 / (4^2 + 3^2)
    ("scipy sine infinite", lambda x: math.exp(-4 * x) * math.sin(3 * x), 0.0, INF, None, lambda a, b: mpf(3) / 25),
    # scipy: test_cosine_weighted_infinite, a / (a^2 + ome^2)
    ("scipy cosine infinite", lambda x: math.exp(2.5 * x) * math.cos(2.3 * x), -INF, 0.0, None,
     lambda a, b: mpf(2.5) / (mpf(2.5) ** 2 + mpf(2.3) ** 2)),
    # scipy: test_algebraic_log_weight (alpha = beta = -1/2): pi / sqrt((1 + 2^-1.5)^2 - 1)
    ("scipy algebraic", lambda x: 1 / ((1 + x + A15) * math.sqrt((1 + x) * (1 - x))), -1.0, 1.0, None,
     lambda a, b: mp.pi / mpmath.sqrt((1 + mpf(A15)) ** 2 - 1)),
]


def _exact(case):
    _, _, a, b, _, ex = case
    with mpmath.workdps(40):
        return ex(mpf(a), mpf(b))


def _tolerance_met(r, epsabs, epsrel, a, b):
    if r.error <= max(epsabs, epsrel * abs(r.value)):
        return True
    # A zero or cancelling integral: zero within its error, error within epsrel * l1.
    width = (b - a) if math.isfinite(b - a) else 0.0
    return abs(r.value) <= r.error and r.error <= epsrel * r.l1 * (1 + 1e-12) + 4 * 5e-324 * abs(width)


def _honest(value, error, exact):
    with mpmath.workdps(40):
        return abs(mpf(value) - exact) <= mpf(error)


@pytest.mark.parametrize("epsrel", [1e-6, 1e-10])
@pytest.mark.parametrize("case", BATTERY, ids=[c[0] for c in BATTERY])
def test_battery_honest(case, epsrel):
    _, f, a, b, points, _ = case
    exact = _exact(case)
    with warnings.catch_warnings(record=True) as w:
        warnings.simplefilter("always")
        r = integrate.quad(f, a, b, epsabs=0.0, epsrel=epsrel, points=points)
    ours = [x for x in w if issubclass(x.category, integrate.IntegrationWarning)]
    assert _honest(r.value, r.error, exact), (r, float(exact))
    if epsrel == 1e-6:
        assert r.status == integrate.Status.OK  # every problem here is within reach at 1e-6
    if r.status == integrate.Status.OK:
        assert not ours
        assert _tolerance_met(r, 0.0, epsrel, min(a, b), max(a, b)), r
    else:
        assert r.status == integrate.Status.TOL_NOT_MET
        assert len(ours) == 1
    assert math.isfinite(r.l1) and r.l1 >= abs(r.value) * (1 - 1e-12)
    assert r.evaluations > 0


def test_result_is_a_scipy_style_pair():
    r = integrate.quad(lambda x: x * x, 0.0, 3.0)
    value, error = r
    assert isinstance(r, tuple) and len(r) == 2
    assert (value, error) == (r.value, r.error) == (r[0], r[1])
    assert abs(value - 9.0) <= error <= 1.49e-8 * 9.0
    assert isinstance(r.status, integrate.Status) and r.status == integrate.Status.OK
    assert isinstance(r.evaluations, int) and r.evaluations > 0
    assert abs(r.l1 - 9.0) <= 1e-6
    q = pickle.loads(pickle.dumps(r))
    assert q == r and (q.l1, q.evaluations, q.status) == (r.l1, r.evaluations, r.status)


@pytest.mark.parametrize("epsabs,epsrel", [(1e-3, 0.0), (0.0, 1e-9), (1e-12, 1e-4), (1e-6, 1e-6)])
def test_tolerance_pair_is_met(epsabs, epsrel):
    # A peak of width 1e-3: int_0^1 1/((x - 0.5)^2 + 1e-6) = 2000 atan(500), by mpmath.
    f = lambda x: 1 / ((x - 0.5) ** 2 + 1e-6)
    with mpmath.workdps(40):
        e = mpmath.sqrt(mpf(1e-6))
        exact = 2 * mpmath.atan(mpf(0.5) / e) / e
    r = integrate.quad(f, 0.0, 1.0, epsabs=epsabs, epsrel=epsrel)
    assert r.status == integrate.Status.OK
    assert r.error <= max(epsabs, epsrel * abs(r.value))
    assert _honest(r.value, r.error, exact)


def test_nested_quad():
    # int_0^1 int_0^x x y dy dx = 1/8; the inner call runs inside the outer integrand.
    r = integrate.quad(lambda x: integrate.quad(lambda y: x * y, 0.0, x)[0], 0.0, 1.0)
    assert abs(r.value - 0.125) <= r.error <= 1e-8


@pytest.mark.parametrize("f,a,b,points", [
    (math.exp, 0.0, 1.0, None),
    (lambda x: math.exp(-x * x), -INF, INF, None),
    (lambda x: 1 / (1 + x * x), 2.0, INF, None),
    (lambda x: abs(x - 0.3) ** -0.5, 0.0, 1.0, [0.3]),
    (math.sin, -3.0, 1.5, [-1.0, 0.25]),
])
def test_reversed_bounds_negate_exactly(f, a, b, points):
    calls = []

    def g(x):
        calls.append(x)
        return f(x)

    fwd = integrate.quad(g, a, b, points=points)
    n_fwd = len(calls)
    rev = integrate.quad(g, b, a, points=points)
    assert bits(rev.value) == bits(-fwd.value)
    assert bits(rev.error) == bits(fwd.error)
    assert rev.evaluations == fwd.evaluations == n_fwd == len(calls) - n_fwd
    assert calls[:n_fwd] == calls[n_fwd:]


@pytest.mark.parametrize("a", [0.0, -2.5, 1e300])
def test_empty_interval(a):
    def f(x):
        raise AssertionError("f must not be called")

    r = integrate.quad(f, a, a)
    assert tuple(r) == (0.0, 0.0) and r.evaluations == 0 and r.status == integrate.Status.OK


def test_points_help_an_interior_singularity():
    f = lambda x: abs(x - 0.3) ** -0.5
    exact = 2 * math.sqrt(0.3) + 2 * math.sqrt(0.7)
    r = integrate.quad(f, 0.0, 1.0, points=[0.3])
    assert r.status == integrate.Status.OK
    assert abs(r.value - exact) <= r.error <= 1.49e-8 * exact
    # Points in any order, given as any sequence.
    r2 = integrate.quad(lambda x: abs(x - 0.3) ** -0.5 + abs(x - 0.6), 0.0, 1.0, points=(0.6, 0.3))
    assert r2.status == integrate.Status.OK
    assert abs(r2.value - (exact + 0.18 + 0.08)) <= r2.error


@pytest.mark.parametrize("kw", [dict(max_evaluations=30), dict(epsabs=0.0, epsrel=0.0)])
def test_tolerance_not_met_warns_and_stays_honest(kw):
    f = lambda x: 1 / ((x - 0.5) ** 2 + 1e-6)
    exact = 2e3 * math.atan(0.5e3)
    with pytest.warns(integrate.IntegrationWarning):
        r = integrate.quad(f, 0.0, 1.0, **kw)
    assert r.status == integrate.Status.TOL_NOT_MET
    assert abs(r.value - exact) <= r.error
    if "max_evaluations" in kw:
        assert r.evaluations <= kw["max_evaluations"]
    assert issubclass(integrate.IntegrationWarning, UserWarning)


def test_budget_bounds_evaluations():
    calls = []
    with pytest.warns(integrate.IntegrationWarning):
        r = integrate.quad(lambda x: calls.append(x) or math.sin(1 / x), 0.0, 1.0, max_evaluations=100)
    assert r.evaluations == len(calls) <= 100


def test_status_enum():
    S = integrate.Status
    assert [int(S.OK), int(S.TOL_NOT_MET), int(S.ERR_BAD_ARGS), int(S.ERR_N_EVEN_REQUIRED),
            int(S.ERR_PARTIAL)] == [0, 1, -1, -2, -3]
    # The C library's phrases (integ_status_str).
    assert str(S.OK) == S.OK.phrase == "ok"
    assert S.TOL_NOT_MET.phrase == "tolerance not met: the value and error are the best found"
    assert S.ERR_BAD_ARGS.phrase == "refused: bad arguments"
    assert S.ERR_N_EVEN_REQUIRED.phrase == "refused: Simpson's rule needs an even n"


def _never(x):
    raise AssertionError("f must not be called on a refusal")


@pytest.mark.parametrize("args,kw", [
    ((math.nan, 1.0), {}),
    ((0.0, math.nan), {}),
    ((0.0, 1.0), dict(epsabs=-1e-8)),
    ((0.0, 1.0), dict(epsrel=-1e-8)),
    ((0.0, 1.0), dict(epsrel=math.nan)),
    ((0.0, 1.0), dict(epsabs=math.inf)),
    ((0.0, 1.0), dict(points=[1.5])),
    ((0.0, 1.0), dict(points=[0.0])),
    ((0.0, 1.0), dict(points=[1.0])),
    ((0.0, 1.0), dict(points=[0.5, 0.5])),
    ((0.0, 1.0), dict(points=[math.nan])),
    ((1.0, 0.0), dict(points=[1.5])),
    ((0.0, 1.0), dict(points=[i / 300 for i in range(1, 257)])),  # 256 points: one too many
    ((0.0, 1.0), dict(max_evaluations=-1)),
    ((0.0, 10**400), {}),  # an int beyond the doubles
])
def test_refusals_value_error(args, kw):
    with pytest.raises(ValueError):
        integrate.quad(_never, *args, **kw)


@pytest.mark.parametrize("f,kw", [
    (None, {}),
    (3.0, {}),
    ("sin", {}),
    (math.sin, dict(dtype=np.int32)),
    (math.sin, dict(dtype=np.complex128)),
    (math.sin, dict(dtype=np.float16)),
    (math.sin, dict(max_evaluations=10.5)),
    (math.sin, dict(epsrel="1e-3")),  # float() would parse it
    (math.sin, dict(points=["0.5"])),
    (math.sin, dict(points=[None])),
    (lambda x: np.complex128(x), {}),  # its real part would be taken with a warning only
])
def test_refusals_type_error(f, kw):
    with pytest.raises(TypeError):
        integrate.quad(f, 0.0, 1.0, **kw)


def test_bounds_as_strings_refused():
    with pytest.raises(TypeError):
        integrate.quad(_never, "0", "1")


@pytest.mark.parametrize("points", [(p for p in (0.7, 0.3)), {0.3, 0.7}, (0.3, 0.7), np.array([0.7, 0.3])])
def test_points_from_any_iterable(points):
    # The same breakpoints in any container give the same bits as a list.
    f = lambda x: abs(x - 0.3) + abs(x - 0.7)
    expected = integrate.quad(f, 0.0, 1.0, points=[0.3, 0.7])
    r = integrate.quad(f, 0.0, 1.0, points=points)
    assert bits(r.value) == bits(expected.value) and bits(r.error) == bits(expected.error)


# Too little stack for a call's C frame is a RecursionError, not a crash: in a
# thread of 256 KB, and nested beyond what 8 MB hold (a subprocess, so that a
# crash fails the test rather than the run).
_STACK_SCRIPT = """
import sys, threading, integrate
sys.setrecursionlimit(10000)
seen = []
def small():
    try:
        integrate.quad(lambda x: 1.0, 0, 1)
    except RecursionError:
        seen.append("thread")
threading.stack_size(256 * 1024)
t = threading.Thread(target=small); t.start(); t.join()
threading.stack_size(0)
def nest(d):
    return (lambda x: 1.0) if d == 0 else (lambda x: integrate.quad(nest(d - 1), 0, 1, max_evaluations=30)[0])
try:
    integrate.quad(nest(60), 0, 1, max_evaluations=30)
except RecursionError:
    seen.append("nested")
print(" ".join(seen))
"""


def test_too_little_stack_raises():
    import os
    import subprocess
    import sys
    r = subprocess.run([sys.executable, "-c", _STACK_SCRIPT], capture_output=True, text=True,
                       timeout=120, env=dict(os.environ))
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["thread", "nested"]


F32_CASES = [
    (lambda x: 4 / (1 + x * x), 0.0, 1.0, None, math.pi),
    (lambda x: x**-0.5, 0.0, 1.0, None, 2.0),
    (lambda x: math.exp(-x), 0.0, INF, None, 1.0),
    # A kink at the float32 0.3 (c): c^2 / 2 + (1 - c)^2 / 2.
    (lambda x: abs(x - float(np.float32(0.3))), 0.0, 1.0, [0.3],
     float(np.float32(0.3)) ** 2 / 2 + (1 - float(np.float32(0.3))) ** 2 / 2),
]


@pytest.mark.parametrize("f,a,b,points,exact", F32_CASES, ids=["4/(1+x^2)", "x^-0.5", "exp(-x)", "kink"])
def test_float32(f, a, b, points, exact):
    # Closed forms at the float32 bounds and breakpoints; rounding a double to float32 keeps
    # each value within 1/2 ulp of float.
    r = integrate.quad(f, a, b, epsabs=0.0, epsrel=1e-5, points=points, dtype=np.float32)
    assert r.status == integrate.Status.OK
    assert abs(r.value - exact) <= r.error <= 1e-5 * abs(r.value)
    assert r.error > 1e-9 * abs(exact)  # a float32 error, not a double one
    assert math.isnan(r.l1)
    assert float(np.float32(r.value)) == r.value  # a float32 value


def test_float32_reversed_and_empty():
    f = lambda x: math.exp(x)
    fwd = integrate.quad(f, 0.0, 2.0, epsrel=1e-6, dtype=np.float32)
    rev = integrate.quad(f, 2.0, 0.0, epsrel=1e-6, dtype=np.float32)
    assert bits(rev.value) == bits(-fwd.value) and rev.error == fwd.error
    assert tuple(integrate.quad(f, 1.0, 1.0, dtype=np.float32)) == (0.0, 0.0)
