/* Shared by parallel_threads, parallel_openmp and parallel_mpi: the integrals
 * in binary32 and in binary64, the calls that evaluate them and the line each
 * prints, so that the three programs' lines compare byte for byte.  Valid C11
 * and C++17. */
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

/* The binary64 twins of the integrands, one operation per statement as
 * above. */
static double cubic64(double x, void *ctx)
{
    const double square = x * x;
    const double cube = square * x;
    const double twice = 2.0 * x;
    const double difference = cube - twice;
    (void)ctx;
    return difference + 1.0;
}

static void pi_slope64(const double *x, double *fx, uint32_t count, void *ctx)
{
    uint32_t i;
    (void)ctx;
    for (i = 0; i < count; ++i) {
        const double square = x[i] * x[i];
        const double denominator = 1.0 + square;
        fx[i] = 4.0 / denominator;
    }
}

/* What the rule gives for x^3 - 2x + 1 on [-1, 3] with step h in exact
 * arithmetic, with *bound = 0.  The integral is 16; as the fourth derivative
 * vanishes, the Euler-Maclaurin series ends with its h^2 term, which is
 * -h^2/24 (f'(3) - f'(-1)) = -h^2 for the midpoint rule and +2h^2 for the
 * trapezoid rule; Simpson's rule is exact for cubics. */
static double cubic64_rule_value(integ_rule_t rule, double h, double *bound)
{
    *bound = 0.0;
    if (rule == INTEG_MIDPOINT)
        return 16.0 - h * h;
    if (rule == INTEG_TRAPEZOID)
        return 16.0 + 2.0 * h * h;
    return 16.0;
}

/* The integral of 4/(1+x^2) on [0, 1], pi, with the rule's error bound in
 * *bound: (b - a) h^2/24 max|f''| (midpoint), twice that (trapezoid), and
 * (b - a) h^4/180 max|f''''| (Simpson).  On [0, 1] f'' = 8 (3x^2 - 1) /
 * (1+x^2)^3 rises from -8 to 2, and f'''' = 96 (5x^4 - 10x^2 + 1) /
 * (1+x^2)^5 stays within [-41, 96]. */
static double pi_slope64_rule_value(integ_rule_t rule, double h, double *bound)
{
    const double h2 = h * h;
    if (rule == INTEG_MIDPOINT)
        *bound = h2 / 3.0;
    else if (rule == INTEG_TRAPEZOID)
        *bound = 2.0 * h2 / 3.0;
    else
        *bound = 8.0 * h2 * h2 / 15.0;
    return 3.14159265358979323846;
}

struct integral64 {
    integ_rule_t rule;
    const char *rule_name;
    uint64_t n;
    integrand64_f f;           /* the scalar integrand, or null */
    integrand64_batch_f batch; /* else the batch integrand */
    const char *label;
    double a, b;
    /* The rule's value in exact arithmetic, or the integral with the rule's
     * error bound in *bound. */
    double (*rule_value)(integ_rule_t rule, double h, double *bound);
};

/* The float integrals' counts, each with the other integrand, so that every
 * rule and count meets both integrands, and so both integrand kinds, in one
 * format or the other. */
#define CUBIC64 cubic64, NULL, "x^3-2x+1 on [-1,3]", -1.0, 3.0, cubic64_rule_value
#define PI64 NULL, pi_slope64, "4/(1+x^2) on [0,1]", 0.0, 1.0, pi_slope64_rule_value
static const struct integral64 integrals64[] = {
    {INTEG_MIDPOINT, "midpoint", 100, CUBIC64},
    {INTEG_MIDPOINT, "midpoint", 1000000, PI64},
    {INTEG_MIDPOINT, "midpoint", 1u << 20, CUBIC64},
    {INTEG_TRAPEZOID, "trapezoid", 100, PI64},
    {INTEG_TRAPEZOID, "trapezoid", 1000000, CUBIC64},
    {INTEG_TRAPEZOID, "trapezoid", 1u << 20, PI64},
    {INTEG_SIMPSON, "simpson", 100, CUBIC64},
    {INTEG_SIMPSON, "simpson", 1000000, PI64},
    {INTEG_SIMPSON, "simpson", 1u << 20, CUBIC64},
};
#undef CUBIC64
#undef PI64
#define INTEGRAL64_COUNT (sizeof integrals64 / sizeof integrals64[0])

/* The whole binary64 integral c in one call, as the single-threaded
 * reference. */
static integ_status_t integrate64_whole(const struct integral64 *c, double *out)
{
    return c->f ? integrate64(c->rule, INTEG_COMPENSATED, c->f, NULL, c->a, c->b, c->n, out)
                : integrate64_batch(c->rule, INTEG_COMPENSATED, c->batch, NULL, c->a, c->b, c->n,
                                    out);
}

/* Chunks [first, first + count) of binary64 integral c into *out. */
static integ_status_t integrate64_chunks(const struct integral64 *c, uint64_t first,
                                         uint64_t count, integ_partial64_t *out)
{
    return c->f ? integrate64_partial(c->rule, c->f, NULL, c->a, c->b, c->n, first, count, out)
                : integrate64_partial_batch(c->rule, c->batch, NULL, c->a, c->b, c->n, first,
                                            count, out);
}

/* Says on stderr that the call `what` on binary64 integral c failed. */
static void print_failure64(const char *program, const struct integral64 *c, const char *what,
                            int status)
{
    fprintf(stderr, "%s: binary64 %s n=%llu: %s failed with status %d\n", program, c->rule_name,
            (unsigned long long)c->n, what, status);
}

/* Holds result r of binary64 integral c to its closed form, then prints its
 * line; 0 if r passed and the line was printed, else 1 (and a word on
 * stderr if r failed).
 *
 * r may differ from the rule's value in exact arithmetic by the rule's error
 * bound (for pi) and by rounding.  The rounding: r is within half an ulp
 * (and 2^-90 of the magnitudes) of h sum(w_i f(x_i)) for the values f
 * returned; each abscissa lies within 1 ulp of 3, 2^-51, of the exact one,
 * which moves f by less than 25 * 2^-51 < 2^-46 (|f'| <= 25 for the cubic,
 * below 2.6 for the other); f's own roundings stay below 97 * 2^-53 < 2^-46
 * (the cubic's intermediates reach 27, the other's 4); and the weights times
 * h add up to b - a <= 4.  So r lies within 4 (2^-46 + 2^-46) + 2^-49 <
 * 2^-42 of the rule's value.  The allowance, 2^-40, keeps a margin of four
 * and stays far below the difference between rules (3 h^2 > 2^-35 for the
 * cubic at n = 2^20) or a chunk's worth of points. */
static int print_integral64(const char *program, const struct integral64 *c, double r)
{
    const double h = (c->b - c->a) / (double)c->n;
    double bound = 0.0;
    const double expected = c->rule_value(c->rule, h, &bound);
    const double difference = r > expected ? r - expected : expected - r;
    if (!(difference <= bound + 0x1p-40)) {
        fprintf(stderr,
                "%s: binary64 %s n=%llu %s: %a lies %g from the closed form %a, beyond the "
                "rule's error %g and the rounding allowance 2^-40\n",
                program, c->rule_name, (unsigned long long)c->n, c->label, r, difference,
                expected, bound);
        return 1;
    }
    return printf("binary64 %s n=%llu %s: %a\n", c->rule_name, (unsigned long long)c->n,
                  c->label, r) < 0;
}

#endif
