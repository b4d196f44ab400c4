// The battery of integrands integrate_tol is measured on, with their exact
// integrals: smooth ones, end-point singularities, a kink, an oscillatory
// integrand with cancellation, infinite ranges, and families at a random
// position lambda (steps, |x - lambda|^(1/2) and |x - lambda|^(-1/2)).
//
// Each integrand is the float computation of a function; each integral is
// that function's, from a closed form evaluated in binary64 (or mpmath where
// noted), with the float constants the integrand uses.
#ifndef INTEGRATE_TESTS_BATTERY_H
#define INTEGRATE_TESTS_BATTERY_H

#include "integrate.h"

#include <cmath>
#include <limits>

namespace battery {

enum kind_t { SMOOTH, END_SINGULAR, KINK, OSCILLATORY, INFINITE_RANGE, FAMILY };

struct integrand {
    const char *name;
    kind_t kind;
    integrand_f f;
    float a, b;
    double integral;
    double qags_1e6; // SciPy quad's evaluations at rel 1e-6 in double (0: not listed)
};

inline float exp_x(float x, void *) { return std::exp(x); }
inline float x_log1p(float x, void *) { return x * std::log1p(x); }
inline float quartic(float x, void *) { return 1.0f / (1.0f + (x * x) * (x * x)); }
inline float runge(float x, void *) { return 1.0f / (1.0f + 25.0f * (x * x)); }
constexpr float kPeakAt = 0.3f;
inline float peak(float x, void *)
{
    const float d = x - kPeakAt;
    return std::exp(-5000.0f * (d * d));
}
inline float circle(float x, void *) { return std::sqrt(1.0f - x * x); }
inline float sin_squared(float x, void *)
{
    const float s = std::sin(x);
    return s * s;
}
constexpr float kPi = 3.14159265358979f;
inline float sqrt_log(float x, void *) { return std::sqrt(x) * std::log(x); }
inline float log_squared(float x, void *)
{
    const float l = std::log(x);
    return l * l;
}
inline float inv_sqrt(float x, void *) { return 1.0f / std::sqrt(x); }
inline float log_cos(float x, void *) { return std::log(std::cos(x)); }
constexpr float kThird = 1.0f / 3.0f;
inline float kink(float x, void *) { return std::fabs(x - kThird); }
inline float cos50(float x, void *) { return std::cos(50.0f * x); }
inline float gauss(float x, void *) { return std::exp(-(x * x)); }
inline float lorentz(float x, void *) { return 1.0f / (1.0f + x * x); }
inline float x_exp(float x, void *) { return x * std::exp(-x); }

inline const integrand kFixed[] = {
    {"exp(x) on [0, 1]", SMOOTH, exp_x, 0.0f, 1.0f, 1.718281828459045, 21},
    {"x log(1+x) on [0, 1]", SMOOTH, x_log1p, 0.0f, 1.0f, 0.25, 21},
    {"1/(1+x^4) on [0, 1]", SMOOTH, quartic, 0.0f, 1.0f, 0.866972987339911, 21},
    {"1/(1+25x^2) on [-1, 1]", SMOOTH, runge, -1.0f, 1.0f, 0.5493603067780064, 147},
    // sqrt(pi / 5000) / 2 (erf(sqrt(5000) (1 - c)) + erf(sqrt(5000) c)), c = 0.3f
    {"exp(-5000 (x-0.3)^2) on [0, 1]", SMOOTH, peak, 0.0f, 1.0f, 0.025066282746310006, 0},
    {"sqrt(1-x^2) on [-1, 1]", SMOOTH, circle, -1.0f, 1.0f, 1.5707963267948966, 0},
    // p/2 - sin(2p)/4 for p = pi rounded to float (mpmath, 40 digits)
    {"sin(x)^2 on [0, pi]", SMOOTH, sin_squared, 0.0f, kPi, 1.5707963267948966, 21},
    {"sqrt(x) log(x) on [0, 1]", END_SINGULAR, sqrt_log, 0.0f, 1.0f, -4.0 / 9.0, 0},
    {"log(x)^2 on [0, 1]", END_SINGULAR, log_squared, 0.0f, 1.0f, 2.0, 0},
    {"x^-1/2 on [0, 1]", END_SINGULAR, inv_sqrt, 0.0f, 1.0f, 2.0, 0},
    // mpmath quad (30 digits) up to the float below pi/2, 0x1.921fb4p+0
    {"log(cos(x)) on [0, pi/2)", END_SINGULAR, log_cos, 0.0f, 0x1.921fb4p+0f, -1.0887917315516915, 0},
    // (c^2 + (1 - c)^2) / 2 for c = 1/3 rounded to float
    {"|x - 1/3| on [0, 1]", KINK, kink, 0.0f, 1.0f, 0.2777777744664087, 0},
    {"cos(50x) on [0, 1]", OSCILLATORY, cos50, 0.0f, 1.0f, -0.005247497074078575, 0},
    {"exp(-x^2) on the line", INFINITE_RANGE, gauss, -std::numeric_limits<float>::infinity(),
     std::numeric_limits<float>::infinity(), 1.7724538509055159, 0},
    {"1/(1+x^2) on [0, inf)", INFINITE_RANGE, lorentz, 0.0f, std::numeric_limits<float>::infinity(),
     1.5707963267948966, 0},
    {"x exp(-x) on [0, inf)", INFINITE_RANGE, x_exp, 0.0f, std::numeric_limits<float>::infinity(), 1.0,
     0},
};

// The families, on [0, 1]; ctx points at lambda (a float).
inline float step(float x, void *ctx) { return x < *static_cast<const float *>(ctx) ? 0.0f : 1.0f; }
inline float root_distance(float x, void *ctx)
{
    return std::sqrt(std::fabs(x - *static_cast<const float *>(ctx)));
}
inline float inv_root_distance(float x, void *ctx)
{
    return 1.0f / std::sqrt(std::fabs(x - *static_cast<const float *>(ctx)));
}

struct family {
    const char *name;
    integrand_f f;
    double (*integral)(double lambda);
};

inline double step_integral(double l) { return 1.0 - l; }
inline double root_integral(double l) { return 2.0 / 3.0 * (l * std::sqrt(l) + (1 - l) * std::sqrt(1 - l)); }
inline double inv_root_integral(double l) { return 2.0 * (std::sqrt(l) + std::sqrt(1 - l)); }

inline const family kFamilies[] = {
    {"step at lambda", step, step_integral},
    {"|x - lambda|^1/2", root_distance, root_integral},
    {"|x - lambda|^-1/2", inv_root_distance, inv_root_integral},
};

// The k-th lambda of a family run: a fixed sequence of floats spread over
// (0, 1), the same on every build (a Weyl sequence in 24-bit integers).
inline float lambda(int k)
{
    const uint32_t u = (uint32_t(k + 1) * 10368889u) & 0xffffffu; // 10368889 ~ 2^24 (golden ratio - 1)
    return float(u) * 0x1p-24f;
}

} // namespace battery

#endif
