// The speed-up of one compensated integral split into partials over 1, 2, 4
// and 8 threads.
//
// The integrand costs about 0.2 microseconds per point (a chain of float
// operations whose length is calibrated at start-up), so that the points, not
// the threads' start or the merge, set the time.  n = 2^20 midpoint points
// are 256 chunks; each thread takes a contiguous share of them through
// integrate_partial_batch, the shares are merged with integ_partial_merge and
// rounded with integ_partial_result.  Every thread count must give the bits of
// integrate(...) on one thread: the program fails otherwise.  It prints the
// fastest wall time of the repetitions for each count, the speed-up over one
// thread, the cores it saw, and whether 8 threads reach 6 times one thread
// (only measurable with 8 cores or more).  Beside each it times the bare
// integrand over the same shares, which shows how far the machine itself
// scales.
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

// Read on every call, so the compiler can neither fold nor shorten the loop;
// the values measured without the library end in g_sink, so they are computed.
volatile uint32_t g_rounds = 64;
volatile float g_sink;

// Tends to 32 x, each round a dependent multiply and add; after the hundred
// or so rounds of the calibration the value still carries their roundings.
inline float costly(float x)
{
    const uint32_t rounds = g_rounds;
    float v = x;
    for (uint32_t k = 0; k < rounds; ++k) {
        v = (v * 0.96875f) + x;
    }
    return v;
}

float f_scalar(float x, void *) { return costly(x); }

void f_batch(const float *x, float *fx, uint32_t count, void *)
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
double cost_per_point()
{
    static float x[INTEG_BATCH_MAX], fx[INTEG_BATCH_MAX];
    for (uint32_t i = 0; i < INTEG_BATCH_MAX; ++i) {
        x[i] = float(i + 1) / INTEG_BATCH_MAX;
    }
    double best = 1e30;
    for (int t = 0; t < 5; ++t) {
        const auto t0 = std::chrono::steady_clock::now();
        float sum = 0;
        for (int k = 0; k < 32; ++k) {
            f_batch(x, fx, INTEG_BATCH_MAX, nullptr);
            for (float v : fx) {
                sum = sum + v;
            }
        }
        g_sink = sum;
        const double s = seconds_since(t0) / (32.0 * INTEG_BATCH_MAX);
        best = s < best ? s : best;
    }
    return best;
}

constexpr float kA = 0.0f, kB = 1.0f;
constexpr uint32_t kN = 1u << 20;

// The control: the same shares of points through the bare integrand, with no
// library call, to tell the machine's own scaling from the library's.
double run_bare(unsigned threads)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    std::vector<float> sums(threads);
    const float h = (kB - kA) / float(kN);
    for (unsigned t = 0; t < threads; ++t) {
        const uint32_t first = uint32_t(uint64_t(kN) * t / threads);
        const uint32_t last = uint32_t(uint64_t(kN) * (t + 1) / threads);
        pool.emplace_back([=, &sums] {
            float x[INTEG_BATCH_MAX], fx[INTEG_BATCH_MAX], s = 0;
            for (uint32_t i = first; i < last; i += INTEG_BATCH_MAX) {
                const uint32_t count = last - i < INTEG_BATCH_MAX ? last - i : INTEG_BATCH_MAX;
                for (uint32_t j = 0; j < count; ++j) {
                    x[j] = kA + h * (float(i + j) + 0.5f);
                }
                f_batch(x, fx, count, nullptr);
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
    float sum = 0;
    for (float v : sums) {
        sum = sum + v;
    }
    g_sink = sum;
    return wall;
}

// One run over the given number of threads: the result and its wall time.
bool run(unsigned threads, float *out, double *wall)
{
    const uint32_t chunks = integ_chunk_count(INTEG_MIDPOINT, kN);
    std::vector<integ_partial_t> parts(threads);
    std::vector<integ_status_t> status(threads, INTEG_OK);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        const uint32_t first = uint32_t(uint64_t(chunks) * t / threads);
        const uint32_t last = uint32_t(uint64_t(chunks) * (t + 1) / threads);
        pool.emplace_back([=, &parts, &status] {
            status[t] = integrate_partial_batch(INTEG_MIDPOINT, f_batch, nullptr, kA, kB, kN, first,
                                                last - first, &parts[t]);
        });
    }
    for (std::thread &th : pool) {
        th.join();
    }
    integ_partial_t total;
    std::memset(&total, 0, sizeof total);
    bool ok = true;
    for (unsigned t = 0; t < threads; ++t) {
        ok = ok && status[t] == INTEG_OK && integ_partial_merge(&total, &parts[t]) == INTEG_OK;
    }
    ok = ok && integ_partial_result(&total, out) == INTEG_OK;
    *wall = seconds_since(t0);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 10;
    if (repetitions < 1) {
        std::fprintf(stderr, "usage: bench_parallel [repetitions >= 1]\n");
        return 2;
    }

    // Calibrate the loop to 0.2 microseconds per point, in a few steps: the
    // cost is not quite proportional to the rounds, and the first measurement
    // may catch the processor before it has reached full speed.
    double cost = 0;
    for (int k = 0; k < 4; ++k) {
        cost = cost_per_point();
        if (k < 3) {
            const double rounds = double(g_rounds) * 0.2e-6 / cost;
            g_rounds = !(rounds >= 1) ? 1u : rounds > 1e6 ? 1000000u : uint32_t(rounds + 0.5);
        }
    }

    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("integrand: %.3f us per point (%u rounds); midpoint, compensated, n = 2^20 "
                "(%u chunks); %u cores seen; fastest of %d\n",
                cost * 1e6, unsigned(g_rounds), integ_chunk_count(INTEG_MIDPOINT, kN), cores,
                repetitions);

    float reference;
    const auto t0 = std::chrono::steady_clock::now();
    if (integrate(INTEG_MIDPOINT, INTEG_COMPENSATED, f_scalar, nullptr, kA, kB, kN, &reference) !=
        INTEG_OK) {
        std::printf("integrate refused the integral\n");
        return 1;
    }
    std::printf("integrate on one thread: %.4f s, result %a\n", seconds_since(t0),
                double(reference));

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
            float out = 0;
            double wall;
            if (!run(counts[k], &out, &wall)) {
                std::printf("%u threads: a partial was refused\n", counts[k]);
                same = false;
            } else if (std::memcmp(&out, &reference, sizeof out) != 0) {
                std::printf("%u threads: result %a differs from integrate's\n", counts[k],
                            double(out));
                same = false;
            }
            best[k] = wall < best[k] ? wall : best[k];
            wall = run_bare(counts[k]);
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
        std::printf("goal, 8 threads >= 6x one thread: %s (%.2fx)\n", speedup >= 6 ? "met" : "missed",
                    speedup);
    } else {
        std::printf("goal, 8 threads >= 6x one thread: not measurable here (%u cores)\n", cores);
    }
    std::printf("bits: %s\n", same ? "integrate's at every thread count" : "DIFFERENT (see above)");
    return same ? 0 : 1;
}
