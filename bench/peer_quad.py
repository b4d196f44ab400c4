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


def main():
    p = argparse.ArgumentParser(description="integrate_tol beside SciPy's quad on the battery")
    p.add_argument("program", nargs="?", default="./build/tolerance_battery")
    p.add_argument("--csv", help="also write every run as CSV to this file")
    args = p.parse_args()
    result = runs(args.program)
    print_fixed(result)
    print_families(result)
    print_totals(result)
    if args.csv:
        write_csv(args.csv, result)


if __name__ == "__main__":
    main()
