/* Shared by parallel_threads, parallel_openmp and parallel_mpi: the integrals,
 * the calls that evaluate them and the line each prints, so that the three
 * programs' lines compare byte for byte.  Valid C11 and C++17. */
#ifndef EXAMPLES_INTEGRALS_H
#define EXAMPLES_INTEGRALS_H

#include "integrate.h"

#include <stdint.h>
#include <stdio.h>

/* x^3 - 2x + 1.  One operation per statement: each result is rounded to float
 * where it is stored, whatever the compiler's evaluation format (where C
 * evaluates float expressions in double, +, -, * and / of floats round to the
 * same float). */
static float cubic(float x, void *ctx)
{
    const float square = x * x;
    const float cube = square * x;
    const float twice = 2.0f * x;
    const float difference = cube - twice;
    (void)ctx;
    return difference + 1.0f;
}

/* 4 / (1 + x^2), whose integral over [0, 1] is pi. */
static void pi_slope(const float *x, float *fx, uint32_t count, void *ctx)
{
    uint32_t i;
    (void)ctx;
    for (i = 0; i < count; ++i) {
        const float square = x[i] * x[i];
        const float denominator = 1.0f + square;
        fx[i] = 4.0f / denominator;
    }
}

struct integral {
    integ_rule_t rule;
    const char *rule_name;
    uint32_t n;
    integrand_f f;           /* the scalar integrand, or null */
    integrand_batch_f batch; /* else the batch integrand */
    const char *label;
    float a, b;
};

/* n = 100 fits one chunk; 1000000 ends in a partly filled chunk; 2^20 fills
 * 256 chunks exactly (midpoint) or leaves point n alone in the last one. */
#define CUBIC cubic, NULL, "x^3-2x+1 on [-1,3]", -1.0f, 3.0f
#define PI NULL, pi_slope, "4/(1+x^2) on [0,1]", 0.0f, 1.0f
static const struct integral integrals[] = {
    {INTEG_MIDPOINT, "midpoint", 100, PI},
    {INTEG_MIDPOINT, "midpoint", 1000000, CUBIC},
    {INTEG_MIDPOINT, "midpoint", 1u << 20, PI},
    {INTEG_TRAPEZOID, "trapezoid", 100, CUBIC},
    {INTEG_TRAPEZOID, "trapezoid", 1000000, PI},
    {INTEG_TRAPEZOID, "trapezoid", 1u << 20, CUBIC},
    {INTEG_SIMPSON, "simpson", 100, PI},
    {INTEG_SIMPSON, "simpson", 1000000, CUBIC},
    {INTEG_SIMPSON, "simpson", 1u << 20, PI},
};
#undef CUBIC
#undef PI
#define INTEGRAL_COUNT (sizeof integrals / sizeof integrals[0])

/* The whole integral c in one call, as the single-threaded reference. */
static integ_status_t integrate_whole(const struct integral *c, float *out)
{
    return c->f ? integrate(c->rule, INTEG_COMPENSATED, c->f, NULL, c->a, c->b, c->n, out)
                : integrate_batch(c->rule, INTEG_COMPENSATED, c->batch, NULL, c->a, c->b, c->n,
                                  out);
}

/* Chunks [first, first + count) of integral c into *out. */
static integ_status_t integrate_chunks(const struct integral *c, uint32_t first, uint32_t count,
                                       integ_partial_t *out)
{
    return c->f ? integrate_partial(c->rule, c->f, NULL, c->a, c->b, c->n, first, count, out)
                : integrate_partial_batch(c->rule, c->batch, NULL, c->a, c->b, c->n, first,
                                          count, out);
}

/* The line of integral c with result r; 0 if printed, else 1. */
static int print_integral(const struct integral *c, float r)
{
    return printf("%s n=%u %s: %a\n", c->rule_name, (unsigned)c->n, c->label, (double)r) < 0;
}

/* Says on stderr that the call `what` on integral c failed. */
static void print_failure(const char *program, const struct integral *c, const char *what,
                          int status)
{
    fprintf(stderr, "%s: %s n=%u: %s failed with status %d\n", program, c->rule_name,
            (unsigned)c->n, what, status);
}

#endif
