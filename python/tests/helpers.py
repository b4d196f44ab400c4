"""Helpers: bit comparison, exact models of the rules, the C integrand source."""
import ctypes
from fractions import Fraction

import numpy as np


def bits(x, dtype=np.float64):
    """The bit pattern of x in dtype, so that -0.0 != 0.0 and NaNs compare."""
    return np.asarray(x, dtype=dtype).view(np.uint64 if dtype == np.float64 else np.uint32).item()


def ulp(x, dtype=np.float64):
    x = abs(np.asarray(x, dtype=dtype))
    return Fraction(float(np.spacing(x)))


# Weights of the three rules, index i of 0 .. points - 1.
def weights(rule, n):
    if rule == "midpoint":
        return [Fraction(1)] * n
    if rule == "trapezoid":
        return [Fraction(1, 2)] + [Fraction(1)] * (n - 1) + [Fraction(1, 2)]
    w = [Fraction(1)] + [Fraction(4 if i % 2 else 2) for i in range(1, n)] + [Fraction(1)]
    return w


def exact_weighted(rule, values, a, b, n):
    """h * sum(w_i f_i) as an exact rational, with h = (b - a) / n exact, and h * sum |w_i f_i|."""
    w = weights(rule, n)
    assert len(w) == len(values)
    s = sum(wi * Fraction(v) for wi, v in zip(w, values))
    s_abs = sum(wi * abs(Fraction(v)) for wi, v in zip(w, values))
    h = (Fraction(b) - Fraction(a)) / n
    if rule == "simpson":
        h /= 3
    return h * s, h * s_abs


def assert_compensated(result, exact, mass, dtype):
    """The compensated bound: |result - exact| <= ulp/2 + 2^-k mass, and, unless exact lies
    within 2^-k mass of a rounding boundary, result is exact correctly rounded."""
    k = 90 if dtype == np.float64 else 32
    margin = mass / 2**k
    r = Fraction(float(result))
    assert abs(r - exact) <= ulp(result, dtype) / 2 + margin
    nearest = np.asarray(float(exact), dtype=np.float64)
    if dtype != np.float64:
        # float(Fraction) then float32 rounds twice; pick the nearer float32 by hand.
        lo = np.float32(float(exact))
        cands = [lo, np.nextafter(lo, np.float32(np.inf)), np.nextafter(lo, np.float32(-np.inf))]
        nearest = min(cands, key=lambda c: (abs(Fraction(float(c)) - exact), bits(c, np.float32) & 1))
    lo_b = Fraction(float(np.nextafter(np.asarray(nearest, dtype), np.asarray(-np.inf, dtype))))
    hi_b = Fraction(float(np.nextafter(np.asarray(nearest, dtype), np.asarray(np.inf, dtype))))
    n = Fraction(float(nearest))
    dist = min(abs(exact - (n + lo_b) / 2), abs(exact - (n + hi_b) / 2))
    if dist > margin:
        assert bits(result, dtype) == bits(nearest, dtype)


# A C library of integrands whose values match the Python ones bit for bit
# (only +, -, *; no fused multiply-add).
C_SOURCE = r"""
#include <stdint.h>
double cube64(double x, void *ctx) { (void)ctx; return x * x * x - 2.0 * x; }
void cube64_batch(const double *x, double *fx, uint32_t n, void *ctx)
{ (void)ctx; for (uint32_t i = 0; i < n; ++i) fx[i] = x[i] * x[i] * x[i] - 2.0 * x[i]; }
float cube32(float x, void *ctx) { (void)ctx; return x * x * x - 2.0f * x; }
void cube32_batch(const float *x, float *fx, uint32_t n, void *ctx)
{ (void)ctx; for (uint32_t i = 0; i < n; ++i) fx[i] = x[i] * x[i] * x[i] - 2.0f * x[i]; }
double scaled64(double x, void *ctx) { return *(const double *)ctx * x; }
double noctx64(double x) { return x; }
/* SciPy's other scalar forms; a wrong n or a user data where none was given
   gives NaN, which the same-bits tests would see. */
double cube64_plain(double x) { return x * x * x - 2.0 * x; }
double cube64_array(int n, double *xx) { return n == 1 ? cube64_plain(xx[0]) : 0.0 / 0.0; }
double cube64_array_data(int n, double *xx, void *ctx)
{ return n == 1 && !ctx ? cube64_plain(xx[0]) : 0.0 / 0.0; }
float cube32_plain(float x) { return x * x * x - 2.0f * x; }
float cube32_array(int n, float *xx) { return n == 1 ? cube32_plain(xx[0]) : 0.0f / 0.0f; }
float cube32_array_data(int n, float *xx, void *ctx)
{ return n == 1 && !ctx ? cube32_plain(xx[0]) : 0.0f / 0.0f; }
double scaled64_array_data(int n, double *xx, void *ctx)
{ return n == 1 ? *(const double *)ctx * xx[0] : 0.0 / 0.0; }
double slow64(double x, void *ctx)
{
    (void)ctx;
    volatile double s = x;
    for (int i = 0; i < 20000; ++i) s = s * 0.999999 + 1e-9;
    return s;
}
"""


def py_cube64(x):
    x = float(x)
    return x * x * x - 2.0 * x


def py_cube32(x):
    x = np.float32(x)
    return x * x * x - np.float32(2.0) * x


C64 = ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_double, ctypes.c_void_p)
C32 = ctypes.CFUNCTYPE(ctypes.c_float, ctypes.c_float, ctypes.c_void_p)
C64B = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double),
                        ctypes.c_uint32, ctypes.c_void_p)
C32B = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_float), ctypes.POINTER(ctypes.c_float),
                        ctypes.c_uint32, ctypes.c_void_p)
# SciPy's other scalar forms: T (T), T (int, T *), T (int, T *, void *).
SCIPY_FORMS = {
    t: (ctypes.CFUNCTYPE(c, c), ctypes.CFUNCTYPE(c, ctypes.c_int, ctypes.POINTER(c)),
        ctypes.CFUNCTYPE(c, ctypes.c_int, ctypes.POINTER(c), ctypes.c_void_p))
    for t, c in (("64", ctypes.c_double), ("32", ctypes.c_float))
}
