/* Compensated integrals split over MPI ranks: rank r of R evaluates blocks r,
 * r + R, r + 2R, ... of BLOCK chunks each of every integral into one partial
 * per integral, and MPI_Reduce combines the ranks' arrays of partials on rank
 * 0 with a commutative operation that merges them element by element.  Since
 * partials sum exactly, neither the rank count nor the reduction tree MPI
 * chooses can change a bit of the result: it is that of integrate(rule,
 * INTEG_COMPENSATED, ...).
 *
 *   mpiexec -n 4 parallel_mpi
 *   mpiexec -n 1 parallel_mpi --reference    the same lines from integrate
 *
 * Rank 0 prints the lines of parallel_threads: one per integral, the result
 * as a hex float. */
#include "integrals.h"

#include <mpi.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The partial travels as twelve 64-bit words, which MPI converts between
 * machines of different endianness. */
_Static_assert(sizeof(integ_partial_t) == 96, "integ_partial_t is not 12 uint64_t words");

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

int main(int argc, char **argv)
{
    integ_partial_t mine[INTEGRAL_COUNT], total[INTEGRAL_COUNT];
    MPI_Datatype partial_type;
    MPI_Op merge;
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
        fflush(stdout);
        MPI_Finalize();
        return 0;
    }

    MPI_Type_contiguous(12, MPI_UINT64_T, &partial_type);
    MPI_Type_commit(&partial_type);
    MPI_Op_create(merge_partials, 1, &merge);

    for (i = 0; i < INTEGRAL_COUNT; ++i)
        evaluate_share(&integrals[i], rank, ranks, &mine[i]);
    MPI_Reduce(mine, total, (int)INTEGRAL_COUNT, partial_type, merge, 0, MPI_COMM_WORLD);

    for (i = 0; rank == 0 && i < INTEGRAL_COUNT; ++i) {
        float r = 0.0f;
        const int status = integ_partial_result(&total[i], &r);
        if (status != INTEG_OK)
            abort_with(&integrals[i], "integ_partial_result", status);
        print_integral(&integrals[i], r);
    }
    fflush(stdout);

    MPI_Op_free(&merge);
    MPI_Type_free(&partial_type);
    MPI_Finalize();
    return 0;
}
