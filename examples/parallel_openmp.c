/* Compensated integrals split over OpenMP threads: the chunks of each
 * integral are handed out one at a time (schedule(dynamic)), every thread
 * merges the chunks it gets into its own partial, and the threads' partials
 * are merged into the total in a critical section, in whatever order the
 * threads arrive.  Since partials sum exactly, neither the assignment of
 * chunks nor the merge order can change a bit of the result: it is that of
 * integrate(rule, INTEG_COMPENSATED, ...).
 *
 *   OMP_NUM_THREADS=4 parallel_openmp
 *   parallel_openmp --reference    the same lines from integrate, on one thread
 *
 * Prints the lines of parallel_threads: one per integral, the result as a hex
 * float. */
#include "integrate.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* x^3 - 2x + 1.  One operation per statement: each result is rounded to float
 * where it is stored, even where C evaluates float expressions in double
 * (which rounds +, -, * and / of floats to the same float). */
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

static int fail(const struct integral *c, const char *what, int status)
{
    fprintf(stderr, "parallel_openmp: %s n=%u: %s failed with status %d\n", c->rule_name,
            (unsigned)c->n, what, status);
    return 1;
}

/* The whole integral through the chunks, on OpenMP's threads. */
static int integrate_parallel(const struct integral *c, float *out)
{
    const uint32_t count = integ_chunk_count(c->rule, c->n);
    integ_partial_t total;
    int status = INTEG_OK;
    memset(&total, 0, sizeof total);

#pragma omp parallel
    {
        integ_partial_t mine;
        int mine_status = INTEG_OK;
        uint32_t k;
        memset(&mine, 0, sizeof mine);

#pragma omp for schedule(dynamic)
        for (k = 0; k < count; ++k) {
            integ_partial_t chunk;
            int s = c->f ? integrate_partial(c->rule, c->f, NULL, c->a, c->b, c->n, k, 1, &chunk)
                         : integrate_partial_batch(c->rule, c->batch, NULL, c->a, c->b, c->n, k,
                                                   1, &chunk);
            if (s == INTEG_OK)
                s = integ_partial_merge(&mine, &chunk);
            if (mine_status == INTEG_OK)
                mine_status = s;
        }

#pragma omp critical
        {
            const int s = integ_partial_merge(&total, &mine);
            if (status == INTEG_OK)
                status = mine_status != INTEG_OK ? mine_status : s;
        }
    }

    if (status != INTEG_OK)
        return fail(c, "integrate_partial or integ_partial_merge", status);
    status = integ_partial_result(&total, out);
    return status == INTEG_OK ? 0 : fail(c, "integ_partial_result", status);
}

int main(int argc, char **argv)
{
    int reference = 0;
    size_t i;
    if (argc == 2 && strcmp(argv[1], "--reference") == 0) {
        reference = 1;
    } else if (argc != 1) {
        fprintf(stderr, "usage: parallel_openmp [--reference]  (threads: OMP_NUM_THREADS)\n");
        return 2;
    }

    for (i = 0; i < INTEGRAL_COUNT; ++i) {
        const struct integral *c = &integrals[i];
        float r = 0.0f;
        if (reference) {
            const int status =
                c->f ? integrate(c->rule, INTEG_COMPENSATED, c->f, NULL, c->a, c->b, c->n, &r)
                     : integrate_batch(c->rule, INTEG_COMPENSATED, c->batch, NULL, c->a, c->b,
                                       c->n, &r);
            if (status != INTEG_OK)
                return fail(c, "integrate", status);
        } else if (integrate_parallel(c, &r) != 0) {
            return 1;
        }
        if (printf("%s n=%u %s: %a\n", c->rule_name, (unsigned)c->n, c->label, (double)r) < 0)
            return 1;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
