// Shared by the tests: the three rules as a table, and bit-level comparison.
#ifndef INTEGRATE_TESTS_SUPPORT_H
#define INTEGRATE_TESTS_SUPPORT_H

#include "integrate.h"

#include <cstdint>
#include <cstring>

namespace support {

using rule_fn = integ_status_t (*)(integrand_f, void *, float, float, uint32_t, float *);

struct rule_t {
    const char *name;
    rule_fn fn;
};

inline const rule_t kRules[] = {{"midpoint", midpoint}, {"trapezoid", trapezoid}, {"simpson", simpson}};

// The bit pattern of a float, so that -0 differs from +0 and NaNs compare.
inline uint32_t bits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The driver's integrand: ((a2*x)*x + a1*x) + a0, rounded after each step.
struct quadratic {
    float a2, a1, a0;
};

inline float f_quadratic(float x, void *ctx)
{
    const quadratic *q = static_cast<const quadratic *>(ctx);
    const float square = (q->a2 * x) * x;
    const float linear = q->a1 * x;
    const float sum = square + linear;
    return sum + q->a0;
}

} // namespace support

#endif
