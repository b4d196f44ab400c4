#!/usr/bin/env python3
"""integrate_tol (float) beside SciPy's quad (QUADPACK QAGS/QAGI, double) on
the battery of tests/battery.h.

Runs tolerance_battery --cases for integrate_tol, and scipy.integrate.quad on
the same functions, bounds and lambdas in double, at relative tolerances 1e-3,
1e-4, 1e-5, 1e-6 and 1e-9 (epsabs=0, limit=50).  For each method "met" means
it claimed success (integrate_tol: INTEG_OK; quad: no IntegrationWarning, no
message returned, and estimate <= tol |value|), "honest" that the true error
is within its estimate, and a false success is a claim whose true error
exceeds tol |integral|.  Prints a table per integrand and tolerance, the
families' aggregates over their 100 lambdas and the totals; --csv writes one
row per run (for docs/plot-tolerance.sh).

    python3 bench/peer_quad.py [path/to/tolerance_battery] [--csv out.csv]
                                                    (Debian: python3-scipy)

With --float64, the binary64 battery of tests/battery64.h instead:
integrate64_tol (build/tolerance_battery64), SciPy's quad, and GSL's QAGS and
CQUAD (build/peer_gsl, where GSL was found), all in double, at relative
tolerances 1e-3, 1e-4, 1e-6, 1e-8, 1e-9, 1e-10 and 1e-12 (epsabs=0, quad's
and QAGS's default limit of 50 subintervals); once without the problems'
interior points and, where a finite problem has some, once with them
(quad's points=, GSL's QAGP, integrate64_tol_points; CQUAD piece by piece).
Each formula of the battery is a lambda here, checked against the C
integrand's values at tolerance_battery64 --list's probe points.  "Claimed
success": integrate64_tol's INTEG_OK, GSL's GSL_SUCCESS, quad's as above; a
false success is a claim with |value - integral| > tol |integral| (tol times
the integral of |f| where |integral| is below that: integrate64_tol's own
criterion for a zero integral); a dishonest estimate is |value - integral| >
the reported error.  Errors are printed and written relative to |integral|,
or to the integral of |f| where the integral is 0 to double precision.  Prints, per
class and tolerance, each method's median evaluations, claimed successes,
false successes and dishonest estimates, then the totals and the runs of
integrate64_tol to look at.

    python3 bench/peer_quad.py --float64 [path/to/tolerance_battery64]
                    [--gsl path/to/peer_gsl] [--csv out.csv] [--markdown tables.md]
"""

import argparse
import csv
import io
import math
import statistics
import subprocess
import sys
import warnings

try:
    import numpy as np
    from scipy.integrate import IntegrationWarning, quad
except ImportError:
    print("peer_quad.py: SciPy is not installed (Debian: python3-scipy); nothing compared")
    sys.exit(0)

TOLS = (1e-3, 1e-4, 1e-5, 1e-6, 1e-9)
INF = math.inf
F32 = np.float32

# The float constants the integrands use, as in tests/battery.h.
PEAK_AT = float(F32(0.3))
THIRD = float(F32(1.0) / F32(3.0))
BELOW_HALF_PI = float.fromhex("0x1.921fb4p+0")
PI_F = float(F32(math.pi))

# name, f, a, b, integral, QAGS evaluations at 1e-6 (0: not listed).
# Must match kFixed in tests/battery.h (names, bounds and integrals).
FIXED = (
    ("exp(x) on [0, 1]", math.exp, 0.0, 1.0, 1.718281828459045, 21),
    ("x log(1+x) on [0, 1]", lambda x: x * math.log1p(x), 0.0, 1.0, 0.25, 21),
    ("1/(1+x^4) on [0, 1]", lambda x: 1 / (1 + (x * x) * (x * x)), 0.0, 1.0, 0.866972987339911, 21),
    ("1/(1+25x^2) on [-1, 1]", lambda x: 1 / (1 + 25 * (x * x)), -1.0, 1.0, 0.5493603067780064, 147),
    ("exp(-5000 (x-0.3)^2) on [0, 1]", lambda x: math.exp(-5000 * (x - PEAK_AT) ** 2), 0.0, 1.0,
     0.025066282746310006, 0),
    ("sqrt(1-x^2) on [-1, 1]", lambda x: math.sqrt(1 - x * x), -1.0, 1.0, 1.5707963267948966, 0),
    ("sin(x)^2 on [0, pi]", lambda x: math.sin(x) ** 2, 0.0, PI_F, 1.5707963267948966, 21),
    ("sqrt(x) log(x) on [0, 1]", lambda x: math.sqrt(x) * math.log(x), 0.0, 1.0, -4.0 / 9.0, 0),
    ("log(x)^2 on [0, 1]", lambda x: math.log(x) ** 2, 0.0, 1.0, 2.0, 0),
    ("x^-1/2 on [0, 1]", lambda x: 1 / math.sqrt(x), 0.0, 1.0, 2.0, 0),
    ("log(cos(x)) on [0, pi/2)", lambda x: math.log(math.cos(x)), 0.0, BELOW_HALF_PI,
     -1.0887917315516915, 0),
    ("|x - 1/3| on [0, 1]", lambda x: abs(x - THIRD), 0.0, 1.0, 0.2777777744664087, 0),
    ("cos(50x) on [0, 1]", lambda x: math.cos(50 * x), 0.0, 1.0, -0.005247497074078575, 0),
    ("exp(-x^2) on the line", lambda x: math.exp(-x * x), -INF, INF, 1.7724538509055159, 0),
    ("1/(1+x^2) on [0, inf)", lambda x: 1 / (1 + x * x), 0.0, INF, 1.5707963267948966, 0),
    ("x exp(-x) on [0, inf)", lambda x: x * math.exp(-x), 0.0, INF, 1.0, 0),
)


def inv_root(x, lam):
    d = abs(x - lam)
    return 1 / math.sqrt(d) if d > 0 else INF  # as the float integrand: 1/sqrt(0) = inf


# name, f(x, lambda), closed-form integral on [0, 1]: kFamilies in tests/battery.h.
FAMILIES = (
    ("step at lambda", lambda x, l: 0.0 if x < l else 1.0, lambda l: 1 - l),
    ("|x - lambda|^1/2", lambda x, l: math.sqrt(abs(x - l)),
     lambda l: 2 / 3 * (l * math.sqrt(l) + (1 - l) * math.sqrt(1 - l))),
    ("|x - lambda|^-1/2", inv_root, lambda l: 2 * (math.sqrt(l) + math.sqrt(1 - l))),
)
LAMBDAS = 100


def lam(k):
    """battery::lambda(k): a Weyl sequence in 24-bit integers, as a float."""
    u = ((k + 1) * 10368889) & 0xFFFFFF
    return float(F32(u * 2.0 ** -24))


def tol_key(tol):
    return "%.0e" % tol  # as tolerance_battery prints it: 1e-03


def qags(f, a, b, tol, args=()):
    """quad's value, estimate, evaluations and whether it claimed success."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", IntegrationWarning)
        r = quad(f, a, b, args=args, epsabs=0, epsrel=tol, limit=50, full_output=1)
    # With full_output, quad returns a message instead of warning when ier > 0.
    claimed = len(r) == 3 and not caught and r[1] <= tol * abs(r[0])
    return r[0], r[1], r[2]["neval"], claimed


def record(method, name, family, tol, evals, value, estimate, true_error, met, integral):
    return {"method": method, "integrand": name, "family": family, "tolerance": tol,
            "evaluations": int(evals), "value": value, "estimate": estimate,
            "true_error": true_error, "met": bool(met), "honest": true_error <= estimate,
            "false_success": bool(met) and true_error > tol * abs(integral),
            "integral": integral}


def ours(program):
    out = subprocess.run([program, "--cases"], capture_output=True, text=True, check=True).stdout
    return {(r["integrand"], r["tolerance"]): r for r in csv.DictReader(io.StringIO(out))}


def runs(program):
    """Every (integrand, tolerance) of both methods: (name, family, tol, ours, quad's)."""
    table = ours(program)
    cases = [(name, None, f, a, b, integral, (), qags_1e6)
             for name, f, a, b, integral, qags_1e6 in FIXED]
    for fam, f, integral in FAMILIES:
        for k in range(LAMBDAS):
            l = lam(k)
            cases.append(("%s, lambda=%.9g" % (fam, l), fam, f, 0.0, 1.0, integral(l), (l,), 0))
    result = []
    for name, fam, f, a, b, integral, args, qags_1e6 in cases:
        for tol in TOLS:
            r = table.get((name, tol_key(tol)))
            if r is None:
                sys.exit("peer_quad.py: %r at %s missing from the program's output" % (name, tol))
            value, true_error = float(F32(r["value"])), float(r["true_error"])  # %.9g: exact float
            # The program's true error is against tests/battery.h's integral: same integral?
            if abs(abs(value - integral) - true_error) > 1e-12 * abs(integral):
                sys.exit("peer_quad.py: the integral of %r differs from tests/battery.h" % name)
            mine = record("integrate_tol", name, fam, tol, r["evaluations"], value,
                          float(F32(r["error"])), true_error, r["met"] == "1", integral)
            qv, qe, qn, qok = qags(f, a, b, tol, args)
            theirs = record("quad", name, fam, tol, qn, qv, qe, abs(qv - integral), qok, integral)
            if tol == 1e-6 and qags_1e6 and qn != qags_1e6:
                print("note: quad took %d evaluations on %s at 1e-6, tests/battery.h says %d"
                      % (qn, name, qags_1e6))
            result.append((name, fam, tol, mine, theirs))
    return result


def rel(x, integral):
    return "0" if x == 0 else "%.1e" % (x / abs(integral))


def cell(r):
    flags = ("met" if r["met"] else "-") + (" FALSE" if r["false_success"] else "")
    return "%5d %8s %8s %-9s %-6s" % (r["evaluations"], rel(r["true_error"], r["integral"]),
                                      rel(r["estimate"], r["integral"]), flags,
                                      "yes" if r["honest"] else "NO")


def print_fixed(result):
    print("Per integrand: evaluations, true error and estimate relative to |integral|,")
    print("met (claimed success; FALSE: true error above the tolerance), honest (true error <= estimate)")
    head = "%5s %8s %8s %-9s %-6s" % ("evals", "true err", "estimate", "met", "honest")
    print("%-31s %5s  %-41s %-41s" % ("", "", "integrate_tol (float)", "SciPy quad (double)"))
    print("%-31s %5s  %s  %s" % ("integrand", "tol", head, head))
    for name, fam, tol, mine, theirs in result:
        if fam is None:
            print("%-31s %5s  %s  %s" % (name, tol_key(tol), cell(mine), cell(theirs)))


def aggregate(rs):
    evals = [r["evaluations"] for r in rs]
    return "%4d %5d %5d %6g %5d" % (sum(r["met"] for r in rs), sum(r["false_success"] for r in rs),
                                    sum(not r["honest"] for r in rs), statistics.median(evals),
                                    max(evals))


def print_families(result):
    print()
    print("Families, over %d lambdas: met, false successes, dishonest, median and max evaluations"
          % LAMBDAS)
    head = "%4s %5s %5s %6s %5s" % ("met", "false", "dish.", "median", "max")
    print("%-18s %5s  %-29s %-29s" % ("", "", "integrate_tol (float)", "SciPy quad (double)"))
    print("%-18s %5s  %s  %s" % ("family", "tol", head, head))
    for fam, _, _ in FAMILIES:
        for tol in TOLS:
            rows = [(m, t) for _, f, tl, m, t in result if f == fam and tl == tol]
            print("%-18s %5s  %s  %s" % (fam, tol_key(tol), aggregate([m for m, _ in rows]),
                                        aggregate([t for _, t in rows])))


def print_totals(result):
    print()
    print("Totals over all %d runs per method (%d integrands and 300 family cases, 5 tolerances)"
          % (len(result), len(FIXED)))
    print("%-22s %6s %16s %10s" % ("method", "met", "false successes", "dishonest"))
    for i, label in ((3, "integrate_tol (float)"), (4, "SciPy quad (double)")):
        for part, keep in (("fixed", lambda fam: fam is None), ("families", lambda fam: fam is not None),
                           ("all", lambda fam: True)):
            rs = [row[i] for row in result if keep(row[1])]
            print("%-22s %6d %16d %10d   %s" % (label, sum(r["met"] for r in rs),
                                                sum(r["false_success"] for r in rs),
                                                sum(not r["honest"] for r in rs), part))


def write_csv(path, result):
    cols = ("method", "tolerance", "evaluations", "rel_error", "rel_estimate", "met", "honest",
            "false_success", "family", "integrand")
    with open(path, "w", newline="") as out:
        w = csv.writer(out)
        w.writerow(cols)
        for name, fam, tol, mine, theirs in result:
            for r in (mine, theirs):
                w.writerow((r["method"], tol_key(tol), r["evaluations"],
                            "%.6e" % (r["true_error"] / abs(r["integral"])),
                            "%.6e" % (r["estimate"] / abs(r["integral"])),
                            int(r["met"]), int(r["honest"]), int(r["false_success"]),
                            int(fam is not None), name))


# ---- binary64: tests/battery64.h beside quad, GSL QAGS and GSL CQUAD ----

TOLS64 = (1e-3, 1e-4, 1e-6, 1e-8, 1e-9, 1e-10, 1e-12)
NAN = math.nan
METHODS64 = (("integrate64_tol", "integrate64_tol"), ("quad", "SciPy quad"),
             ("qags", "GSL qags"), ("cquad", "GSL cquad"))


# The C integrands' arithmetic where Python's math would raise: IEEE results
# (glibc's, as the C integrands call the same functions otherwise).
def c_exp(x):
    try:
        return math.exp(x)
    except OverflowError:
        return INF


def c_log(x):
    return math.log(x) if x > 0 else (-INF if x == 0 else NAN)


def c_pow(x, y):
    try:
        return math.pow(x, y)
    except (ValueError, ZeroDivisionError):
        return INF if x == 0 and y < 0 else NAN
    except OverflowError:
        return INF


def c_div(u, v):
    try:
        return u / v
    except ZeroDivisionError:
        return NAN if u == 0 or u != u else math.copysign(INF, u) * math.copysign(1.0, v)


def c_sqrt(x):
    return math.sqrt(x) if x >= 0 else NAN


def c_sq(x):
    return x * x


# formula id -> (params -> f(x)), as tests/battery64.h computes each; the
# parameters (c, p, w, h) are the problem's params[0..3].
FORMULAS64 = {
    "exp": lambda c, p, w, h: lambda x: c_exp(x),
    "cubic": lambda c, p, w, h: lambda x: ((h * x + w) * x + p) * x + c,
    "power": lambda c, p, w, h: lambda x: c_pow(abs(x - c), p),
    "power+half": lambda c, p, w, h: lambda x: c_sqrt(abs(x - c)),
    "power-half": lambda c, p, w, h: lambda x: c_div(1.0, c_sqrt(abs(x - c))),
    "lorentz": lambda c, p, w, h: lambda x: c_div(1.0, 1.0 + p * c_sq(x - c)),
    "gauss": lambda c, p, w, h: lambda x: c_exp(-p * c_sq(x - c)),
    "peak": lambda c, p, w, h: lambda x: c_div(h, 1.0 + c_sq((x - c) / w)),
    "quartic": lambda c, p, w, h: lambda x: c_div(1.0, 1.0 + c_sq(x * x)),
    "x_log1p": lambda c, p, w, h: lambda x: x * math.log1p(x),
    "inv1p": lambda c, p, w, h: lambda x: c_div(1.0, 1.0 + x),
    "sin2": lambda c, p, w, h: lambda x: c_sq(math.sin(x)),
    "circle": lambda c, p, w, h: lambda x: c_sqrt((1.0 - x) * (1.0 + x)),
    "log": lambda c, p, w, h: lambda x: c_log(abs(x - c)),
    "sqrt_log": lambda c, p, w, h: lambda x: c_sqrt(x) * c_log(x),
    "log2": lambda c, p, w, h: lambda x: c_sq(c_log(x)),
    "log_invsqrt": lambda c, p, w, h: lambda x: c_div(c_log(x), c_sqrt(x)),
    "log_cos": lambda c, p, w, h: lambda x: c_log(math.cos(x)),
    "kink": lambda c, p, w, h: lambda x: abs(x - c),
    "step": lambda c, p, w, h: lambda x: 0.0 if x < c else 1.0,
    "x_exp": lambda c, p, w, h: lambda x: x * c_exp(-x),
    "cos_kx": lambda c, p, w, h: lambda x: math.cos(p * x),
    "x_sin_kx": lambda c, p, w, h: lambda x: x * math.sin(p * x),
    "sin": lambda c, p, w, h: lambda x: math.sin(x),
    # two interior points, c and w
    "power2": lambda c, p, w, h: lambda x: c_pow(abs(x - c), p) + c_pow(abs(x - w), h),
    "power*log": lambda c, p, w, h: lambda x: c_pow(abs(x - c), p) * c_log(abs(x - w)),
}


def read_csv(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True, check=True)
    if out.stderr:
        sys.stderr.write(out.stderr)
    return list(csv.DictReader(io.StringIO(out.stdout)))


def same_value(v, ref):
    if math.isnan(ref):
        return math.isnan(v)
    return v == ref or abs(v - ref) <= 1e-13 * abs(ref)


def problems64(program):
    """The battery from --list, each with its lambda, checked at the probe points."""
    probs, bad = [], []
    for r in read_csv([program, "--list"]):
        q = [float(r["p%d" % i]) for i in range(4)]
        make = FORMULAS64.get(r["formula"])
        if make is None:
            bad.append("%s: formula %r has no lambda here" % (r["index"], r["formula"]))
            continue
        f = make(*q)
        for x, fx in ((r["x0"], r["f0"]), (r["x1"], r["f1"])):
            v = f(float(x))
            if not same_value(v, float(fx)):
                bad.append("%s (%s %s): f(%s) is %s in C, %.17g here"
                           % (r["index"], r["formula"], q, x, fx, v))
        count = int(r["count"])
        probs.append({"index": int(r["index"]), "klass": r["class"], "formula": r["formula"],
                      "params": q, "a": float(r["a"]), "b": float(r["b"]),
                      "points": [float(r["point0"]), float(r["point1"])][:count],
                      "integral": float(r["integral"]), "l1": float(r["l1"]),
                      "source": r["source"], "f": f})
    if bad:
        sys.exit("peer_quad.py: the lambdas differ from tests/battery64.h:\n  " + "\n  ".join(bad))
    return probs


def scale(p):
    """What errors are relative to: |integral|, or the integral of |f| where the integral is
    zero to the doubles' precision (below 2^-52 of it: x^3 on [-1, 1], sin x over a period)."""
    return abs(p["integral"]) if abs(p["integral"]) > 2.0**-52 * p["l1"] else p["l1"]


def allowed(p, tol):
    """The error a success may have: tol |integral|, or tol times the integral of |f| where the
    integral is zero at that tolerance (|integral| <= tol l1), integrate64_tol's own criterion
    for a cancelling integral."""
    return tol * max(abs(p["integral"]), p["l1"] if abs(p["integral"]) <= tol * p["l1"] else 0.0)


def record64(method, p, given, tol, evals, value, estimate, met, status=""):
    true_error = abs(value - p["integral"])
    return {"method": method, "index": p["index"], "klass": p["klass"], "points": given,
            "tolerance": tol, "evaluations": int(evals), "value": value, "estimate": estimate,
            "true_error": true_error, "met": bool(met), "status": status,
            "honest": true_error <= estimate,  # False for a NaN value or error
            "false_success": bool(met) and not true_error <= allowed(p, tol),
            "integral": p["integral"], "scale": scale(p)}


def quad64(p, given, tol):
    kw = {"points": p["points"]} if given else {}
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", IntegrationWarning)
        warnings.simplefilter("ignore", RuntimeWarning)
        r = quad(p["f"], p["a"], p["b"], epsabs=0, epsrel=tol, limit=50, full_output=1, **kw)
    caught = [w for w in caught if issubclass(w.category, IntegrationWarning)]
    claimed = len(r) == 3 and not caught and r[1] <= tol * abs(r[0])
    return r[0], r[1], r[2]["neval"], claimed


def runs64(program, gsl):
    """Every run of every method: a list of records."""
    probs = problems64(program)
    ours = {(int(r["index"]), int(r["points"]), r["tolerance"]): r for r in read_csv([program])}
    peers = {}
    if gsl:
        peers = {(r["method"], int(r["index"]), int(r["points"]), r["tolerance"]): r
                 for r in read_csv([gsl])}
    result = []
    for p in probs:
        finite = math.isfinite(p["a"]) and math.isfinite(p["b"])
        for given in ((0, 1) if p["points"] and finite else (0,)):
            for tol in TOLS64:
                key = (p["index"], given, tol_key(tol))
                r = ours.get(key)
                if r is None:
                    sys.exit("peer_quad.py: problem %d (points %d) at %s missing from %s"
                             % (p["index"], given, tol_key(tol), program))
                mine = record64("integrate64_tol", p, given, tol, r["evaluations"],
                                float(r["value"]), float(r["error"]), r["met"] == "1", r["status"])
                if not (mine["true_error"] == float(r["true_error"])
                        or math.isnan(mine["true_error"])):
                    sys.exit("peer_quad.py: problem %d's integral differs from the program's"
                             % p["index"])
                result.append(mine)
                qv, qe, qn, qok = quad64(p, given, tol)
                result.append(record64("quad", p, given, tol, qn, qv, qe, qok))
                for m in ("qags", "cquad"):
                    g = peers.get((m,) + key)
                    if g is not None:
                        result.append(record64(m, p, given, tol, g["evaluations"],
                                               float(g["value"]), float(g["error"]),
                                               g["met"] == "1", g["status"]))
    return probs, result


def summary(rs):
    if not rs:
        return "%6s %4s %5s %5s" % ("", "", "", "")
    return "%6g %4d %5d %5d" % (statistics.median(r["evaluations"] for r in rs),
                                sum(r["met"] for r in rs), sum(r["false_success"] for r in rs),
                                sum(not r["honest"] for r in rs))


def methods_present(result):
    have = {r["method"] for r in result}
    return [(m, label) for m, label in METHODS64 if m in have]


def print_classes64(probs, result, given):
    methods = methods_present(result)
    classes = []
    for p in probs:
        if p["klass"] not in classes and any(r["klass"] == p["klass"] and r["points"] == given
                                             for r in result):
            classes.append(p["klass"])
    print()
    print("Runs %s: per class and tolerance, for each method: median evaluations, claimed"
          % ("with the interior points given" if given else "without points"))
    print("successes, false successes (claimed, |value - integral| > tol |integral|), dishonest"
          " estimates\n(|value - integral| > error)")
    head = "%6s %4s %5s %5s" % ("median", "met", "false", "dish.")
    print("%-12s %5s %4s  " % ("", "", "") + "  ".join("%-23s" % label for _, label in methods))
    print("%-12s %5s %4s  " % ("class", "tol", "runs") + "  ".join(head for _ in methods))
    for k in classes:
        for tol in TOLS64:
            cell = [r for r in result if r["klass"] == k and r["points"] == given
                    and r["tolerance"] == tol]
            n = sum(r["method"] == "integrate64_tol" for r in cell)
            print("%-12s %5s %4d  " % (k, tol_key(tol), n) + "  ".join(
                summary([r for r in cell if r["method"] == m]) for m, _ in methods))


def markdown64(probs, result, path):
    """The per-class tables and the totals as Markdown, for docs/tolerance.md."""
    methods = methods_present(result)
    with open(path, "w") as out:
        for given in (0, 1):
            classes = []
            for p in probs:
                if p["klass"] not in classes and any(
                        r["klass"] == p["klass"] and r["points"] == given for r in result):
                    classes.append(p["klass"])
            if not classes:
                continue
            out.write("| class | tol | runs | " + " | ".join(label for _, label in methods)
                      + " |\n|---|---|---|" + "---|" * len(methods) + "\n")
            for k in classes:
                for tol in TOLS64:
                    cell = [r for r in result if r["klass"] == k and r["points"] == given
                            and r["tolerance"] == tol]
                    n = sum(r["method"] == "integrate64_tol" for r in cell)
                    row = []
                    for m, _ in methods:
                        rs = [r for r in cell if r["method"] == m]
                        row.append("%g, %d, %d, %d" % (
                            statistics.median(r["evaluations"] for r in rs),
                            sum(r["met"] for r in rs), sum(r["false_success"] for r in rs),
                            sum(not r["honest"] for r in rs)) if rs else "")
                    out.write("| %s | %s | %d | %s |\n" % (k, tol_key(tol), n, " | ".join(row)))
            out.write("\n")
        out.write("| method | runs | met | false | dishonest | median evaluations |\n"
                  "|---|---|---|---|---|---|\n")
        for m, label in methods:
            for part, keep in (("without points", lambda r: r["points"] == 0),
                               ("with points", lambda r: r["points"] == 1)):
                rs = [r for r in result if r["method"] == m and keep(r)]
                if rs:
                    out.write("| %s | %d %s | %d | %d | %d | %g |\n" % (
                        label, len(rs), part, sum(r["met"] for r in rs),
                        sum(r["false_success"] for r in rs), sum(not r["honest"] for r in rs),
                        statistics.median(r["evaluations"] for r in rs)))


def print_totals64(result):
    print()
    print("Totals per method: runs, claimed successes, false successes, dishonest estimates,"
          " median evaluations")
    print("%-16s %-14s %5s %5s %6s %6s %7s" % ("method", "runs", "n", "met", "false", "dish.",
                                                "median"))
    for m, label in methods_present(result):
        for part, keep in (("without points", lambda r: r["points"] == 0),
                           ("with points", lambda r: r["points"] == 1), ("all", lambda r: True)):
            rs = [r for r in result if r["method"] == m and keep(r)]
            if rs:
                print("%-16s %-14s %5d %5d %6d %6d %7g" % (
                    label, part, len(rs), sum(r["met"] for r in rs),
                    sum(r["false_success"] for r in rs), sum(not r["honest"] for r in rs),
                    statistics.median(r["evaluations"] for r in rs)))
    both = {}
    for r in result:
        if r["method"] in ("quad", "qags"):
            both.setdefault((r["index"], r["points"], r["tolerance"]), {})[r["method"]] = r
    pairs = [v for v in both.values() if len(v) == 2]
    if pairs:
        same = sum(v["quad"]["evaluations"] == v["qags"]["evaluations"] for v in pairs)
        print("SciPy quad and GSL qags (both QUADPACK) took the same evaluations in %d of %d runs"
              % (same, len(pairs)))


def describe(p):
    q = p["params"]
    while q and q[-1] == 0:
        q = q[:-1]
    return "#%d %s %s(%s) on [%.17g, %.17g]%s" % (
        p["index"], p["klass"], p["formula"], ", ".join("%.17g" % v for v in q), p["a"], p["b"],
        " points %s" % ", ".join("%.17g" % v for v in p["points"]) if p["points"] else "")


def print_ours64(probs, result):
    """integrate64_tol's false successes, dishonest estimates and costs far above the peers'."""
    by_index = {p["index"]: p for p in probs}
    ours = [r for r in result if r["method"] == "integrate64_tol"]
    peer = {(r["method"], r["index"], r["points"], r["tolerance"]): r for r in result}
    print()
    print("integrate64_tol to look at (errors relative to |integral|, or to the integral of |f|"
          " where the integral\nis 0; points 1: the points given)")
    bad = [r for r in ours if r["false_success"] or not r["honest"]]
    for r in bad:
        flags = [w for w, on in (("FALSE SUCCESS", r["false_success"]),
                                 ("DISHONEST", not r["honest"])) if on]
        print("  %s: points %d at %s: %s, %d evaluations, true error %.1e, estimate %.1e"
              % (" and ".join(flags), r["points"], tol_key(r["tolerance"]),
                 r["status"], r["evaluations"], r["true_error"] / r["scale"],
                 r["estimate"] / r["scale"]))
        print("      %s" % describe(by_index[r["index"]]))
    if not bad:
        print("  no false success and no dishonest estimate")
    def truly(o):
        return o is not None and o["met"] and not o["false_success"] and o["honest"]

    costly = {}
    for r in ours:
        others = [o for o in (peer.get((m, r["index"], r["points"], r["tolerance"]))
                              for m in ("quad", "cquad")) if truly(o)]
        if not others:
            continue
        best = min(others, key=lambda o: o["evaluations"])
        if r["evaluations"] >= 1000 and r["evaluations"] > 4 * best["evaluations"]:
            costly.setdefault((r["index"], r["points"]), []).append((r, best))
    if costly:
        print("  Costs above 1000 evaluations and 4 times the cheapest peer's true success"
              " (tolerance: ours/theirs):")
    for (index, given), runs in costly.items():
        print("    %s, points %d: %s" % (describe(by_index[index]), given, ", ".join(
            "%s %d/%d %s" % (tol_key(r["tolerance"]), r["evaluations"], o["evaluations"],
                             o["method"]) for r, o in runs)))
    print("  Not met where a peer met truly (claimed, error within the tolerance and its"
          " estimate), per class:")
    print("  %-12s %6s %5s  %s" % ("class", "points", "runs", "at " + ", ".join(
        tol_key(t) for t in TOLS64)))
    seen = []
    for r in ours:
        if (r["klass"], r["points"]) not in seen:
            seen.append((r["klass"], r["points"]))
    for k, given in seen:
        counts, n = [], 0
        for tol in TOLS64:
            c = 0
            for r in ours:
                if r["klass"] != k or r["points"] != given or r["tolerance"] != tol:
                    continue
                n += tol == TOLS64[0]
                if r["met"]:
                    continue
                if any(truly(peer.get((m, r["index"], given, tol)))
                       for m in ("quad", "qags", "cquad")):
                    c += 1
            counts.append(c)
        if any(counts):
            print("  %-12s %6d %5d  %s" % (k, given, n, ", ".join("%d" % c for c in counts)))
    budget = [r for r in ours if r["evaluations"] >= 15000]
    print("  %d runs spent the whole default budget (15000 evaluations)" % len(budget))


def write_csv64(path, result):
    cols = ("method", "tolerance", "evaluations", "rel_error", "rel_estimate", "met", "honest",
            "false_success", "class", "points", "index")
    with open(path, "w", newline="") as out:
        w = csv.writer(out)
        w.writerow(cols)
        for r in result:
            w.writerow((r["method"], tol_key(r["tolerance"]), r["evaluations"],
                        "%.6e" % (r["true_error"] / r["scale"]),
                        "%.6e" % (r["estimate"] / r["scale"]), int(r["met"]),
                        int(r["honest"]), int(r["false_success"]), r["klass"], r["points"],
                        r["index"]))


def main64(args):
    program = args.program or "./build/tolerance_battery64"
    gsl = args.gsl or "./build/peer_gsl"
    try:
        subprocess.run([gsl, "--help"], capture_output=True)
    except OSError:
        print("note: %s not found (GSL not installed?): GSL's columns are left out" % gsl)
        gsl = None
    probs, result = runs64(program, gsl)
    print("The binary64 battery: %d problems, %d runs per method without points, %d with"
          % (len(probs), sum(r["method"] == "integrate64_tol" and not r["points"] for r in result),
             sum(r["method"] == "integrate64_tol" and r["points"] == 1 for r in result)))
    print_classes64(probs, result, 0)
    if any(r["points"] for r in result):
        print_classes64(probs, result, 1)
    print_totals64(result)
    print_ours64(probs, result)
    if args.csv:
        write_csv64(args.csv, result)
    if args.markdown:
        markdown64(probs, result, args.markdown)


def main():
    p = argparse.ArgumentParser(description="integrate_tol beside SciPy's quad on the battery")
    p.add_argument("program", nargs="?", default=None,
                   help="./build/tolerance_battery (with --float64: ./build/tolerance_battery64)")
    p.add_argument("--csv", help="also write every run as CSV to this file")
    p.add_argument("--float64", action="store_true",
                   help="the binary64 battery: integrate64_tol, quad, GSL's QAGS and CQUAD")
    p.add_argument("--gsl", help="with --float64: the peer_gsl program (./build/peer_gsl)")
    p.add_argument("--markdown", help="with --float64: also write the tables as Markdown here")
    args = p.parse_args()
    if args.float64:
        main64(args)
        return
    result = runs(args.program or "./build/tolerance_battery")
    print_fixed(result)
    print_families(result)
    print_totals(result)
    if args.csv:
        write_csv(args.csv, result)


if __name__ == "__main__":
    main()
