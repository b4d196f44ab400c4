/* Compensated integrals split over OpenMP threads: the chunks of each
 * integral are handed out one at a time (schedule(dynamic)), every thread
 * merges the chunks it gets into its own partial, and the threads' partials
 * are merged into the total in a critical section, in whatever order the
 * threads arrive.  Since partials sum exactly, neither the assignment of
 * chunks nor the merge order can change a bit of the result: it is that of
 * integrate(rule, INTEG_COMPENSATED, ...), and for the binary64 integrals
 * that of integrate64(rule, INTEG_COMPENSATED, ...).
 *
 *   OMP_NUM_THREADS=4 parallel_openmp
 *   parallel_openmp --reference    the same lines from integrate and integrate64,
 *                                  on one thread
 *
 * Prints the lines of parallel_threads: one per integral, the float ones
 * first, the result as a hex float.  A binary64 result outside its closed
 * form's bounds fails the run. */
#include "integrals.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int fail(const struct integral *c, const char *what, int status)
{
    print_failure("parallel_openmp", c, what, status);
    return 1;
}

static int fail64(const struct integral64 *c, const char *what, int status)
{
    print_failure64("parallel_openmp", c, what, status);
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
            int s = integrate_chunks(c, k, 1, &chunk);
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

/* As integrate_parallel, for a binary64 integral. */
static int integrate64_parallel(const struct integral64 *c, double *out)
{
    const uint64_t count = integ_chunk_count64(c->rule, c->n);
    integ_partial64_t total;
    int status = INTEG_OK;
    memset(&total, 0, sizeof total);

#pragma omp parallel
    {
        integ_partial64_t mine;
        int mine_status = INTEG_OK;
        uint64_t k;
        memset(&mine, 0, sizeof mine);

#pragma omp for schedule(dynamic)
        for (k = 0; k < count; ++k) {
            integ_partial64_t chunk;
            int s = integrate64_chunks(c, k, 1, &chunk);
            if (s == INTEG_OK)
                s = integ_partial64_merge(&mine, &chunk);
            if (mine_status == INTEG_OK)
                mine_status = s;
        }

#pragma omp critical
        {
            const int s = integ_partial64_merge(&total, &mine);
            if (status == INTEG_OK)
                status = mine_status != INTEG_OK ? mine_status : s;
        }
    }

    if (status != INTEG_OK)
        return fail64(c, "integrate64_partial or integ_partial64_merge", status);
    status = integ_partial64_result(&total, out);
    return status == INTEG_OK ? 0 : fail64(c, "integ_partial64_result", status);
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
            const int status = integrate_whole(c, &r);
            if (status != INTEG_OK)
                return fail(c, "integrate", status);
        } else if (integrate_parallel(c, &r) != 0) {
            return 1;
        }
        if (print_integral(c, r) != 0)
            return 1;
    }
    for (i = 0; i < INTEGRAL64_COUNT; ++i) {
        const struct integral64 *c = &integrals64[i];
        double r = 0.0;
        if (reference) {
            const int status = integrate64_whole(c, &r);
            if (status != INTEG_OK)
                return fail64(c, "integrate64", status);
        } else if (integrate64_parallel(c, &r) != 0) {
            return 1;
        }
        if (print_integral64("parallel_openmp", c, r) != 0)
            return 1;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
