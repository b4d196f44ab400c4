// The library's entry points: the three rules of the plain arithmetic,
// integrate / integrate_batch for any rule, arithmetic and integrand kind,
// and the partials of the compensated arithmetic, in binary32 and binary64.  The rules themselves are
// written once, in rules.h; the exact sum is in exact.h, the partials' own
// operations in partial.cpp.
//
// Results are specified to the bit.  The build must not reassociate, contract
// a*b+c into a fused multiply-add, or keep wider intermediates; the build files
// pass -fno-fast-math -ffp-contract=off, and the checks below refuse the
// regimes that the source alone can detect.

#include "integrate.h"
#include "rules.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

#ifdef __FAST_MATH__
#error "integrate.cpp must be compiled without -ffast-math: its results are specified bit for bit (add -fno-fast-math -ffp-contract=off)"
#endif

static_assert(FLT_EVAL_METHOD == 0,
              "float expressions must be evaluated in float, not in a wider format");
static_assert(sizeof(float) == 4 && FLT_MANT_DIG == 24, "float must be IEEE-754 binary32");
static_assert(sizeof(double) == 8 && DBL_MANT_DIG == 53, "double must be IEEE-754 binary64");
static_assert(sizeof(integ_status_t) == sizeof(int32_t) &&
                  std::is_signed<std::underlying_type<integ_status_t>::type>::value,
              "integ_status_t must be held in a signed 32-bit integer");
static_assert(INTEG_BATCH_MAX >= 2, "the end points go to the integrand together");

using integ_detail::batch_integrand;
using integ_detail::plain;
using integ_detail::scalar_integrand;

integ_status_t midpoint(integrand_f f, void *ctx, float a, float b, uint32_t n, float *out)
{
    return integ_detail::midpoint_rule<float, plain<float>>(scalar_integrand<float>{f, ctx}, a, b, n, out);
}

integ_status_t trapezoid(integrand_f f, void *ctx, float a, float b, uint32_t n, float *out)
{
    return integ_detail::trapezoid_rule<float, plain<float>>(scalar_integrand<float>{f, ctx}, a, b, n, out);
}

integ_status_t simpson(integrand_f f, void *ctx, float a, float b, uint32_t n, float *out)
{
    return integ_detail::simpson_rule<float, plain<float>>(scalar_integrand<float>{f, ctx}, a, b, n, out);
}

namespace {

// A C caller may pass any int in an enumeration; C++ may not hold a value
// outside its enumerators' range in the enum type.  Read it as the integer it
// is, so that such a value is refused rather than undefined.
template <class E>
uint32_t enum_value(const E &e)
{
    static_assert(sizeof(E) == sizeof(uint32_t), "the enumerations are 32 bits wide");
    uint32_t v;
    std::memcpy(&v, &e, sizeof v);
    return v;
}

// integrate and integrate_batch in either format.
template <class T, class F>
integ_status_t whole(const integ_rule_t &rule, const integ_arith_t &arith, const F &f, T a, T b,
                     uint64_t n, T *out)
{
    const uint32_t r = enum_value(rule);
    if (r >= integ_detail::kRuleCount) {
        return INTEG_ERR_BAD_ARGS;
    }
    switch (enum_value(arith)) {
    case INTEG_PLAIN:
        return integ_detail::run_rule<T, plain<T>>(r, f, a, b, n, out);
    case INTEG_COMPENSATED:
        return integ_detail::run_rule<T, integ_detail::compensated<T>>(r, f, a, b, n, out);
    default:
        return INTEG_ERR_BAD_ARGS;
    }
}

// integrate_partial and integrate_partial_batch in either format.
template <class T, class F>
integ_status_t partial(const integ_rule_t &rule, const F &f, T a, T b, uint64_t n,
                       uint64_t first_chunk, uint64_t chunk_count, typename integ_detail::format<T>::partial_t *out)
{
    const uint32_t r = enum_value(rule);
    if (r >= integ_detail::kRuleCount) {
        return INTEG_ERR_BAD_ARGS;
    }
    const integ_detail::partial_target<T> target{out, r, first_chunk, chunk_count};
    return integ_detail::run_rule<T, integ_detail::compensated<T>>(r, f, a, b, n, target);
}

// The chunk functions are integrate_partial with a batch integrand of their
// own, so that their abscissae and sums are the partials' by construction:
// one records the abscissae it is handed (and returns zeros), the other hands
// back the caller's values in the order the points come (index order).
template <class T>
struct chunk_cursor {
    T *x;
    const T *fx;
};

template <class T>
void record_abscissae(const T *x, T *fx, uint32_t count, void *ctx)
{
    chunk_cursor<T> &c = *static_cast<chunk_cursor<T> *>(ctx);
    std::memcpy(c.x, x, count * sizeof(T));
    c.x += count;
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = T(0);
    }
}

template <class T>
void replay_values(const T *, T *fx, uint32_t count, void *ctx)
{
    chunk_cursor<T> &c = *static_cast<chunk_cursor<T> *>(ctx);
    std::memcpy(fx, c.fx, count * sizeof(T));
    c.fx += count;
}

template <class T>
uint64_t chunk_points(const integ_rule_t &rule, uint64_t n, uint64_t first_chunk, uint64_t chunk_count)
{
    const uint32_t r = enum_value(rule);
    if (r >= integ_detail::kRuleCount || n == 0 || n > integ_detail::max_count<T>()) {
        return 0;
    }
    const integ_detail::partial_target<T> target{nullptr, r, first_chunk, chunk_count};
    uint64_t first, end;
    return integ_detail::select(target, integ_detail::kRules[r].points(n), first, end) ? end - first : 0;
}

template <class T>
integ_status_t chunk_abscissae(const integ_rule_t &rule, T a, T b, uint64_t n, uint64_t first_chunk,
                               uint64_t chunk_count, T *x)
{
    chunk_cursor<T> c{x, nullptr};
    typename integ_detail::format<T>::partial_t sink;
    const auto f = x == nullptr ? nullptr : &record_abscissae<T>;
    return partial<T>(rule, batch_integrand<T>{f, &c}, a, b, n, first_chunk, chunk_count, &sink);
}

template <class T>
integ_status_t partial_values(const integ_rule_t &rule, const T *fx, T a, T b, uint64_t n,
                              uint64_t first_chunk, uint64_t chunk_count,
                              typename integ_detail::format<T>::partial_t *out)
{
    chunk_cursor<T> c{nullptr, fx};
    const auto f = fx == nullptr ? nullptr : &replay_values<T>;
    return partial<T>(rule, batch_integrand<T>{f, &c}, a, b, n, first_chunk, chunk_count, out);
}

} // namespace

integ_status_t integrate(integ_rule_t rule, integ_arith_t arith, integrand_f f, void *ctx, float a,
                         float b, uint32_t n, float *out)
{
    return whole<float>(rule, arith, scalar_integrand<float>{f, ctx}, a, b, n, out);
}

integ_status_t integrate_batch(integ_rule_t rule, integ_arith_t arith, integrand_batch_f f,
                               void *ctx, float a, float b, uint32_t n, float *out)
{
    return whole<float>(rule, arith, batch_integrand<float>{f, ctx}, a, b, n, out);
}

integ_status_t integrate64(integ_rule_t rule, integ_arith_t arith, integrand64_f f, void *ctx,
                           double a, double b, uint64_t n, double *out)
{
    return whole<double>(rule, arith, scalar_integrand<double>{f, ctx}, a, b, n, out);
}

integ_status_t integrate64_batch(integ_rule_t rule, integ_arith_t arith, integrand64_batch_f f,
                                 void *ctx, double a, double b, uint64_t n, double *out)
{
    return whole<double>(rule, arith, batch_integrand<double>{f, ctx}, a, b, n, out);
}

integ_status_t integrate_partial(integ_rule_t rule, integrand_f f, void *ctx, float a, float b,
                                 uint32_t n, uint32_t first_chunk, uint32_t chunk_count,
                                 integ_partial_t *out)
{
    return partial<float>(rule, scalar_integrand<float>{f, ctx}, a, b, n, first_chunk, chunk_count, out);
}

integ_status_t integrate_partial_batch(integ_rule_t rule, integrand_batch_f f, void *ctx, float a,
                                       float b, uint32_t n, uint32_t first_chunk,
                                       uint32_t chunk_count, integ_partial_t *out)
{
    return partial<float>(rule, batch_integrand<float>{f, ctx}, a, b, n, first_chunk, chunk_count, out);
}

integ_status_t integrate64_partial(integ_rule_t rule, integrand64_f f, void *ctx, double a, double b,
                                   uint64_t n, uint64_t first_chunk, uint64_t chunk_count,
                                   integ_partial64_t *out)
{
    return partial<double>(rule, scalar_integrand<double>{f, ctx}, a, b, n, first_chunk, chunk_count, out);
}

integ_status_t integrate64_partial_batch(integ_rule_t rule, integrand64_batch_f f, void *ctx,
                                         double a, double b, uint64_t n, uint64_t first_chunk,
                                         uint64_t chunk_count, integ_partial64_t *out)
{
    return partial<double>(rule, batch_integrand<double>{f, ctx}, a, b, n, first_chunk, chunk_count, out);
}

uint64_t integ_chunk_points(integ_rule_t rule, uint32_t n, uint32_t first_chunk, uint32_t chunk_count)
{
    return chunk_points<float>(rule, n, first_chunk, chunk_count);
}

uint64_t integ_chunk_points64(integ_rule_t rule, uint64_t n, uint64_t first_chunk, uint64_t chunk_count)
{
    return chunk_points<double>(rule, n, first_chunk, chunk_count);
}

integ_status_t integ_chunk_abscissae(integ_rule_t rule, float a, float b, uint32_t n,
                                     uint32_t first_chunk, uint32_t chunk_count, float *x)
{
    return chunk_abscissae<float>(rule, a, b, n, first_chunk, chunk_count, x);
}

integ_status_t integ_chunk_abscissae64(integ_rule_t rule, double a, double b, uint64_t n,
                                       uint64_t first_chunk, uint64_t chunk_count, double *x)
{
    return chunk_abscissae<double>(rule, a, b, n, first_chunk, chunk_count, x);
}

integ_status_t integrate_partial_values(integ_rule_t rule, const float *fx, float a, float b,
                                        uint32_t n, uint32_t first_chunk, uint32_t chunk_count,
                                        integ_partial_t *out)
{
    return partial_values<float>(rule, fx, a, b, n, first_chunk, chunk_count, out);
}

integ_status_t integrate64_partial_values(integ_rule_t rule, const double *fx, double a, double b,
                                          uint64_t n, uint64_t first_chunk, uint64_t chunk_count,
                                          integ_partial64_t *out)
{
    return partial_values<double>(rule, fx, a, b, n, first_chunk, chunk_count, out);
}

const char *integ_status_str(integ_status_t status)
{
    switch (int32_t(enum_value(status))) {
    case INTEG_TOL_NOT_MET:
        return "tolerance not met: the value and error are the best found";
    case INTEG_OK:
        return "ok";
    case INTEG_ERR_BAD_ARGS:
        return "refused: bad arguments";
    case INTEG_ERR_N_EVEN_REQUIRED:
        return "refused: Simpson's rule needs an even n";
    case INTEG_ERR_PARTIAL:
        return "refused: partials of different integrals, or not covering each chunk once";
    default:
        return "unknown status";
    }
}

#define INTEG_STRINGIFY(x) #x
#define INTEG_VERSION_STRING(major, minor, patch)                                                  \
    INTEG_STRINGIFY(major) "." INTEG_STRINGIFY(minor) "." INTEG_STRINGIFY(patch)

// The header's version as this library was compiled with it.
const char *integ_version(void)
{
    return INTEG_VERSION_STRING(INTEG_VERSION_MAJOR, INTEG_VERSION_MINOR, INTEG_VERSION_PATCH);
}
