#!/usr/bin/env python3
"""The NumPy float32 route beside the compensated batch rules, from one run;
with --float64, NumPy's float64 route beside the binary64 ones.

For x^2 on [0, 1] and -x^2+3x+50 on [-3, 15], times what a NumPy user would
write (samples from np.linspace(..., dtype=np.float32), np.sum / np.trapz, and
Simpson's weights by slices).

Speed: at n = 2^22 it runs <build>/bench_rules on the compensated batch rows
at that count and takes their times from its interleaved rounds (each rule's
fastest single call, with the batch integrand compiled for baseline x86-64),
then times NumPy (fastest of 5 single runs), and prints both in ns per point
and their ratio.  The goal: at least 15 times faster than NumPy for every rule and
integrand.  Pin the whole script to one core (taskset -c N python3 ...): the
benchmark it starts inherits the pinning.

Accuracy: the error in ulp of the rule's exact value (closed forms: midpoint
I - a2 (b-a) h^2 / 12, trapezoid I + a2 (b-a) h^2 / 6, Simpson I) at
n = 10^6, 2^20, 2^22 and 2^24, NumPy's from its result, the library's from
<build>/convergence (powers of two only).

--float64: the same route in float64 (np.linspace(..., dtype=np.float64),
h = (b - a) / n in binary64) beside integrate64_batch with INTEG_COMPENSATED
at n = 2^22, our times from <build>/bench_rules64's interleaved rounds for
the version that runs (the baseline integrand's column), NumPy's the fastest
of 5 single runs.  The goal: at least 10 times faster than NumPy for every
rule and integrand.  Its errors at n = 10^6 to 10^9 are bench/accuracy64.py's.

    python3 bench/peer_numpy.py [--float64] [build directory, default build]   (Debian: python3-numpy)
"""

import csv
import io
import os
import subprocess
import sys
import timeit

import numpy as np

CASES = (("x^2", (1.0, 0.0, 0.0), 0.0, 1.0, 1.0 / 3.0),
         ("-x^2+3x+50", (-1.0, 3.0, 50.0), -3.0, 15.0, 90.0))
RULES = ("midpoint", "trapezoid", "simpson")
SPEED_N = 2 ** 22
GOAL = 15.0
GOAL64 = 10.0
COUNTS = (10 ** 6, 2 ** 20, 2 ** 22, 2 ** 24)
F32 = np.float32
TRAPZ = getattr(np, "trapezoid", None) or np.trapz  # NumPy 2 renamed it


def quadratic(q, x):
    a2, a1, a0 = (F32(c) for c in q)
    return ((a2 * x) * x + a1 * x) + a0


def numpy_rule(rule, q, a, b, n):
    h = F32((F32(b) - F32(a)) / F32(n))
    if rule == "midpoint":
        x = np.linspace(a + 0.5 * (b - a) / n, b - 0.5 * (b - a) / n, n, dtype=F32)
        return np.sum(quadratic(q, x)) * h
    v = quadratic(q, np.linspace(a, b, n + 1, dtype=F32))
    if rule == "trapezoid":
        return TRAPZ(v, dx=h)
    return (v[0] + F32(4) * np.sum(v[1:-1:2]) + F32(2) * np.sum(v[2:-1:2]) + v[-1]) * (h / F32(3))


def quadratic64(q, x):
    a2, a1, a0 = (np.float64(c) for c in q)
    return ((a2 * x) * x + a1 * x) + a0


def numpy_rule64(rule, q, a, b, n):
    h = (b - a) / n
    if rule == "midpoint":
        x = np.linspace(a + 0.5 * (b - a) / n, b - 0.5 * (b - a) / n, n, dtype=np.float64)
        return np.sum(quadratic64(q, x)) * h
    v = quadratic64(q, np.linspace(a, b, n + 1, dtype=np.float64))
    if rule == "trapezoid":
        return TRAPZ(v, dx=h)
    return (v[0] + 4.0 * np.sum(v[1:-1:2]) + 2.0 * np.sum(v[2:-1:2]) + v[-1]) * (h / 3.0)


def numpy_seconds(rule, q, a, b, n, route=numpy_rule):
    return min(timeit.repeat(lambda: route(rule, q, a, b, n), number=1, repeat=5))


def rule_value(rule, q, a, b, n, integral):
    h = (b - a) / n
    if rule == "midpoint":
        return integral - q[0] * (b - a) * h * h / 12
    if rule == "trapezoid":
        return integral + q[0] * (b - a) * h * h / 6
    return integral


def ulps(value, exact):
    return abs(float(value) - exact) / float(np.spacing(F32(abs(exact))))


def our_times(build):
    """ns per point of the compensated batch rules at SPEED_N (the batch integrand
    compiled for baseline x86-64, fastest of bench_rules' interleaved rounds), and
    the version that ran."""
    run = subprocess.run([os.path.join(build, "bench_rules"),
                          "--benchmark_filter=^batch_compensated_.*/%d/" % SPEED_N,
                          "--benchmark_min_time=0.01"], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stdout + run.stderr + "bench_rules failed")
    times, version, table = {}, "unknown", False
    labels = [case[0] for case in CASES]
    for line in run.stdout.splitlines():
        if line.startswith("compensated loops:"):
            version = line.split(":", 1)[1].strip()
        if "interleaved rounds" in line:
            table = "n=%d," % SPEED_N in line
            continue
        words = line.split()
        if table and len(words) >= 5 and words[0] in RULES and words[1] in labels:
            times[(labels.index(words[1]), words[0])] = float(words[4])  # the baseline column
    if len(times) != len(CASES) * len(RULES):
        sys.exit(run.stdout + "bench_rules printed no rounds at n = %d" % SPEED_N)
    return times, version


def our_times64(build):
    """ns per point of integrate64_batch, compensated, at SPEED_N (the batch
    integrand compiled for baseline x86-64, fastest of bench_rules64's
    interleaved rounds, the version that runs), and that version."""
    run = subprocess.run([os.path.join(build, "bench_rules64"), "--this-version",
                          "--n", str(SPEED_N)], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(run.stdout + run.stderr + "bench_rules64 failed")
    times, version, column = {}, "unknown", None
    labels = [case[0] for case in CASES]
    for line in run.stdout.splitlines():
        if line.startswith("binary64, compensated loops:"):
            version = line.split(":", 1)[1].strip()
        words = line.split()
        if words[:2] == ["rule", "integrand"]:
            column = words.index("comp")  # the baseline integrand's column
        elif column is not None and len(words) > column and words[0] in RULES and words[1] in labels:
            times[(labels.index(words[1]), words[0])] = float(words[column])
    if len(times) != len(CASES) * len(RULES):
        sys.exit(run.stdout + "bench_rules64 printed no rounds at n = %d" % SPEED_N)
    return times, version


def main64(build):
    times, version = our_times64(build)
    print("float64 speed at n = 2^22, ns per point (compensated loops: %s)" % version)
    print("%-12s %-10s %9s %9s %9s" % ("integrand", "rule", "NumPy", "ours", "ratio"))
    met = True
    for k, (label, q, a, b, _) in enumerate(CASES):
        for rule in RULES:
            theirs = numpy_seconds(rule, q, a, b, SPEED_N, numpy_rule64) * 1e9 / SPEED_N
            ours = times[(k, rule)]
            met = met and theirs / ours >= GOAL64
            print("%-12s %-10s %9.3f %9.3f %9.1f" % (label, rule, theirs, ours, theirs / ours))
    print("goal, at least %gx faster than NumPy float64 for every rule: %s"
          % (GOAL64, "met" if met else "missed"))


def our_errors(build):
    conv = subprocess.run([os.path.join(build, "convergence")], capture_output=True, text=True,
                          check=True).stdout
    return {(r["case"], int(r["n"]), rule): float(r[rule + "_compensated_err"])
            for r in csv.DictReader(io.StringIO(conv)) for rule in RULES}


def main():
    args = sys.argv[1:]
    float64 = "--float64" in args
    args = [arg for arg in args if arg != "--float64"]
    build = args[0] if args else "build"
    if float64:
        main64(build)
        return
    times, version = our_times(build)

    print("speed at n = 2^22, ns per point (compensated loops: %s)" % version)
    print("%-12s %-10s %9s %9s %9s" % ("integrand", "rule", "NumPy", "ours", "ratio"))
    met = True
    for k, (label, q, a, b, _) in enumerate(CASES):
        for rule in RULES:
            theirs = numpy_seconds(rule, q, a, b, SPEED_N) * 1e9 / SPEED_N
            ours = times[(k, rule)]
            met = met and theirs / ours >= GOAL
            print("%-12s %-10s %9.3f %9.3f %9.1f" % (label, rule, theirs, ours, theirs / ours))
    print("goal, at least %gx faster than NumPy for every rule: %s" % (GOAL, "met" if met else "missed"))

    errors = our_errors(build)
    print("\nerror in ulp of the rule's exact value")
    print("%-12s %-10s %9s %9s %9s" % ("integrand", "rule", "n", "NumPy", "ours"))
    for label, q, a, b, integral in CASES:
        for rule in RULES:
            for n in COUNTS:
                exact = rule_value(rule, q, a, b, n, integral)
                ours = errors.get((label, n, rule))
                print("%-12s %-10s %9d %9.1f %9s" % (
                    label, rule, n, ulps(numpy_rule(rule, q, a, b, n), exact),
                    "-" if ours is None else "%.1f" % ulps(integral + ours, exact)))


if __name__ == "__main__":
    main()
