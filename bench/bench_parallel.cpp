// The speed-up of one compensated integral split into partials over 1, 2, 4
// and 8 threads, in binary32 and in binary64.
//
// The integrand costs about 0.2 microseconds per point (a chain of
// operations in the format whose length is calibrated at start-up), so that
// the points, not the threads' start or the merge, set the time.  n = 2^20
// midpoint points are 256 chunks; each thread takes a contiguous share of
// them through integrate_partial_batch (integrate64_partial_batch), the
// shares are merged with integ_partial_merge (integ_partial64_merge) and
// rounded with integ_partial_result (integ_partial64_result).  Every thread
// count must give the bits of integrate(...) (integrate64) on one thread:
// the program fails otherwise.  It prints, per format, the fastest wall time
// of the repetitions for each count, the speed-up over one thread, the cores
// it saw, and whether 8 threads reach the goal over one thread (6 times in
// binary32, 6.5 times in binary64; only measurable with 8 cores or more).
// Beside each it times the bare integrand over the same shares, which shows
// how far the machine itself scales.
// Usage: bench_parallel [repetitions, default 10; 1 for a brief run]

#include "integrate.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The calls of one format.
template <class T>
struct api;

template <>
struct api<float> {
    using partial_t = integ_partial_t;
    static constexpr const char *name = "binary32";
    static constexpr double goal = 6.0;
    static uint64_t chunks(uint64_t n) { return integ_chunk_count(INTEG_MIDPOINT, uint32_t(n)); }
    static bool whole(integrand_f f, float a, float b, uint64_t n, float *out)
    {
        return integrate(INTEG_MIDPOINT, INTEG_COMPENSATED, f, nullptr, a, b, uint32_t(n), out) ==
               INTEG_OK;
    }
    static bool share(integrand_batch_f f, float a, float b, uint64_t n, uint64_t first,
                     uint64_t count, partial_t *p)
    {
        return integrate_partial_batch(INTEG_MIDPOINT, f, nullptr, a, b, uint32_t(n),
                                       uint32_t(first), uint32_t(count), p) == INTEG_OK;
    }
    static bool merge(partial_t *into, const partial_t *from)
    {
        return integ_partial_merge(into, from) == INTEG_OK;
    }
    static bool result(const partial_t *p, float *out) { return integ_partial_result(p, out) == INTEG_OK; }
};

template <>
struct api<double> {
    using partial_t = integ_partial64_t;
    static constexpr const char *name = "binary64";
    static constexpr double goal = 6.5;
    static uint64_t chunks(uint64_t n) { return integ_chunk_count64(INTEG_MIDPOINT, n); }
    static bool whole(integrand64_f f, double a, double b, uint64_t n, double *out)
    {
        return integrate64(INTEG_MIDPOINT, INTEG_COMPENSATED, f, nullptr, a, b, n, out) == INTEG_OK;
    }
    static bool share(integrand64_batch_f f, double a, double b, uint64_t n, uint64_t first,
                     uint64_t count, partial_t *p)
    {
        return integrate64_partial_batch(INTEG_MIDPOINT, f, nullptr, a, b, n, first, count, p) ==
               INTEG_OK;
    }
    static bool merge(partial_t *into, const partial_t *from)
    {
        return integ_partial64_merge(into, from) == INTEG_OK;
    }
    static bool result(const partial_t *p, double *out)
    {
        return integ_partial64_result(p, out) == INTEG_OK;
    }
};

// Read on every call, so the compiler can neither fold nor shorten the loop;
// the values measured without the library end in the sink, so they are
// computed.  One of each per format: each is calibrated on its own.
template <class T>
struct knobs {
    static volatile uint32_t rounds;
    static volatile T sink;
};
template <class T>
volatile uint32_t knobs<T>::rounds = 64;
template <class T>
volatile T knobs<T>::sink;

// Tends to 32 x, each round a dependent multiply and add; after the hundred
// or so rounds of the calibration the value still carries their roundings.
template <class T>
inline T costly(T x)
{
    const uint32_t rounds = knobs<T>::rounds;
    T v = x;
    for (uint32_t k = 0; k < rounds; ++k) {
        v = (v * T(0.96875)) + x;
    }
    return v;
}

template <class T>
T f_scalar(T x, void *)
{
    return costly(x);
}

template <class T>
void f_batch(const T *x, T *fx, uint32_t count, void *)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = costly(x[i]);
    }
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds per point of the integrand, the fastest of a few tries.
template <class T>
double cost_per_point()
{
    static T x[INTEG_BATCH_MAX], fx[INTEG_BATCH_MAX];
    for (uint32_t i = 0; i < INTEG_BATCH_MAX; ++i) {
        x[i] = T(i + 1) / INTEG_BATCH_MAX;
    }
    double best = 1e30;
    for (int t = 0; t < 5; ++t) {
        const auto t0 = std::chrono::steady_clock::now();
        T sum = 0;
        for (int k = 0; k < 32; ++k) {
            f_batch<T>(x, fx, INTEG_BATCH_MAX, nullptr);
            for (T v : fx) {
                sum = sum + v;
            }
        }
        knobs<T>::sink = sum;
        const double s = seconds_since(t0) / (32.0 * INTEG_BATCH_MAX);
        best = s < best ? s : best;
    }
    return best;
}

constexpr uint64_t kN = uint64_t(1) << 20;

// The control: the same shares of points through the bare integrand, with no
// library call, to tell the machine's own scaling from the library's.
template <class T>
double run_bare(unsigned threads, T a, T b)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    std::vector<T> sums(threads);
    const T h = (b - a) / T(kN);
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t first = kN * t / threads;
        const uint64_t last = kN * (t + 1) / threads;
        pool.emplace_back([=, &sums] {
            T x[INTEG_BATCH_MAX], fx[INTEG_BATCH_MAX], s = 0;
            for (uint64_t i = first; i < last; i += INTEG_BATCH_MAX) {
                const uint32_t count =
                    last - i < INTEG_BATCH_MAX ? uint32_t(last - i) : INTEG_BATCH_MAX;
                for (uint32_t j = 0; j < count; ++j) {
                    x[j] = a + h * (T(i + j) + T(0.5));
                }
                f_batch<T>(x, fx, count, nullptr);
                for (uint32_t j = 0; j < count; ++j) {
                    s = s + fx[j];
                }
            }
            sums[t] = s;
        });
    }
    for (std::thread &th : pool) {
        th.join();
    }
    const double wall = seconds_since(t0);
    T sum = 0;
    for (T v : sums) {
        sum = sum + v;
    }
    knobs<T>::sink = sum;
    return wall;
}

// One run over the given number of threads: the result and its wall time.
template <class T>
bool run(unsigned threads, T a, T b, T *out, double *wall)
{
    using partial_t = typename api<T>::partial_t;
    const uint64_t chunks = api<T>::chunks(kN);
    std::vector<partial_t> parts(threads);
    std::vector<char> ok_share(threads, 1);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t first = chunks * t / threads;
        const uint64_t last = chunks * (t + 1) / threads;
        pool.emplace_back([=, &parts, &ok_share] {
            ok_share[t] = api<T>::share(f_batch<T>, a, b, kN, first, last - first, &parts[t]);
        });
    }
    for (std::thread &th : pool) {
        th.join();
    }
    partial_t total;
    std::memset(&total, 0, sizeof total);
    bool ok = true;
    for (unsigned t = 0; t < threads; ++t) {
        ok = ok && ok_share[t] && api<T>::merge(&total, &parts[t]);
    }
    ok = ok && api<T>::result(&total, out);
    *wall = seconds_since(t0);
    return ok;
}

// Calibrates, measures and prints one format; false when the bits differ.
template <class T>
bool measure(int repetitions)
{
    const T a = 0, b = 1;
    // Calibrate the loop to 0.2 microseconds per point, in a few steps: the
    // cost is not quite proportional to the rounds, and the first measurement
    // may catch the processor before it has reached full speed.
    double cost = 0;
    for (int k = 0; k < 4; ++k) {
        cost = cost_per_point<T>();
        if (k < 3) {
            const double rounds = double(knobs<T>::rounds) * 0.2e-6 / cost;
            knobs<T>::rounds = !(rounds >= 1) ? 1u : rounds > 1e6 ? 1000000u : uint32_t(rounds + 0.5);
        }
    }

    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("%s: integrand %.3f us per point (%u rounds); midpoint, compensated, n = 2^20 "
                "(%llu chunks); %u cores seen; fastest of %d\n",
                api<T>::name, cost * 1e6, unsigned(knobs<T>::rounds),
                (unsigned long long)api<T>::chunks(kN), cores, repetitions);

    T reference;
    const auto t0 = std::chrono::steady_clock::now();
    if (!api<T>::whole(f_scalar<T>, a, b, kN, &reference)) {
        std::printf("%s: the whole integral was refused\n", api<T>::name);
        return false;
    }
    std::printf("%s on one thread: %.4f s, result %a\n",
                sizeof(T) == 4 ? "integrate" : "integrate64", seconds_since(t0), double(reference));

    const unsigned counts[] = {1, 2, 4, 8};
    double best[4], bare[4];
    bool same = true;
    for (int k = 0; k < 4; ++k) {
        best[k] = bare[k] = 1e30;
    }
    // The counts take turns, so that a slow spell of a shared machine falls
    // on all of them.
    for (int r = 0; r < repetitions; ++r) {
        for (int k = 0; k < 4; ++k) {
            T out = 0;
            double wall;
            if (!run<T>(counts[k], a, b, &out, &wall)) {
                std::printf("%u threads: a partial was refused\n", counts[k]);
                same = false;
            } else if (std::memcmp(&out, &reference, sizeof out) != 0) {
                std::printf("%u threads: result %a differs from the whole integral's\n",
                            counts[k], double(out));
                same = false;
            }
            best[k] = wall < best[k] ? wall : best[k];
            wall = run_bare<T>(counts[k], a, b);
            bare[k] = wall < bare[k] ? wall : bare[k];
        }
    }

    std::printf("%-8s %10s %9s   %s\n", "threads", "wall (s)", "speed-up",
                "bare integrand, same shares: wall (s), speed-up");
    for (int k = 0; k < 4; ++k) {
        std::printf("%-8u %10.4f %8.2fx   %10.4f %8.2fx\n", counts[k], best[k], best[0] / best[k],
                    bare[k], bare[0] / bare[k]);
    }
    const double speedup = best[0] / best[3];
    if (cores >= 8) {
        std::printf("%s goal, 8 threads >= %gx one thread: %s (%.2fx)\n", api<T>::name,
                    api<T>::goal, speedup >= api<T>::goal ? "met" : "missed", speedup);
    } else {
        std::printf("%s goal, 8 threads >= %gx one thread: not measurable here (%u cores)\n",
                    api<T>::name, api<T>::goal, cores);
    }
    std::printf("%s bits: %s\n", api<T>::name,
                same ? "the whole integral's at every thread count" : "DIFFERENT (see above)");
    return same;
}

} // namespace

int main(int argc, char **argv)
{
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 10;
    if (repetitions < 1) {
        std::fprintf(stderr, "usage: bench_parallel [repetitions >= 1]\n");
        return 2;
    }
    const bool single = measure<float>(repetitions);
    std::printf("\n");
    const bool dual = measure<double>(repetitions);
    return single && dual ? 0 : 1;
}
