#!/usr/bin/env python3
"""The NumPy float32 route beside the compensated batch rules, from one run.

For x^2 on [0, 1] and -x^2+3x+50 on [-3, 15], times what a NumPy user would
write (samples from np.linspace(..., dtype=np.float32), np.sum / np.trapz, and
Simpson's weights by slices) and reports ns per point and the error in ulp of
the rule's exact value (closed forms: midpoint I - a2 (b-a) h^2 / 12,
trapezoid I + a2 (b-a) h^2 / 6, Simpson I).  For the library it runs
./build/bench_rules (batch compensated rows, n = 10^6) for the time and
./build/convergence (n = 2^20, 2^22, 2^24) for the error.

    python3 bench/peer_numpy.py [build directory]     (Debian: python3-numpy)
"""

import csv
import io
import re
import subprocess
import sys
import timeit

import numpy as np

CASES = (("x^2", (1.0, 0.0, 0.0), 0.0, 1.0, 1.0 / 3.0),
         ("-x^2+3x+50", (-1.0, 3.0, 50.0), -3.0, 15.0, 90.0))
RULES = ("midpoint", "trapezoid", "simpson")
COUNTS = (10 ** 6, 2 ** 20, 2 ** 22, 2 ** 24)
F32 = np.float32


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
        return np.trapz(v, dx=h)
    return (v[0] + F32(4) * np.sum(v[1:-1:2]) + F32(2) * np.sum(v[2:-1:2]) + v[-1]) * (h / F32(3))


def rule_value(rule, q, a, b, n, integral):
    h = (b - a) / n
    if rule == "midpoint":
        return integral - q[0] * (b - a) * h * h / 12
    if rule == "trapezoid":
        return integral + q[0] * (b - a) * h * h / 6
    return integral


def ulps(value, exact):
    return abs(float(value) - exact) / float(np.spacing(F32(abs(exact))))


def ours(build):
    out = subprocess.run([build + "/bench_rules", "--benchmark_filter=batch_compensated.*/1000000/",
                          "--benchmark_min_time=0.5"], capture_output=True, text=True, check=True).stdout
    times = {}
    for m in re.finditer(r"^batch_compensated_(\w+)/1000000/(\d)\s.*?([\d.]+)(ps|ns)\s*$", out, re.M):
        times[(int(m.group(2)), m.group(1))] = float(m.group(3)) / (1000 if m.group(4) == "ps" else 1)
    conv = subprocess.run([build + "/convergence"], capture_output=True, text=True, check=True).stdout
    errors = {(r["case"], int(r["n"]), rule): float(r[rule + "_compensated_err"])
              for r in csv.DictReader(io.StringIO(conv)) for rule in RULES}
    return times, errors


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    times, errors = ours(build)
    print("%-12s %-10s %9s  %-22s %-22s" % ("integrand", "rule", "n", "NumPy float32", "compensated batch"))
    for k, (label, q, a, b, integral) in enumerate(CASES):
        for rule in RULES:
            for n in COUNTS:
                exact = rule_value(rule, q, a, b, n, integral)
                value = numpy_rule(rule, q, a, b, n)
                seconds = min(timeit.repeat(lambda: numpy_rule(rule, q, a, b, n), number=1, repeat=5))
                numpy_cell = "%6.2f ns %8.1f ulp" % (seconds * 1e9 / n, ulps(value, exact))
                our = []
                if n == 10 ** 6 and (k, rule) in times:
                    our.append("%.2f ns" % times[(k, rule)])
                if (label, n, rule) in errors:
                    our.append("%.1f ulp" % ulps(integral + errors[(label, n, rule)], exact))
                print("%-12s %-10s %9d  %-22s %-22s" % (label, rule, n, numpy_cell, "  ".join(our)))


if __name__ == "__main__":
    main()
