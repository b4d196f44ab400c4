/* integrate, integrate_batch and their binary64 twins (and the binary64
 * partials) called with any int as the rule and the arithmetic, and
 * integ_status_str with any int as the status.  C allows an
 * enumeration to hold any value of its integer type, C++ does not, so the
 * tests reach out-of-range values through C. */
#include "raw_enums.h"

integ_status_t integrate_raw(int rule, int arith, integrand_f f, void *ctx, float a, float b,
                             uint32_t n, float *out)
{
    return integrate((integ_rule_t)rule, (integ_arith_t)arith, f, ctx, a, b, n, out);
}

integ_status_t integrate_batch_raw(int rule, int arith, integrand_batch_f f, void *ctx, float a,
                                   float b, uint32_t n, float *out)
{
    return integrate_batch((integ_rule_t)rule, (integ_arith_t)arith, f, ctx, a, b, n, out);
}

const char *integ_status_str_raw(int status)
{
    return integ_status_str((integ_status_t)status);
}

integ_status_t integrate64_raw(int rule, int arith, integrand64_f f, void *ctx, double a,
                               double b, uint64_t n, double *out)
{
    return integrate64((integ_rule_t)rule, (integ_arith_t)arith, f, ctx, a, b, n, out);
}

integ_status_t integrate64_batch_raw(int rule, int arith, integrand64_batch_f f, void *ctx,
                                     double a, double b, uint64_t n, double *out)
{
    return integrate64_batch((integ_rule_t)rule, (integ_arith_t)arith, f, ctx, a, b, n, out);
}

integ_status_t integrate64_partial_raw(int rule, integrand64_f f, void *ctx, double a, double b,
                                       uint64_t n, uint64_t first_chunk, uint64_t chunk_count,
                                       integ_partial64_t *out)
{
    return integrate64_partial((integ_rule_t)rule, f, ctx, a, b, n, first_chunk, chunk_count, out);
}

integ_status_t integrate64_partial_batch_raw(int rule, integrand64_batch_f f, void *ctx, double a,
                                             double b, uint64_t n, uint64_t first_chunk,
                                             uint64_t chunk_count, integ_partial64_t *out)
{
    return integrate64_partial_batch((integ_rule_t)rule, f, ctx, a, b, n, first_chunk, chunk_count,
                                     out);
}

uint64_t integ_chunk_count64_raw(int rule, uint64_t n)
{
    return integ_chunk_count64((integ_rule_t)rule, n);
}
