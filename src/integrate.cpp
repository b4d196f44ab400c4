// Composite quadrature rules in single precision.
//
// Every result is specified to the bit, so each line below is one binary32
// operation rounded to nearest, in the order written.  The build must not
// reassociate, contract a*b+c into a fused multiply-add, or keep wider
// intermediates; the build files pass -fno-fast-math -ffp-contract=off, and the
// checks below refuse the regimes that the source alone can detect.

#include "integrate.h"

#include <cfloat>
#include <cstdint>
#include <type_traits>

#ifdef __FAST_MATH__
#error "integrate.cpp must be compiled without -ffast-math: its results are specified bit for bit (add -fno-fast-math -ffp-contract=off)"
#endif

static_assert(FLT_EVAL_METHOD == 0,
              "float expressions must be evaluated in float, not in a wider format");
static_assert(sizeof(float) == 4 && FLT_MANT_DIG == 24, "float must be IEEE-754 binary32");
static_assert(sizeof(integ_status_t) == sizeof(int32_t) &&
                  std::is_signed<std::underlying_type<integ_status_t>::type>::value,
              "integ_status_t must be held in a signed 32-bit integer");

// 1 when the call must be refused, 0 when the arguments are usable.  The tests
// stop at the first that holds.  The bounds are refused unless b > a holds
// under IEEE comparison, which also rejects a NaN in either bound.
static int bad_args(integrand_f f, float *a, float *b, uint32_t *n, float *out)
{
    if (f == nullptr) {
        return 1;
    }
    if (out == nullptr) {
        return 1;
    }
    if (*n == 0) {
        return 1;
    }
    if (!(*b > *a)) {
        return 1;
    }
    return 0;
}

// h = (b - a) / n with the difference and the count each rounded to float
// first (the count is exact up to 2^24 and rounded to nearest beyond).
static float step_width(float a, float b, uint32_t n)
{
    const float width = b - a;
    const float count = static_cast<float>(n);
    return width / count;
}

integ_status_t midpoint(integrand_f f, void *ctx, float a, float b, uint32_t n, float *out)
{
    if (bad_args(f, &a, &b, &n, out)) {
        return INTEG_ERR_BAD_ARGS;
    }
    float sum = +0.0f;
    const float h = step_width(a, b, n);
    float x = a + (h * 0.5f);
    for (uint32_t i = 0; i < n; ++i) {
        const float fx = f(x, ctx);
        sum = sum + fx;
        x = x + h;
    }
    *out = sum * h;
    return INTEG_OK;
}

integ_status_t trapezoid(integrand_f f, void *ctx, float a, float b, uint32_t n, float *out)
{
    if (bad_args(f, &a, &b, &n, out)) {
        return INTEG_ERR_BAD_ARGS;
    }
    const float h = step_width(a, b, n);
    const float fa = f(a, ctx);
    const float fb = f(b, ctx);
    float sum = 0.5f * (fa + fb);
    float x = a + h;
    for (uint32_t i = 1; i < n; ++i) {
        const float fx = f(x, ctx);
        sum = sum + fx;
        x = x + h;
    }
    *out = sum * h;
    return INTEG_OK;
}

integ_status_t simpson(integrand_f f, void *ctx, float a, float b, uint32_t n, float *out)
{
    if (bad_args(f, &a, &b, &n, out)) {
        return INTEG_ERR_BAD_ARGS;
    }
    if ((n & 1u) != 0) {
        return INTEG_ERR_N_EVEN_REQUIRED;
    }
    float sum_odd = +0.0f;
    float sum_even = +0.0f;
    const float h = step_width(a, b, n);
    float x = a + h;
    for (uint32_t i = 1; i < n; ++i) {
        const float fx = f(x, ctx);
        if ((i & 1u) != 0) {
            sum_odd = sum_odd + fx;
        } else {
            sum_even = sum_even + fx;
        }
        x = x + h;
    }
    const float scale = h / 3.0f;
    const float fa = f(a, ctx);
    float bracket = fa + (4.0f * sum_odd);
    bracket = bracket + (2.0f * sum_even); // doubling is exact
    const float fb = f(b, ctx);
    bracket = bracket + fb;
    *out = bracket * scale;
    return INTEG_OK;
}
