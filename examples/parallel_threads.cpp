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

#include "integrate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// x^3 - 2x + 1.  One operation per statement: each result is rounded to float
// where it is stored, whatever the compiler's evaluation format.
float cubic(float x, void *)
{
    const float square = x * x;
    const float cube = square * x;
    const float twice = 2.0f * x;
    const float difference = cube - twice;
    return difference + 1.0f;
}

// 4 / (1 + x^2), whose integral over [0, 1] is pi.
void pi_slope(const float *x, float *fx, uint32_t count, void *)
{
    for (uint32_t i = 0; i < count; ++i) {
        const float square = x[i] * x[i];
        const float denominator = 1.0f + square;
        fx[i] = 4.0f / denominator;
    }
}

struct integral {
    integ_rule_t rule;
    const char *rule_name;
    uint32_t n;
    integrand_f f;           // the scalar integrand, or null
    integrand_batch_f batch; // else the batch integrand
    const char *label;
    float a, b;
};

// n = 100 fits one chunk; 1000000 ends in a partly filled chunk; 2^20 fills
// 256 chunks exactly (midpoint) or leaves point n alone in the last one.
#define CUBIC cubic, nullptr, "x^3-2x+1 on [-1,3]", -1.0f, 3.0f
#define PI nullptr, pi_slope, "4/(1+x^2) on [0,1]", 0.0f, 1.0f
const integral kIntegrals[] = {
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
constexpr size_t kCount = sizeof kIntegrals / sizeof kIntegrals[0];

// Thread `thread` of `threads` takes chunks [count * thread / threads,
// count * (thread + 1) / threads) of every integral; an empty range leaves
// the empty partial, which merges as nothing.
integ_status_t evaluate_share(unsigned thread, unsigned threads, integ_partial_t *partials)
{
    for (size_t i = 0; i < kCount; ++i) {
        const integral &c = kIntegrals[i];
        const uint64_t count = integ_chunk_count(c.rule, c.n);
        const uint32_t first = uint32_t(count * thread / threads);
        const uint32_t end = uint32_t(count * (thread + 1) / threads);
        std::memset(&partials[i], 0, sizeof partials[i]);
        if (first == end)
            continue;
        const integ_status_t status =
            c.f ? integrate_partial(c.rule, c.f, nullptr, c.a, c.b, c.n, first, end - first,
                                    &partials[i])
                : integrate_partial_batch(c.rule, c.batch, nullptr, c.a, c.b, c.n, first,
                                          end - first, &partials[i]);
        if (status != INTEG_OK)
            return status;
    }
    return INTEG_OK;
}

bool print(const integral &c, float r)
{
    return std::printf("%s n=%u %s: %a\n", c.rule_name, unsigned(c.n), c.label, double(r)) > 0;
}

int fail(const integral &c, const char *what, integ_status_t status)
{
    std::fprintf(stderr, "parallel_threads: %s n=%u: %s failed with status %d\n", c.rule_name,
                 unsigned(c.n), what, int(status));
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
        for (const integral &c : kIntegrals) {
            float r = 0.0f;
            const integ_status_t status =
                c.f ? integrate(c.rule, INTEG_COMPENSATED, c.f, nullptr, c.a, c.b, c.n, &r)
                    : integrate_batch(c.rule, INTEG_COMPENSATED, c.batch, nullptr, c.a, c.b,
                                      c.n, &r);
            if (status != INTEG_OK)
                return fail(c, "integrate", status);
            if (!print(c, r))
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
        const integral &c = kIntegrals[i];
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
        if (!print(c, r))
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
