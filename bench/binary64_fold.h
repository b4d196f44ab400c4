// The compensated batch path as it was before the exact accumulator: eight
// TwoSum float lanes folded into binary64 totals every 4096 points, the
// result h * total rounded from binary64.  Kept here only as a baseline for
// bench_rules, in a translation unit of its own so that, like the library,
// it sees the integrand only through a function pointer.
#ifndef INTEGRATE_BENCH_BINARY64_FOLD_H
#define INTEGRATE_BENCH_BINARY64_FOLD_H

#include "integrate.h"

// As integrate_batch(rule, INTEG_COMPENSATED, ...) computed it then, for
// valid arguments only (a < b finite, n >= 1, n even for Simpson).
float binary64_fold_batch(integ_rule_t rule, integrand_batch_f f, void *ctx, float a, float b,
                          uint32_t n);

#endif
