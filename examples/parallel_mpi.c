/* Compensated integrals split over MPI ranks: rank r of R evaluates blocks r,
 * r + R, r + 2R, ... of BLOCK chunks each of every integral into one partial
 * per integral, and MPI_Reduce combines the ranks' arrays of partials on rank
 * 0 with a commutative operation that merges them element by element.  Since
 * partials sum exactly, neither the rank count nor the reduction tree MPI
 * chooses can change a bit of the result: it is that of integrate(rule,
 * INTEG_COMPENSATED, ...), and for the binary64 integrals, reduced alike in
 * a second MPI_Reduce, that of integrate64(rule, INTEG_COMPENSATED, ...).
 *
 *   mpiexec -n 4 parallel_mpi
 *   mpiexec -n 1 parallel_mpi --reference    the same lines from integrate and
 *                                            integrate64
 *
 * Rank 0 prints the lines of parallel_threads: one per integral, the float
 * ones first, the result as a hex float.  A binary64 result outside its
 * closed form's bounds fails the run. */
#include "integrals.h"

#include <mpi.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The partials travel as 64-bit words, twelve of them for binary32 and
 * forty-two for binary64, which MPI converts between machines of different
 * endianness. */
_Static_assert(sizeof(integ_partial_t) == 96, "integ_partial_t is not 12 uint64_t words");
_Static_assert(sizeof(integ_partial64_t) == 336, "integ_partial64_t is not 42 uint64_t words");

/* Chunks per block handed to one rank. */
#define BLOCK 4

/* c: the integral, or null where the reduction does not know it. */
static void abort_with(const struct integral *c, const char *what, int status)
{
    if (c)
        print_failure("parallel_mpi", c, what, status);
    else
        fprintf(stderr, "parallel_mpi: %s failed with status %d\n", what, status);
    MPI_Abort(MPI_COMM_WORLD, 1);
}

/* As abort_with, for a binary64 integral. */
static void abort_with64(const struct integral64 *c, const char *what, int status)
{
    if (c)
        print_failure64("parallel_mpi", c, what, status);
    else
        fprintf(stderr, "parallel_mpi: %s failed with status %d\n", what, status);
    MPI_Abort(MPI_COMM_WORLD, 1);
}

/* The reduction: inout[i] += in[i] for each partial.  A failed merge means
 * partials of different integrals met, which no retry can mend. */
static void merge_partials(void *in, void *inout, int *len, MPI_Datatype *type)
{
    const integ_partial_t *from = in;
    integ_partial_t *into = inout;
    int i;
    (void)type;
    for (i = 0; i < *len; ++i) {
        const int status = integ_partial_merge(&into[i], &from[i]);
        if (status != INTEG_OK)
            abort_with(NULL, "integ_partial_merge", status);
    }
}

/* As merge_partials, for binary64 partials. */
static void merge_partials64(void *in, void *inout, int *len, MPI_Datatype *type)
{
    const integ_partial64_t *from = in;
    integ_partial64_t *into = inout;
    int i;
    (void)type;
    for (i = 0; i < *len; ++i) {
        const int status = integ_partial64_merge(&into[i], &from[i]);
        if (status != INTEG_OK)
            abort_with64(NULL, "integ_partial64_merge", status);
    }
}

/* This rank's blocks of integral c. */
static void evaluate_share(const struct integral *c, int rank, int ranks, integ_partial_t *mine)
{
    const uint32_t count = integ_chunk_count(c->rule, c->n);
    uint64_t first;
    memset(mine, 0, sizeof *mine);
    for (first = (uint64_t)rank * BLOCK; first < count; first += (uint64_t)ranks * BLOCK) {
        const uint32_t length = count - first < BLOCK ? (uint32_t)(count - first) : BLOCK;
        integ_partial_t block;
        int status = integrate_chunks(c, (uint32_t)first, length, &block);
        if (status == INTEG_OK)
            status = integ_partial_merge(mine, &block);
        if (status != INTEG_OK)
            abort_with(c, "integrate_partial", status);
    }
}

/* This rank's blocks of binary64 integral c. */
static void evaluate_share64(const struct integral64 *c, int rank, int ranks,
                             integ_partial64_t *mine)
{
    const uint64_t count = integ_chunk_count64(c->rule, c->n);
    uint64_t first;
    memset(mine, 0, sizeof *mine);
    for (first = (uint64_t)rank * BLOCK; first < count; first += (uint64_t)ranks * BLOCK) {
        const uint64_t length = count - first < BLOCK ? count - first : BLOCK;
        integ_partial64_t block;
        int status = integrate64_chunks(c, first, length, &block);
        if (status == INTEG_OK)
            status = integ_partial64_merge(mine, &block);
        if (status != INTEG_OK)
            abort_with64(c, "integrate64_partial", status);
    }
}

int main(int argc, char **argv)
{
    integ_partial_t mine[INTEGRAL_COUNT], total[INTEGRAL_COUNT];
    integ_partial64_t mine64[INTEGRAL64_COUNT], total64[INTEGRAL64_COUNT];
    MPI_Datatype partial_type, partial64_type;
    MPI_Op merge, merge64;
    int rank, ranks, reference;
    size_t i;

    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    reference = argc == 2 && strcmp(argv[1], "--reference") == 0;
    if (argc != 1 && !reference) {
        if (rank == 0)
            fprintf(stderr, "usage: mpiexec -n RANKS parallel_mpi [--reference]\n");
        MPI_Finalize();
        return 2;
    }

    if (reference) {
        for (i = 0; rank == 0 && i < INTEGRAL_COUNT; ++i) {
            const struct integral *c = &integrals[i];
            float r = 0.0f;
            const int status = integrate_whole(c, &r);
            if (status != INTEG_OK)
                abort_with(c, "integrate", status);
            print_integral(c, r);
        }
        for (i = 0; rank == 0 && i < INTEGRAL64_COUNT; ++i) {
            const struct integral64 *c = &integrals64[i];
            double r = 0.0;
            const int status = integrate64_whole(c, &r);
            if (status != INTEG_OK)
                abort_with64(c, "integrate64", status);
            if (print_integral64("parallel_mpi", c, r) != 0)
                MPI_Abort(MPI_COMM_WORLD, 1);
        }
        fflush(stdout);
        MPI_Finalize();
        return 0;
    }

    MPI_Type_contiguous(12, MPI_UINT64_T, &partial_type);
    MPI_Type_commit(&partial_type);
    MPI_Op_create(merge_partials, 1, &merge);
    MPI_Type_contiguous(42, MPI_UINT64_T, &partial64_type);
    MPI_Type_commit(&partial64_type);
    MPI_Op_create(merge_partials64, 1, &merge64);

    for (i = 0; i < INTEGRAL_COUNT; ++i)
        evaluate_share(&integrals[i], rank, ranks, &mine[i]);
    for (i = 0; i < INTEGRAL64_COUNT; ++i)
        evaluate_share64(&integrals64[i], rank, ranks, &mine64[i]);
    MPI_Reduce(mine, total, (int)INTEGRAL_COUNT, partial_type, merge, 0, MPI_COMM_WORLD);
    MPI_Reduce(mine64, total64, (int)INTEGRAL64_COUNT, partial64_type, merge64, 0,
               MPI_COMM_WORLD);

    for (i = 0; rank == 0 && i < INTEGRAL_COUNT; ++i) {
        float r = 0.0f;
        const int status = integ_partial_result(&total[i], &r);
        if (status != INTEG_OK)
            abort_with(&integrals[i], "integ_partial_result", status);
        print_integral(&integrals[i], r);
    }
    for (i = 0; rank == 0 && i < INTEGRAL64_COUNT; ++i) {
        double r = 0.0;
        const int status = integ_partial64_result(&total64[i], &r);
        if (status != INTEG_OK)
            abort_with64(&integrals64[i], "integ_partial64_result", status);
        if (print_integral64("parallel_mpi", &integrals64[i], r) != 0)
            MPI_Abort(MPI_COMM_WORLD, 1);
    }
    fflush(stdout);

    MPI_Op_free(&merge64);
    MPI_Type_free(&partial64_type);
    MPI_Op_free(&merge);
    MPI_Type_free(&partial_type);
    MPI_Finalize();
    return 0;
}
