/* See raw_enums.c. */
#ifndef INTEGRATE_TESTS_RAW_ENUMS_H
#define INTEGRATE_TESTS_RAW_ENUMS_H

#include "integrate.h"

#ifdef __cplusplus
extern "C" {
#endif

integ_status_t integrate_raw(int rule, int arith, integrand_f f, void *ctx, float a, float b,
                             uint32_t n, float *out);
integ_status_t integrate_batch_raw(int rule, int arith, integrand_batch_f f, void *ctx, float a,
                                   float b, uint32_t n, float *out);
const char *integ_status_str_raw(int status);

#ifdef __cplusplus
}
#endif

#endif
