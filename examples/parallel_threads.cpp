// Compensated integrals split over std::thread: each thread evaluates one
// contiguous range of every integral's chunks into its own partial, and the
// main thread merges them.  Since partials sum exactly, the result has the bits
// of integrate(rule, INTEG_COMPENSATED, ...) whatever the thread count.
//
//   parallel_threads [THREADS]    THREADS defaults to the hardware's count
//   parallel_threads --reference  the same lines from integrate, on one thread
//
// Prints one line per integral, the result as a hex float, so that the
// outputs of any two runs compare byte for byte.

#include "integrals.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kCount = INTEGRAL_COUNT;

// Thread `thread` of `threads` takes chunks [count * thread / threads,
// count * (thread + 1) / threads) of every integral; an empty range leaves
// the empty partial, which merges as nothing.
integ_status_t evaluate_share(unsigned thread, unsigned threads, integ_partial_t *partials)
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
    return INTEG_OK;
}

int fail(const integral &c, const char *what, integ_status_t status)
{
    print_failure("parallel_threads", &c, what, status);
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
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // partials[t * kCount + i]: thread t's share of integral i.
    std::vector<integ_partial_t> partials(threads * kCount);
    std::vector<integ_status_t> statuses(threads, INTEG_OK);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(
            [&, t] { statuses[t] = evaluate_share(t, threads, &partials[t * kCount]); });
    for (std::thread &worker : pool)
        worker.join();
    for (unsigned t = 0; t < threads; ++t) {
        if (statuses[t] != INTEG_OK) {
            std::fprintf(stderr, "parallel_threads: thread %u: integrate_partial failed with "
                         "status %d\n", t, int(statuses[t]));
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
    return std::fflush(stdout) == 0 ? 0 : 1;
}
