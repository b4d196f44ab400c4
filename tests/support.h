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
    integ_rule_t id;
};

inline const rule_t kRules[] = {{"midpoint", midpoint, INTEG_MIDPOINT},
                                {"trapezoid", trapezoid, INTEG_TRAPEZOID},
                                {"simpson", simpson, INTEG_SIMPSON}};

// The ways to reach a rule: its own function (plain arithmetic only), or
// integrate or integrate_batch with an arithmetic.
enum entry_t { DIRECT, INTEGRATE, INTEGRATE_BATCH };
inline const char *const kEntryNames[] = {"direct", "integrate", "integrate_batch"};

// integrate_batch driving a scalar integrand: each batch call evaluates its
// points one by one, in order, so the scalar integrand sees the concatenated
// call sequence.  A call that breaks the batch contract (count out of range,
// x and fx overlapping) is counted in g_batch_violations.
inline int g_batch_violations = 0;

struct scalar_as_batch {
    integrand_f f;
    void *ctx;
};

inline void adapt(const float *x, float *fx, uint32_t count, void *ctx)
{
    const scalar_as_batch *s = static_cast<const scalar_as_batch *>(ctx);
    if (count < 1 || count > INTEG_BATCH_MAX || (fx < x + count && x < fx + count)) {
        ++g_batch_violations;
    }
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = s->f(x[i], s->ctx);
    }
}

inline integ_status_t call(entry_t entry, const rule_t &rule, integ_arith_t arith, integrand_f f,
                           void *ctx, float a, float b, uint32_t n, float *out)
{
    switch (entry) {
    case DIRECT:
        return rule.fn(f, ctx, a, b, n, out);
    case INTEGRATE:
        return integrate(rule.id, arith, f, ctx, a, b, n, out);
    case INTEGRATE_BATCH:
        break;
    }
    scalar_as_batch s{f, ctx};
    return integrate_batch(rule.id, arith, f != nullptr ? adapt : nullptr, &s, a, b, n, out);
}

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
