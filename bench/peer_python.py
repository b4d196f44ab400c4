#!/usr/bin/env python3
"""The Python package `integrate` beside SciPy and NumPy, four goals from one run.

1. quad, vectorized NumPy integrand, against scipy.integrate.quad with the
   same formula as a scalar function (math module), on a battery of 52
   problems with exact integrals (closed forms in mpmath, stated per
   problem): smooth, peaks, end-point singularities, interior kinks, steps
   and singularities (without and with their points; eight at positions
   where a scan saw SciPy claim success wrongly), infinite ranges,
   oscillatory.  At epsrel 1e-6 and 1e-10 (epsabs 0), each method's wall
   time per problem is the fastest of a few calls; the medians over the
   battery and their ratio are compared (goal: ours at least 5 times
   faster); also the time of one call of each vectorized integrand on 21
   abscissae alone, against what the goal leaves for a whole integral.
   A false success is a claimed success (ours: status OK; SciPy:
   no IntegrationWarning) with |value - exact| > epsrel |exact|; a dishonest
   estimate is |value - exact| > the reported error, claimed or not.  Goal:
   no false success of ours, in particular where SciPy has one.
2. quad with a C integrand (a ctypes pointer into a library compiled here
   with cc -O2) against scipy.integrate.quad with a LowLevelCallable of the
   same pointer, at the same tolerances: median over six problems of the
   fastest call (goal: ours at least 1.5 times faster); also the part of
   ours the Python layer takes, quad's time less its C call's alone.
3. fixed(f, a, b, n, vectorized=True), Simpson, compensated, n = 10^7, with
   NumPy integrands, against NumPy's own route:
       x = numpy.linspace(a, b, n + 1); v = f(x)
       (v[0] + 4 * numpy.sum(v[1:-1:2]) + 2 * numpy.sum(v[2:-1:2]) + v[-1]) * ((b - a) / n / 3)
   fastest of a few calls each (goal: ours within 1.5 times NumPy's time),
   and each one's error against the exact integral, in ulp.
4. fixed with a C integrand of about 0.2 us a call (a loop of exp and cos,
   calibrated here), n = 10^7: workers=8 against workers=1 (goal: at least
   6 times faster, the same bits).  Needs 8 free cores.

    /usr/bin/python3 bench/peer_python.py [--quick] [--build DIR] [--problems]

--build DIR: the package built in DIR (DIR/python goes first on sys.path);
by default build/python and build-py/python of this repository, then an
installed integrate.  --quick: fewer repeats, n = 10^6, for a smoke run.
--problems: also goal 1 problem by problem, with each exact integral's form.
Needs NumPy, SciPy and mpmath (Debian: python3-numpy python3-scipy
python3-mpmath) and a C compiler for goals 2 and 4.  Prints markdown; exits
0 unless integrate cannot be imported.
"""

import argparse
import ctypes
import math
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time
import warnings
from pathlib import Path

try:
    import mpmath
    import numpy as np
    import scipy
    import scipy.integrate
except ImportError as missing:
    print("peer_python.py: %s (Debian: python3-numpy python3-scipy python3-mpmath); "
          "nothing measured" % missing)
    sys.exit(0)

ROOT = Path(__file__).resolve().parent.parent
INF = math.inf
TOLS = (1e-6, 1e-10)
mpmath.mp.dps = 40
mpf = mpmath.mpf
np.seterr(all="ignore")  # 1/sqrt(0) and log(0) are inf and -inf, as in C


def import_integrate(build):
    dirs = [Path(build) / "python"] if build else [ROOT / "build" / "python",
                                                   ROOT / "build-py" / "python"]
    for d in dirs:
        if (d / "integrate").is_dir():
            sys.path.insert(0, str(d))
            break
    try:
        import integrate
    except ImportError as e:
        sys.exit("peer_python.py: cannot import integrate (%s); build it, or pass --build DIR" % e)
    return integrate


# ---- the battery ----------------------------------------------------------

C3 = 1.0 / 3.0
TWO_PI = 2.0 * math.pi
HALF_PI = math.pi / 2.0  # the double below pi/2: cos > 0 there


def power_integral(c, p):
    """The integral of |x - c|^p over [0, 1]."""
    c, q = mpf(c), mpf(p) + 1
    return (c ** q + (1 - c) ** q) / q


def log_integral(c):
    c = mpf(c)
    return c * mpmath.log(c) - c + (1 - c) * mpmath.log(1 - c) - (1 - c)


def log_cos_integral(b):
    """The integral of log cos x over [0, b], b just below pi/2: -pi/2 log 2 less
    the part over [b, pi/2], d log d - d with d = pi/2 - b (to O(d^3))."""
    d = mpmath.pi / 2 - mpf(b)
    return -mpmath.pi / 2 * mpmath.log(2) - (d * mpmath.log(d) - d)


def gauss_peak(c, k):
    r = mpmath.sqrt(mpf(k))
    c = mpf(c)
    return mpmath.sqrt(mpmath.pi) / (2 * r) * (mpmath.erf(r * (1 - c)) + mpmath.erf(r * c))


def sin2_integral(b):
    b = mpf(b)
    return b / 2 - mpmath.sin(2 * b) / 4


def x_sin_integral(k, b):
    k, b = mpf(k), mpf(b)
    return mpmath.sin(k * b) / k ** 2 - b * mpmath.cos(k * b) / k


# name, class, formula (Python, over the names of NS), a, b, points, exact (mpmath), how.
# The constants are doubles, and the exact integrals are those of the real
# functions with exactly these doubles in them.
P = mpmath.pi
BATTERY = [
    ("e^x on [0, 1]", "smooth", "exp(x)", 0.0, 1.0, (), lambda: mpmath.e - 1, "e - 1"),
    ("x^20 on [0, 1]", "smooth", "x**20", 0.0, 1.0, (), lambda: mpf(1) / 21, "1/21"),
    ("4x^3 - 3x^2 + 2x - 1 on [-1, 2]", "smooth", "((4*x - 3)*x + 2)*x - 1", -1.0, 2.0, (),
     lambda: mpf(6), "6"),
    ("1/(1+25x^2) on [-1, 1]", "smooth", "1/(1 + 25*(x*x))", -1.0, 1.0, (),
     lambda: 2 * mpmath.atan(5) / 5, "2 atan(5) / 5"),
    ("1/(1+x^4) on [0, 1]", "smooth", "1/(1 + (x*x)*(x*x))", 0.0, 1.0, (),
     lambda: (P + 2 * mpmath.log(1 + mpmath.sqrt(2))) / (4 * mpmath.sqrt(2)),
     "(pi + 2 log(1 + sqrt 2)) / (4 sqrt 2)"),
    ("x log(1+x) on [0, 1]", "smooth", "x*log1p(x)", 0.0, 1.0, (), lambda: mpf(1) / 4, "1/4"),
    ("1/(1+x) on [0, 1]", "smooth", "1/(1 + x)", 0.0, 1.0, (), lambda: mpmath.log(2), "log 2"),
    ("1/(1+x^2) on [0, 1]", "smooth", "1/(1 + x*x)", 0.0, 1.0, (), lambda: P / 4, "pi/4"),
    ("sin(x)^2 on [0, 2 pi]", "smooth", "sin(x)**2", 0.0, TWO_PI, (),
     lambda: sin2_integral(TWO_PI), "b/2 - sin(2b)/4, b = 2 pi as a double"),
    ("sqrt(1-x^2) on [-1, 1]", "smooth", "sqrt((1 - x)*(1 + x))", -1.0, 1.0, (), lambda: P / 2,
     "pi/2"),
    ("e^(-5000 (x-0.3)^2) on [0, 1]", "peak", "exp(-5000*((x - 0.3)*(x - 0.3)))", 0.0, 1.0, (),
     lambda: gauss_peak(0.3, 5000), "sqrt(pi/k)/2 (erf(sqrt(k) 0.7) + erf(sqrt(k) 0.3))"),
    ("1/(1+((x-0.3)/0.001)^2) on [0, 1]", "peak", "1/(1 + ((x - 0.3)/0.001)**2)", 0.0, 1.0, (),
     lambda: mpf(0.001) * (mpmath.atan((1 - mpf(0.3)) / mpf(0.001))
                           + mpmath.atan(mpf(0.3) / mpf(0.001))),
     "w (atan(0.7/w) + atan(0.3/w)), w = 0.001"),
    ("x^-1/2 on [0, 1]", "end-singular", "1/sqrt(x)", 0.0, 1.0, (), lambda: mpf(2), "2"),
    ("log x on [0, 1]", "end-singular", "log(x)", 0.0, 1.0, (), lambda: mpf(-1), "-1"),
    ("x^-0.9 on [0, 1]", "end-singular", "x**-0.9", 0.0, 1.0, (),
     lambda: 1 / (mpf(-0.9) + 1), "1/(1 + p), p = -0.9"),
    ("sqrt(x) on [0, 1]", "end-singular", "sqrt(x)", 0.0, 1.0, (), lambda: mpf(2) / 3, "2/3"),
    ("sqrt(x) log x on [0, 1]", "end-singular", "sqrt(x)*log(x)", 0.0, 1.0, (),
     lambda: mpf(-4) / 9, "-4/9"),
    ("log(x)^2 on [0, 1]", "end-singular", "log(x)**2", 0.0, 1.0, (), lambda: mpf(2), "2"),
    ("log(x)/sqrt(x) on [0, 1]", "end-singular", "log(x)/sqrt(x)", 0.0, 1.0, (),
     lambda: mpf(-4), "-4"),
    ("(1-x)^-1/2 on [0, 1]", "end-singular", "1/sqrt(1 - x)", 0.0, 1.0, (), lambda: mpf(2), "2"),
    ("log cos x on [0, pi/2)", "end-singular", "log(cos(x))", 0.0, HALF_PI, (),
     lambda: log_cos_integral(HALF_PI), "-pi/2 log 2 - (d log d - d), d = pi/2 - b"),
    ("|x - 1/3| on [0, 1]", "interior", "abs(x - %r)" % C3, 0.0, 1.0, (),
     lambda: (mpf(C3) ** 2 + (1 - mpf(C3)) ** 2) / 2, "(c^2 + (1 - c)^2) / 2"),
    ("step at 0.3 on [0, 1]", "interior", "1.0*(x >= 0.3)", 0.0, 1.0, (),
     lambda: 1 - mpf(0.3), "1 - c"),
    ("|x - 0.23|^1/2 on [0, 1]", "interior", "sqrt(abs(x - 0.23))", 0.0, 1.0, (),
     lambda: power_integral(0.23, 0.5), "(c^q + (1 - c)^q) / q, q = 3/2"),
    ("|x - 0.47|^0.3 on [0, 1]", "interior", "abs(x - 0.47)**0.3", 0.0, 1.0, (),
     lambda: power_integral(0.47, 0.3), "(c^q + (1 - c)^q) / q, q = 1.3"),
    ("|x - 0.61|^-1/2 on [0, 1]", "interior", "1/sqrt(abs(x - 0.61))", 0.0, 1.0, (),
     lambda: power_integral(0.61, -0.5), "2 (sqrt(c) + sqrt(1 - c))"),
    ("log|x - 0.42| on [0, 1]", "interior", "log(abs(x - 0.42))", 0.0, 1.0, (),
     lambda: log_integral(0.42), "c log c - c + (1 - c) log(1 - c) - (1 - c)"),
    # Positions where SciPy's quad was seen to claim success wrongly, picked from
    # a scan of random positions, so that the count of false successes tests something.
    ("step at 0.6389 on [0, 1]", "interior", "1.0*(x >= 0.6389)", 0.0, 1.0, (),
     lambda: 1 - mpf(0.6389), "1 - c"),
    ("step at 0.9531 on [0, 1]", "interior", "1.0*(x >= 0.9531)", 0.0, 1.0, (),
     lambda: 1 - mpf(0.9531), "1 - c"),
    ("step at 0.2441 on [0, 1]", "interior", "1.0*(x >= 0.2441)", 0.0, 1.0, (),
     lambda: 1 - mpf(0.2441), "1 - c"),
    ("|x - 0.9763| on [0, 1]", "interior", "abs(x - 0.9763)", 0.0, 1.0, (),
     lambda: (mpf(0.9763) ** 2 + (1 - mpf(0.9763)) ** 2) / 2, "(c^2 + (1 - c)^2) / 2"),
    ("|x - 0.3238|^-0.61 on [0, 1]", "interior", "abs(x - 0.3238)**-0.61", 0.0, 1.0, (),
     lambda: power_integral(0.3238, -0.61), "(c^q + (1 - c)^q) / q, q = 1 + p"),
    ("|x - 0.0806|^-0.05 on [0, 1]", "interior", "abs(x - 0.0806)**-0.05", 0.0, 1.0, (),
     lambda: power_integral(0.0806, -0.05), "(c^q + (1 - c)^q) / q, q = 1 + p"),
    ("|x - 0.5771|^-0.15 on [0, 1]", "interior", "abs(x - 0.5771)**-0.15", 0.0, 1.0, (),
     lambda: power_integral(0.5771, -0.15), "(c^q + (1 - c)^q) / q, q = 1 + p"),
    ("log|x - 0.3141| on [0, 1]", "interior", "log(abs(x - 0.3141))", 0.0, 1.0, (),
     lambda: log_integral(0.3141), "c log c - c + (1 - c) log(1 - c) - (1 - c)"),
    ("|x - 1/3|, points", "points", "abs(x - %r)" % C3, 0.0, 1.0, (C3,),
     lambda: (mpf(C3) ** 2 + (1 - mpf(C3)) ** 2) / 2, "as above"),
    ("step at 0.3, points", "points", "1.0*(x >= 0.3)", 0.0, 1.0, (0.3,),
     lambda: 1 - mpf(0.3), "as above"),
    ("|x - 0.61|^-1/2, points", "points", "1/sqrt(abs(x - 0.61))", 0.0, 1.0, (0.61,),
     lambda: power_integral(0.61, -0.5), "as above"),
    ("log|x - 0.42|, points", "points", "log(abs(x - 0.42))", 0.0, 1.0, (0.42,),
     lambda: log_integral(0.42), "as above"),
    ("e^-x^2 on the line", "infinite", "exp(-(x*x))", -INF, INF, (), lambda: mpmath.sqrt(P),
     "sqrt(pi)"),
    ("e^-x^2 on (-inf, 0.5]", "infinite", "exp(-(x*x))", -INF, 0.5, (),
     lambda: mpmath.sqrt(P) / 2 * (1 + mpmath.erf(0.5)), "sqrt(pi)/2 (1 + erf(1/2))"),
    ("1/(1+x^2) on [0, inf)", "infinite", "1/(1 + x*x)", 0.0, INF, (), lambda: P / 2, "pi/2"),
    ("1/(1+x^2) on the line", "infinite", "1/(1 + x*x)", -INF, INF, (), lambda: P, "pi"),
    ("1/(1+x^2) on [-1e5, inf)", "infinite", "1/(1 + x*x)", -1e5, INF, (),
     lambda: P / 2 + mpmath.atan(mpf(1e5)), "pi/2 + atan(1e5)"),
    ("x e^-x on [0, inf)", "infinite", "x*exp(-x)", 0.0, INF, (), lambda: mpf(1), "1"),
    ("x e^-x on [3, inf)", "infinite", "x*exp(-x)", 3.0, INF, (),
     lambda: 4 * mpmath.exp(-3), "4 e^-3"),
    ("e^-x / sqrt(x) on [0, inf)", "infinite", "exp(-x)/sqrt(x)", 0.0, INF, (),
     lambda: mpmath.sqrt(P), "sqrt(pi)"),
    ("cos(50x) on [0, 1]", "oscillatory", "cos(50*x)", 0.0, 1.0, (),
     lambda: mpmath.sin(50) / 50, "sin(50)/50"),
    ("x sin(100x) on [0, 2 pi]", "oscillatory", "x*sin(100*x)", 0.0, TWO_PI, (),
     lambda: x_sin_integral(100, TWO_PI), "sin(kb)/k^2 - b cos(kb)/k"),
    ("e^-x sin(200x) on [0, 1]", "oscillatory", "exp(-x)*sin(200*x)", 0.0, 1.0, (),
     lambda: (200 - mpmath.exp(-1) * (mpmath.sin(200) + 200 * mpmath.cos(200))) / (1 + 200 ** 2),
     "(k - e^-1 (sin k + k cos k)) / (1 + k^2)"),
    ("sin(x^2) on [0, 10]", "oscillatory", "sin(x*x)", 0.0, 10.0, (),
     lambda: mpmath.sqrt(P / 2) * mpmath.fresnels(10 * mpmath.sqrt(2 / P)),
     "sqrt(pi/2) S(10 sqrt(2/pi)), S Fresnel's"),
    ("e^-x cos(x) on [0, inf)", "oscillatory", "exp(-x)*cos(x)", 0.0, INF, (),
     lambda: mpf(1) / 2, "1/2"),
]

NAMES = ("exp", "log", "log1p", "sqrt", "sin", "cos")


def scalar_fn(formula):
    """The formula over math, with C's values where math raises (1/0 = inf, log 0 = -inf)."""
    ns = {n: getattr(math, n) for n in NAMES}
    ns["INF"] = INF
    exec("def f(x):\n"
         "    try:\n"
         "        return %s\n"
         "    except ZeroDivisionError:\n"
         "        return INF\n"
         "    except ValueError:\n"
         "        return -INF\n" % formula, ns)
    return ns["f"]


def vector_fn(formula):
    ns = {n: getattr(np, n) for n in NAMES}
    return eval("lambda x: " + formula, ns)


def is_ok(r):
    s = r.status
    return s == 0 or str(getattr(s, "name", s)).upper().endswith("OK")


def true_error(value, exact):
    return float(abs(mpf(value) - exact))


def fastest(call, repeats):
    best = INF
    out = None
    for _ in range(repeats):
        t = time.perf_counter()
        out = call()
        best = min(best, time.perf_counter() - t)
    return best, out


def fastest_pair(first, second, repeats):
    """Each call's fastest time and last result, the two calls taking turns, so
    that a disturbance from other work on the machine hits both alike."""
    best, out = [INF, INF], [None, None]
    for _ in range(repeats):
        for i, call in enumerate((first, second)):
            t = time.perf_counter()
            out[i] = call()
            best[i] = min(best[i], time.perf_counter() - t)
    return best[0], out[0], best[1], out[1]


def ours_quad(integrate, f, a, b, tol, points, **kw):
    return integrate.quad(f, a, b, epsabs=0.0, epsrel=tol, points=list(points) or None, **kw)


def scipy_quad(f, a, b, tol, points):
    if points:
        return scipy.integrate.quad(f, a, b, epsabs=0.0, epsrel=tol, points=points)
    return scipy.integrate.quad(f, a, b, epsabs=0.0, epsrel=tol)


def claims(call, warning):
    """call()'s result and whether it claimed success: no warning of that class."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = call()
    return r, not any(issubclass(w.category, warning) for w in caught)


def goal1(integrate, repeats):
    rows = []
    for name, klass, formula, a, b, points, exact_fn, how in BATTERY:
        exact = exact_fn()
        fs, fv = scalar_fn(formula), vector_fn(formula)
        # One call of the vectorized integrand on 21 abscissae (QAGS's
        # first rule), alone: what any method pays at least once.
        x21 = np.linspace(a if math.isfinite(a) else -10.0, b if math.isfinite(b) else 10.0, 23)[1:-1]
        t_call, _ = fastest(lambda: fv(x21), 10 * repeats)
        for tol in TOLS:
            ours = lambda: ours_quad(integrate, fv, a, b, tol, points, vectorized=True)
            theirs = lambda: scipy_quad(fs, a, b, tol, points)
            r, ours_claim = claims(ours, integrate.IntegrationWarning)
            ours_claim = ours_claim and is_ok(r)
            (sv, se), scipy_claim = claims(theirs, scipy.integrate.IntegrationWarning)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                t_ours, _, t_scipy, _ = fastest_pair(ours, theirs, repeats)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                kw = {"points": points} if points else {}
                neval = scipy.integrate.quad(fs, a, b, epsabs=0.0, epsrel=tol, full_output=1,
                                             **kw)[2]["neval"]
            value, error = r
            bound = tol * float(abs(exact))
            e_ours, e_scipy = true_error(value, exact), true_error(sv, exact)
            rows.append({
                "name": name, "class": klass, "tol": tol, "how": how, "call": t_call,
                "ours": {"t": t_ours, "err": e_ours, "est": error, "claim": ours_claim,
                         "false": ours_claim and e_ours > bound, "dishonest": e_ours > error,
                         "evals": r.evaluations},
                "scipy": {"t": t_scipy, "err": e_scipy, "est": se, "claim": scipy_claim,
                          "false": scipy_claim and e_scipy > bound, "dishonest": e_scipy > se,
                          "evals": neval},
            })
    return rows


# ---- C integrands -----------------------------------------------------------

C_SOURCE = r"""
#include <math.h>
#include <stdint.h>
double gauss(double x, void *u) { (void)u; return exp(-(x * x)); }
double lorentz(double x, void *u) { (void)u; return 1.0 / (1.0 + x * x); }
double runge(double x, void *u) { (void)u; return 1.0 / (1.0 + 25.0 * (x * x)); }
double sqrt_log(double x, void *u) { (void)u; return sqrt(x) * log(x); }
double inv_sqrt(double x, void *u) { (void)u; return 1.0 / sqrt(x); }
double cos50(double x, void *u) { (void)u; return cos(50.0 * x); }
int burn_k = 10;
/* A costly integrand: burn_k terms of exp and cos. */
double burn(double x, void *u)
{
    (void)u;
    double s = 0.0;
    for (int i = 0; i < burn_k; i++)
        s += exp(-x * (1.0 + 0.03 * i)) * cos(x * (0.5 + 0.1 * i));
    return s;
}
/* m calls of burn, for its time per call. */
double burn_loop(long m)
{
    double s = 0.0;
    for (long i = 0; i < m; i++)
        s += burn((double)i / (double)m, 0);
    return s;
}
"""

C_PROBLEMS = (
    ("e^-x^2 on the line", "gauss", -INF, INF, lambda: mpmath.sqrt(mpmath.pi)),
    ("1/(1+x^2) on [0, inf)", "lorentz", 0.0, INF, lambda: mpmath.pi / 2),
    ("1/(1+25x^2) on [-1, 1]", "runge", -1.0, 1.0, lambda: 2 * mpmath.atan(5) / 5),
    ("sqrt(x) log x on [0, 1]", "sqrt_log", 0.0, 1.0, lambda: mpf(-4) / 9),
    ("x^-1/2 on [0, 1]", "inv_sqrt", 0.0, 1.0, lambda: mpf(2)),
    ("cos(50x) on [0, 1]", "cos50", 0.0, 1.0, lambda: mpmath.sin(50) / 50),
)


def build_c(tmp):
    src, lib = Path(tmp) / "peer.c", Path(tmp) / "libpeer.so"
    src.write_text(C_SOURCE)
    cc = os.environ.get("CC", "cc")
    subprocess.run([cc, "-O2", "-shared", "-fPIC", "-o", str(lib), str(src), "-lm"], check=True)
    dll = ctypes.CDLL(str(lib))
    fns = {}
    for name in [p[1] for p in C_PROBLEMS] + ["burn"]:
        fn = getattr(dll, name)
        fn.restype = ctypes.c_double
        fn.argtypes = (ctypes.c_double, ctypes.c_void_p)
        fns[name] = fn
    dll.burn_loop.restype = ctypes.c_double
    dll.burn_loop.argtypes = (ctypes.c_long,)
    return dll, fns


def goal2(integrate, fns, repeats):
    rows = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for name, fn, a, b, exact_fn in C_PROBLEMS:
            exact = exact_fn()
            llc = scipy.LowLevelCallable(fns[fn])
            for tol in TOLS:
                t_ours, r, t_scipy, s = fastest_pair(
                    lambda: integrate.quad(fns[fn], a, b, epsabs=0.0, epsrel=tol),
                    lambda: scipy.integrate.quad(llc, a, b, epsabs=0.0, epsrel=tol), repeats)
                # The Python layer's part: quad against the extension's own
                # entry point with the arguments quad gives it, taking turns.
                kind, obj, address, user_data = integrate._integrand(fns[fn], True, False)
                t_quad, _, t_core, _ = fastest_pair(
                    lambda: integrate.quad(fns[fn], a, b, epsabs=0.0, epsrel=tol),
                    lambda: integrate._core.quad64(kind, obj, address, user_data, a, b, [], 0.0, tol, 0),
                    10 * repeats)
                rows.append({"name": name, "tol": tol, "t_ours": t_ours, "t_scipy": t_scipy,
                             "layer": t_quad - t_core,
                             "err_ours": true_error(r[0], exact), "est_ours": r[1],
                             "err_scipy": true_error(s[0], exact), "est_scipy": s[1],
                             "evals": r.evaluations})
    return rows


# ---- fixed n ----------------------------------------------------------------

FIXED = (
    ("sin x on [0, pi]", np.sin, 0.0, math.pi, lambda: 1 - mpmath.cos(mpf(math.pi))),
    ("e^-x^2 on [0, 3]", lambda x: np.exp(-(x * x)), 0.0, 3.0,
     lambda: mpmath.sqrt(mpmath.pi) / 2 * mpmath.erf(3)),
)


def numpy_simpson(f, a, b, n):
    v = f(np.linspace(a, b, n + 1))
    return float((v[0] + 4.0 * np.sum(v[1:-1:2]) + 2.0 * np.sum(v[2:-1:2]) + v[-1])
                 * ((b - a) / n / 3.0))


def ulps(value, exact):
    """|value - exact| in units of the spacing of the doubles at the exact value."""
    ulp = mpmath.ldexp(1, int(mpmath.floor(mpmath.log(abs(exact), 2))) - 52)
    return float(abs(mpf(value) - exact) / ulp)


def goal3(integrate, n, repeats):
    rows = []
    for name, f, a, b, exact_fn in FIXED:
        exact = exact_fn()  # Simpson's truncation error at this n is far below an ulp
        t_ours, v_ours, t_np, v_np = fastest_pair(
            lambda: integrate.fixed(f, a, b, n, vectorized=True),
            lambda: numpy_simpson(f, a, b, n), repeats)
        rows.append({"name": name, "t_ours": t_ours, "t_numpy": t_np,
                     "ulp_ours": ulps(float(v_ours), exact), "ulp_numpy": ulps(v_np, exact)})
    return rows


def calibrate(dll, target=0.2e-6):
    k_var = ctypes.c_int.in_dll(dll, "burn_k")
    m = 200000
    t, _ = fastest(lambda: dll.burn_loop(m), 5)
    per_term = t / m / k_var.value
    k_var.value = max(1, round(target / per_term))
    t, _ = fastest(lambda: dll.burn_loop(m), 5)
    return k_var.value, t / m


def goal4(integrate, dll, fns, n, workers, repeats):
    k, per_call = calibrate(dll)
    f = fns["burn"]
    t1, v1, tk, vk = fastest_pair(lambda: integrate.fixed(f, 0.0, 1.0, n, workers=1),
                                  lambda: integrate.fixed(f, 0.0, 1.0, n, workers=workers),
                                  repeats)
    return {"k": k, "per_call": per_call, "t1": t1, "tk": tk, "v1": float(v1), "vk": float(vk)}


# ---- report -------------------------------------------------------------------

def machine(integrate):
    model = platform.processor()
    try:
        with open("/proc/cpuinfo") as fh:
            model = next(l.split(":", 1)[1].strip() for l in fh if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    try:
        head = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True).stdout.strip() or "?"
    except OSError:
        head = "?"
    loc = Path(integrate.__file__).resolve().parent.parent
    try:
        where = str(loc.relative_to(ROOT))
    except ValueError:
        where = "outside the repository"
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print("machine: %s; os.cpu_count() = %s, usable here: %s" % (model or "?", os.cpu_count(), usable))
    print("Python %s, NumPy %s, SciPy %s, integrate %s (from %s), commit %s"
          % (platform.python_version(), np.__version__, scipy.__version__,
             getattr(integrate, "__version__", "?"), where, head))
    return usable


def us(t):
    return "%.1f" % (t * 1e6)


def verdict(ok):
    return "met" if ok else "MISSED"


def report1(rows):
    print("\n## 1. quad, vectorized NumPy integrand, against scipy.integrate.quad (scalar math)\n")
    print("%d problems; per tolerance: median over the battery of each one's fastest call, "
          "claimed successes, false successes, dishonest estimates, median evaluations.\n"
          % len(BATTERY))
    print("| epsrel | ours: median us | SciPy: median us | SciPy / ours | ours: met, false, dishonest "
          "| SciPy: met, false, dishonest | median evaluations: ours, SciPy |")
    print("|---|---|---|---|---|---|---|")
    out = []
    for tol in TOLS:
        rs = [r for r in rows if r["tol"] == tol]
        mo = statistics.median(r["ours"]["t"] for r in rs)
        ms = statistics.median(r["scipy"]["t"] for r in rs)
        cnt = lambda m, k: sum(r[m][k] for r in rs)
        print("| %.0e | %s | %s | %.2f | %d, %d, %d | %d, %d, %d | %g, %g |"
              % (tol, us(mo), us(ms), ms / mo, cnt("ours", "claim"), cnt("ours", "false"),
                 cnt("ours", "dishonest"), cnt("scipy", "claim"), cnt("scipy", "false"),
                 cnt("scipy", "dishonest"), statistics.median(r["ours"]["evals"] for r in rs),
                 statistics.median(r["scipy"]["evals"] for r in rs)))
        out.append((tol, ms / mo))
    call = statistics.median(r["call"] for r in rows if r["tol"] == TOLS[0])
    budgets = [(tol, statistics.median(r["scipy"]["t"] for r in rows if r["tol"] == tol) / 5) for tol in TOLS]
    print("\nOne call of the vectorized integrand on 21 abscissae, with nothing else, takes a median "
          "of %s us. The goal leaves a whole integral %s (SciPy's median / 5)."
          % (us(call), " and ".join("%s us at %.0e, the time of %.1f such calls" % (us(m), t, m / call)
                                   for t, m in budgets)))
    for who, label in (("scipy", "SciPy"), ("ours", "ours")):
        bad = [r for r in rows if r[who]["false"] or r[who]["dishonest"]]
        if bad:
            print("\n%s's false successes (F) and dishonest estimates (D): " % label
                  + "; ".join("%s at %.0e (%s%s, error %.1e, estimate %.1e)"
                              % (r["name"], r["tol"], "F" if r[who]["false"] else "",
                                 "D" if r[who]["dishonest"] else "", r[who]["err"], r[who]["est"])
                              for r in bad))
    return out


def report_problems(rows):
    print("\nPer problem: wall time in us (ours, SciPy), and true error / estimate, "
          "* a claimed success; exact integrals from the closed form stated.\n")
    print("| problem | exact | epsrel | ours us | SciPy us | ours err / est | SciPy err / est |")
    print("|---|---|---|---|---|---|---|")
    for r in rows:
        o, s = r["ours"], r["scipy"]
        print("| %s | %s | %.0e | %s | %s | %.1e / %.1e%s | %.1e / %.1e%s |"
              % (r["name"], r["how"], r["tol"], us(o["t"]), us(s["t"]), o["err"], o["est"],
                 "*" if o["claim"] else "", s["err"], s["est"], "*" if s["claim"] else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--quick", action="store_true", help="fewer repeats, n = 10^6")
    ap.add_argument("--build", help="the build directory holding python/integrate")
    ap.add_argument("--problems", action="store_true", help="also print goal 1 per problem")
    args = ap.parse_args()
    integrate = import_integrate(args.build)
    repeats = 2 if args.quick else 5
    n = 10 ** 6 if args.quick else 10 ** 7
    workers = 8
    print("# bench/peer_python.py%s\n" % (" --quick" if args.quick else ""))
    usable = machine(integrate)
    summary = []

    def attempt(label, fn):
        try:
            return fn()
        except Exception as e:  # a benchmark reports; it does not fail
            print("\n%s: not measured: %s: %s" % (label, type(e).__name__, e))
            return None

    rows1 = attempt("goal 1", lambda: goal1(integrate, repeats))
    if rows1:
        for tol, ratio in report1(rows1):
            summary.append(("1. quad vectorized vs SciPy quad, epsrel %.0e" % tol,
                            "SciPy's time / ours = %.2f" % ratio, ">= 5", ratio >= 5))
        ours_false = sum(r["ours"]["false"] for r in rows1)
        where = sum(r["ours"]["false"] and r["scipy"]["false"] for r in rows1)
        scipy_false = sum(r["scipy"]["false"] for r in rows1)
        summary.append(("1. false successes (ours; SciPy)", "%d (%d where SciPy's are); %d"
                        % (ours_false, where, scipy_false), "0 of ours", ours_false == 0))
        if args.problems:
            report_problems(rows1)

    with tempfile.TemporaryDirectory() as tmp:
        built = attempt("C integrands", lambda: build_c(tmp))
        if built:
            dll, fns = built
            rows2 = attempt("goal 2", lambda: goal2(integrate, fns, repeats))
            if rows2:
                print("\n## 2. quad, C integrand (ctypes), against scipy.integrate.quad "
                      "(LowLevelCallable of the same pointer)\n")
                print("| problem | epsrel | ours us | SciPy us | SciPy / ours | ours evaluations "
                      "| ours err / est | SciPy err / est |")
                print("|---|---|---|---|---|---|---|---|")
                for r in rows2:
                    print("| %s | %.0e | %s | %s | %.2f | %d | %.1e / %.1e | %.1e / %.1e |"
                          % (r["name"], r["tol"], us(r["t_ours"]), us(r["t_scipy"]),
                             r["t_scipy"] / r["t_ours"], r["evals"], r["err_ours"], r["est_ours"],
                             r["err_scipy"], r["est_scipy"]))
                for tol in TOLS:
                    rs = [r for r in rows2 if r["tol"] == tol]
                    mo = statistics.median(r["t_ours"] for r in rs)
                    ms = statistics.median(r["t_scipy"] for r in rs)
                    layer = statistics.median(r["layer"] for r in rs)
                    print("\nepsrel %.0e: median ours %s us, SciPy %s us, ratio %.2f; of ours, the "
                          "Python layer (quad's time less its C call's alone) %s us"
                          % (tol, us(mo), us(ms), ms / mo, us(layer)))
                    summary.append(("2. quad C integrand vs SciPy LowLevelCallable, epsrel %.0e"
                                    % tol, "SciPy's time / ours = %.2f" % (ms / mo), ">= 1.5",
                                    ms / mo >= 1.5))

            rows3 = attempt("goal 3", lambda: goal3(integrate, n, 2 if args.quick else 7))
            if rows3:
                print("\n## 3. fixed(vectorized=True) against NumPy's linspace + Simpson weights, "
                      "n = %d\n" % n)
                print("| integrand | ours ms | NumPy ms | NumPy / ours | ours error, ulp "
                      "| NumPy error, ulp |")
                print("|---|---|---|---|---|---|")
                for r in rows3:
                    print("| %s | %.1f | %.1f | %.2f | %.2f | %.2f |"
                          % (r["name"], r["t_ours"] * 1e3, r["t_numpy"] * 1e3,
                             r["t_numpy"] / r["t_ours"], r["ulp_ours"], r["ulp_numpy"]))
                    summary.append(("3. fixed vectorized vs NumPy, %s" % r["name"],
                                    "ours / NumPy's time = %.2f" % (r["t_ours"] / r["t_numpy"]),
                                    "<= 1.5", r["t_ours"] <= 1.5 * r["t_numpy"]))

            r4 = attempt("goal 4", lambda: goal4(integrate, dll, fns, n, workers, 2 if args.quick else 3))
            if r4:
                same = r4["v1"].hex() == r4["vk"].hex()
                ratio = r4["t1"] / r4["tk"]
                print("\n## 4. fixed, C integrand, workers=%d against workers=1, n = %d\n"
                      % (workers, n))
                print("integrand: %d terms of exp and cos, %.3f us a call; usable cores: %s%s"
                      % (r4["k"], r4["per_call"] * 1e6, usable,
                         "" if usable >= workers else " (fewer than %d: the goal cannot be "
                         "measured here)" % workers))
                print("\n| workers=1 s | workers=%d s | ratio | value (1) | value (%d) | same bits |"
                      % (workers, workers))
                print("|---|---|---|---|---|---|")
                print("| %.3f | %.3f | %.2f | %r | %r | %s |"
                      % (r4["t1"], r4["tk"], ratio, r4["v1"], r4["vk"], "yes" if same else "NO"))
                summary.append(("4. fixed workers=%d vs workers=1 (C integrand)" % workers,
                                "time 1 / time %d = %.2f, %s" % (workers, ratio, "same bits" if same
                                                                 else "BITS DIFFER"),
                                ">= 6, same bits", ratio >= 6 and same))

    print("\n## Verdicts\n")
    print("| goal | measured | target | verdict |")
    print("|---|---|---|---|")
    for goal, measured, target, ok in summary:
        print("| %s | %s | %s | %s |" % (goal, measured, target, verdict(ok)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
