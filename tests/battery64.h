// The binary64 battery integrate64_tol is measured on: each problem an
// integrand evaluated in plain double (std::exp, std::log, std::pow, ...),
// its bounds, the interior points where it is singular, discontinuous or has
// a kink, and its exact integral (tests/gen_battery64.py writes the table,
// battery64.inc, from closed forms or mpmath, and records which for each
// row).
//
// The classes:
//   "smooth"        exp, polynomials (x^20, a cubic, x^3 on [-1, 1] whose
//                   integral is 0), Runge's 1/(1 + 25 x^2), 1/(1 + x^4),
//                   x log(1 + x), 1/(1 + x), a Gaussian and a Lorentzian peak,
//                   sin^2 over a period, sqrt(1 - x^2) on [-1, 1]
//   "end-singular"  at the bound 0: x^-1/2, log x, x^-0.9, x^1/2, sqrt(x) log x,
//                   log(x)^2, log(x)/sqrt(x); at the upper bound: (1 - x)^-1/2,
//                   log(cos x) up to the double below pi/2
//   "kink", "step"  |x - 1/3| and a step at 0.3, then 100 each at random c
//   "power"         |x - c|^p, p uniform in [-0.9, 1), at 100 random c; then
//                   |x - c|^(1/2) ("power+half") and |x - c|^(-1/2)
//                   ("power-half") at 100 random c each, as families of their own
//   "log"           log|x - c| at 100 random c
//   "peak"          h / (1 + ((x - c)/w)^2), w log-uniform in [1e-4, 1e-1],
//                   h in [0.1, 10], at 100 random c (the tails of a Lorentzian
//                   reach every sample: however narrow, the first pass sees it)
//   "infinite"      e^-x^2 on the line and up to 0.5, 1/(1 + x^2) on [0, inf),
//                   on the line and on [-1e5, inf), x e^-x on [0, inf) and [3, inf)
//   "oscillatory"   cos(50x) on [0, 1], x sin(100x) and sin x over [0, 2 pi]
//                   (the last a zero integral, with 4 as the integral of |f|)
//   "points"        two singular points c and d, which only the _points forms
//                   can be told: |x - c|^p + |x - d|^q and |x - c|^p log|x - d|
// The random families lie on [0, 1].  Every problem with an interior singular
// point, a step or a kink records it in points (count 1 or 2; sorted), so a
// test can run the same problem without and with the points.
//
// Parameters, as each formula reads them (params[0..3]):
//   "power"       |x - c|^p                c, p
//   "power+half"  |x - c|^(1/2)            c
//   "power-half"  |x - c|^(-1/2)           c
//   "log"         log|x - c|               c
//   "kink"        |x - c|                  c
//   "step"        0 for x < c, else 1      c
//   "peak"        h / (1 + ((x - c)/w)^2)  c, -, w, h
//   "gauss"       e^(-k (x - c)^2)         c, k
//   "lorentz"     1 / (1 + k (x - c)^2)    c, k
//   "cubic"       p0 + p1 x + p2 x^2 + p3 x^3 (Horner)   p0, p1, p2, p3
//   "cos_kx"      cos(k x)                 -, k
//   "x_sin_kx"    x sin(k x)               -, k
//   "power2"      |x - c|^p + |x - d|^q    c, p, d, q
//   "power*log"   |x - c|^p log|x - d|     c, p, d
// and without parameters: "exp" e^x, "quartic" 1/(1 + x^4), "x_log1p"
// x log(1 + x), "inv1p" 1/(1 + x), "sin2" sin(x)^2, "circle"
// sqrt((1 - x)(1 + x)), "sqrt_log" sqrt(x) log x, "log2" log(x)^2,
// "log_invsqrt" log(x)/sqrt(x), "log_cos" log(cos x), "x_exp" x e^-x,
// "sin" sin x.
//
// A negative power is +inf at x == c (and log|x - c| is -inf): f is never
// called at a point given in points, but may be when the points are not
// given.  The integrals are those of the real functions with the double
// parameters as they stand (c is the double c; 2 pi is the double nearest
// it), rounded to double; kL1 holds the integral of |f| the same way.
#ifndef INTEGRATE_TESTS_BATTERY64_H
#define INTEGRATE_TESTS_BATTERY64_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace battery64 {

struct problem {
    const char *klass;   // "smooth", "end-singular", "step", "kink", "power", "log", "peak", "infinite",
                         // "oscillatory", "points"
    const char *formula; // the integrand's id (above)
    double params[4];    // as the formula reads them
    double a, b;
    double points[2];    // interior points where f is singular, discontinuous or has a kink
    uint32_t count;      // how many of points hold one (0 if none)
    double integral;     // exact, rounded to double
    const char *source;  // how the integral was obtained
};

inline constexpr double kInf = std::numeric_limits<double>::infinity();

#include "battery64.inc"

// An integrand of the battery: f(params, x).
using formula_fn = double (*)(const double *q, double x);

namespace formulas {
inline double exp_x(const double *, double x) { return std::exp(x); }
inline double cubic(const double *q, double x) { return ((q[3] * x + q[2]) * x + q[1]) * x + q[0]; }
inline double power(const double *q, double x) { return std::pow(std::fabs(x - q[0]), q[1]); }
inline double power_half(const double *q, double x) { return std::sqrt(std::fabs(x - q[0])); }
inline double power_minus_half(const double *q, double x) { return 1.0 / std::sqrt(std::fabs(x - q[0])); }
inline double lorentz(const double *q, double x)
{
    const double d = x - q[0];
    return 1.0 / (1.0 + q[1] * (d * d));
}
inline double gauss(const double *q, double x)
{
    const double d = x - q[0];
    return std::exp(-(q[1] * (d * d)));
}
inline double peak(const double *q, double x)
{
    const double d = (x - q[0]) / q[2];
    return q[3] / (1.0 + d * d);
}
inline double quartic(const double *, double x)
{
    const double s = x * x;
    return 1.0 / (1.0 + s * s);
}
inline double x_log1p(const double *, double x) { return x * std::log1p(x); }
inline double inv1p(const double *, double x) { return 1.0 / (1.0 + x); }
inline double sin2(const double *, double x)
{
    const double s = std::sin(x);
    return s * s;
}
// (1 - x)(1 + x) rather than 1 - x^2: each factor is exact next to its
// bound, so the value stays within a few ulp there.
inline double circle(const double *, double x) { return std::sqrt((1.0 - x) * (1.0 + x)); }
inline double log_distance(const double *q, double x) { return std::log(std::fabs(x - q[0])); }
inline double sqrt_log(const double *, double x) { return std::sqrt(x) * std::log(x); }
inline double log2(const double *, double x)
{
    const double l = std::log(x);
    return l * l;
}
inline double log_invsqrt(const double *, double x) { return std::log(x) / std::sqrt(x); }
inline double log_cos(const double *, double x) { return std::log(std::cos(x)); }
inline double kink(const double *q, double x) { return std::fabs(x - q[0]); }
inline double step(const double *q, double x) { return x < q[0] ? 0.0 : 1.0; }
inline double x_exp(const double *, double x) { return x * std::exp(-x); }
inline double cos_kx(const double *q, double x) { return std::cos(q[1] * x); }
inline double x_sin_kx(const double *q, double x) { return x * std::sin(q[1] * x); }
inline double sin_x(const double *, double x) { return std::sin(x); }
inline double power2(const double *q, double x)
{
    return std::pow(std::fabs(x - q[0]), q[1]) + std::pow(std::fabs(x - q[2]), q[3]);
}
inline double power_log(const double *q, double x)
{
    return std::pow(std::fabs(x - q[0]), q[1]) * std::log(std::fabs(x - q[2]));
}

struct entry {
    const char *id;
    formula_fn fn;
};

inline constexpr entry kTable[] = {
    {"exp", exp_x},           {"cubic", cubic},
    {"power", power},         {"power+half", power_half},
    {"power-half", power_minus_half}, {"lorentz", lorentz},
    {"gauss", gauss},         {"peak", peak},
    {"quartic", quartic},     {"x_log1p", x_log1p},
    {"inv1p", inv1p},         {"sin2", sin2},
    {"circle", circle},       {"log", log_distance},
    {"sqrt_log", sqrt_log},   {"log2", log2},
    {"log_invsqrt", log_invsqrt}, {"log_cos", log_cos},
    {"kink", kink},           {"step", step},
    {"x_exp", x_exp},         {"cos_kx", cos_kx},
    {"x_sin_kx", x_sin_kx},   {"sin", sin_x},
    {"power2", power2},       {"power*log", power_log},
};
} // namespace formulas

// The integrand named id, or null for an unknown id.
inline formula_fn resolve(const char *id)
{
    for (const auto &e : formulas::kTable) {
        if (std::strcmp(e.id, id) == 0) {
            return e.fn;
        }
    }
    return nullptr;
}

// The integrand of p at x, in double.  The last formula looked up is kept per
// thread, so that a run of calls on one problem compares one pointer.
inline double value(const problem &p, double x)
{
    thread_local const char *last_id = nullptr;
    thread_local formula_fn last_fn = nullptr;
    if (p.formula != last_id) {
        last_fn = resolve(p.formula);
        last_id = p.formula;
    }
    return last_fn(p.params, x);
}

// As integrand64_f and integrand64_batch_f, with ctx pointing at a problem.
inline double call(double x, void *ctx) { return value(*static_cast<const problem *>(ctx), x); }

inline void call_batch(const double *x, double *fx, uint32_t n, void *ctx)
{
    const problem &p = *static_cast<const problem *>(ctx);
    const formula_fn f = resolve(p.formula);
    for (uint32_t i = 0; i < n; ++i) {
        fx[i] = f(p.params, x[i]);
    }
}

} // namespace battery64

#endif
