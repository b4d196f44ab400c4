/* See raw_enums.c. */
#ifndef INTEGRATE_TESTS_RAW_ENUMS_H
#define INTEGRATE_TESTS_RAW_ENUMS_H

#include "integrate.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lets C++ tests hand the library out-of-range rules, arithmetics and statuses: each wrapper takes
   them as plain int, casts them in C and forwards the other arguments unchanged, so any refusal
   comes from the library itself. */
integ_status_t integrate_raw(int rule, int arith, integrand_f f, void *ctx, float a, float b,
                             uint32_t n, float *out);
integ_status_t integrate_batch_raw(int rule, int arith, integrand_batch_f f, void *ctx, float a,
                                   float b, uint32_t n, float *out);
const char *integ_status_str_raw(int status);
integ_status_t integrate64_raw(int rule, int arith, integrand64_f f, void *ctx, double a,
                               double b, uint64_t n, double *out);
integ_status_t integrate64_batch_raw(int rule, int arith, integrand64_batch_f f, void *ctx,
                                     double a, double b, uint64_t n, double *out);
/* There is no arith parameter because integrate64_partial takes none; the range covers chunk_count
   chunks starting at first_chunk. */
integ_status_t integrate64_partial_raw(int rule, integrand64_f f, void *ctx, double a, double b,
                                       uint64_t n, uint64_t first_chunk, uint64_t chunk_count,
                                       integ_partial64_t *out);
integ_status_t integrate64_partial_batch_raw(int rule, integrand64_batch_f f, void *ctx, double a,
                                             double b, uint64_t n, uint64_t first_chunk,
                                             uint64_t chunk_count, integ_partial64_t *out);
/* With no status to return, 0 marks a refusal, as for rule 3 or n = 0; trapezoid with n = 4096 has
   4097 points, hence 2 chunks. */
uint64_t integ_chunk_count64_raw(int rule, uint64_t n);

#ifdef __cplusplus
}
#endif

#endif
