/* integrate and integrate_batch called with any int as the rule and the
 * arithmetic, and integ_status_str with any int as the status.  C allows an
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
