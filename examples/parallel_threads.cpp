// Compensated integrals split over std::thread: each thread evaluates one
// contiguous range of every integral's chunks into its own partial, and the
// main thread merges them.  Since partials sum exactly, the result has the bits
// of integrate(rule, INTEG_COMPENSATED, ...) whatever the thread count, and
// for the binary64 integrals those of integrate64(rule, INTEG_COMPENSATED,
// ...).
//
//   parallel_threads [THREADS]    THREADS defaults to the hardware's count
//   parallel_threads --reference  the same lines from integrate and integrate64,
//                                 on one thread
//
// Prints one line per integral, the float ones first, the result as a hex
// float, so that the outputs of any two runs compare byte for byte.  A
// binary64 result outside its closed form's bounds fails the run.

#include "integrals.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kCount = INTEGRAL_COUNT;
constexpr size_t kCount64 = INTEGRAL64_COUNT;

// Thread `thread` of `threads` takes chunks [count * thread / threads,
// count * (thread + 1) / threads) of every integral; an empty range leaves
// the empty partial, which merges as nothing.  A binary64 integral has at
// most 2^51 + 1 chunks (2^63 + 1 points, 2^12 to a chunk), so with at most
// 4096 threads the products stay below 2^64.
integ_status_t evaluate_share(unsigned thread, unsigned threads, integ_partial_t *partials,
                              integ_partial64_t *partials64)
{
    for (size_t i = 0; i < kCount; ++i) {
        const integral &c = integrals[i];
        const uint64_t count = integ_chunk_count(c.rule, c.n);
        const uint32_t first = uint32_t(count * thread / threads);
        const uint32_t end = uint32_t(count * (thread + 1) / threads);
        std::memset(&partials[i], 0, sizeof partials[i]);
        if (first == end)
            continue;
        const integ_status_t status = integrate_chunks(&c, first, end - first, &partials[i]);
        if (status != INTEG_OK)
            return status;
    }
    for (size_t i = 0; i < kCount64; ++i) {
        const integral64 &c = integrals64[i];
        const uint64_t count = integ_chunk_count64(c.rule, c.n);
        const uint64_t first = count * thread / threads;
        const uint64_t end = count * (thread + 1) / threads;
        std::memset(&partials64[i], 0, sizeof partials64[i]);
        if (first == end)
            continue;
        const integ_status_t status = integrate64_chunks(&c, first, end - first, &partials64[i]);
        if (status != INTEG_OK)
            return status;
    }
    return INTEG_OK;
}

int fail(const integral &c, const char *what, integ_status_t status)
{
    print_failure("parallel_threads", &c, what, status);
    return 1;
}

int fail(const integral64 &c, const char *what, integ_status_t status)
{
    print_failure64("parallel_threads", &c, what, status);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    bool reference = false;
    unsigned threads = std::thread::hardware_concurrency();
    if (argc > 2) {
        std::fprintf(stderr, "usage: parallel_threads [THREADS | --reference]\n");
        return 2;
    }
    if (argc == 2) {
        char *end = nullptr;
        const unsigned long value = std::strtoul(argv[1], &end, 10);
        if (std::strcmp(argv[1], "--reference") == 0) {
            reference = true;
        } else if (argv[1][0] < '1' || argv[1][0] > '9' || *end != '\0' || value > 4096) {
            std::fprintf(stderr, "parallel_threads: THREADS must be 1 to 4096, not %s\n", argv[1]);
            return 2;
        } else {
            threads = unsigned(value);
        }
    }
    if (threads == 0)
        threads = 1;

    if (reference) {
        for (const integral &c : integrals) {
            float r = 0.0f;
            const integ_status_t status = integrate_whole(&c, &r);
            if (status != INTEG_OK)
                return fail(c, "integrate", status);
            if (print_integral(&c, r) != 0)
                return 1;
        }
        for (const integral64 &c : integrals64) {
            double r = 0.0;
            const integ_status_t status = integrate64_whole(&c, &r);
            if (status != INTEG_OK)
                return fail(c, "integrate64", status);
            if (print_integral64("parallel_threads", &c, r) != 0)
                return 1;
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // partials[t * kCount + i]: thread t's share of integral i; partials64
    // likewise for the binary64 integrals.
    std::vector<integ_partial_t> partials(threads * kCount);
    std::vector<integ_partial64_t> partials64(threads * kCount64);
    std::vector<integ_status_t> statuses(threads, INTEG_OK);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            statuses[t] =
                evaluate_share(t, threads, &partials[t * kCount], &partials64[t * kCount64]);
        });
    for (std::thread &worker : pool)
        worker.join();
    for (unsigned t = 0; t < threads; ++t) {
        if (statuses[t] != INTEG_OK) {
            std::fprintf(stderr, "parallel_threads: thread %u: integrate_partial or "
                         "integrate64_partial failed with status %d\n", t, int(statuses[t]));
            return 1;
        }
    }

    for (size_t i = 0; i < kCount; ++i) {
        const integral &c = integrals[i];
        integ_partial_t total;
        std::memset(&total, 0, sizeof total);
        for (unsigned t = 0; t < threads; ++t) {
            const integ_status_t status = integ_partial_merge(&total, &partials[t * kCount + i]);
            if (status != INTEG_OK)
                return fail(c, "integ_partial_merge", status);
        }
        float r = 0.0f;
        const integ_status_t status = integ_partial_result(&total, &r);
        if (status != INTEG_OK)
            return fail(c, "integ_partial_result", status);
        if (print_integral(&c, r) != 0)
            return 1;
    }
    for (size_t i = 0; i < kCount64; ++i) {
        const integral64 &c = integrals64[i];
        integ_partial64_t total;
        std::memset(&total, 0, sizeof total);
        for (unsigned t = 0; t < threads; ++t) {
            const integ_status_t status =
                integ_partial64_merge(&total, &partials64[t * kCount64 + i]);
            if (status != INTEG_OK)
                return fail(c, "integ_partial64_merge", status);
        }
        double r = 0.0;
        const integ_status_t status = integ_partial64_result(&total, &r);
        if (status != INTEG_OK)
            return fail(c, "integ_partial64_result", status);
        if (print_integral64("parallel_threads", &c, r) != 0)
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
