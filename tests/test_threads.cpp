// Every entry point called from 8 threads at once gives the bits it gives
// alone: the library keeps no state.  CI runs this under ThreadSanitizer.

#include "integrate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

float wave(float x, void *ctx)
{
    // Each caller passes its own k through ctx and it is only read here, so concurrent calls share
    // no data.
    const float k = *static_cast<const float *>(ctx);
    const float square = x * x;
    return k * square - x;
}

void wave_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = wave(x[i], ctx);
    }
}

// Every entry point once, each result's bits in order.
std::vector<uint32_t> every_entry_point(float k)
{
    std::vector<float> results;
    float out;
    const uint32_t n = 20000;
    // The comma operator runs the call first, discards its status, then yields the value just
    // written to out.
    results.push_back((midpoint(wave, &k, -1.0f, 2.0f, n, &out), out));
    results.push_back((trapezoid(wave, &k, -1.0f, 2.0f, n, &out), out));
    results.push_back((simpson(wave, &k, -1.0f, 2.0f, n, &out), out));
    for (const integ_rule_t rule : {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON}) {
        for (const integ_arith_t arith : {INTEG_PLAIN, INTEG_COMPENSATED}) {
            results.push_back((integrate(rule, arith, wave, &k, -1.0f, 2.0f, n, &out), out));
            results.push_back((integrate_batch(rule, arith, wave_batch, &k, -1.0f, 2.0f, n, &out), out));
        }
        // The zeroed partial is the start of the sum; chunks merge into it one at a time in index
        // order, even ones from the scalar entry point and odd ones from the batch one.
        integ_partial_t whole = {}, p;
        for (uint32_t c = 0; c < integ_chunk_count(rule, n); ++c) {
            if (c % 2 == 0) {
                integrate_partial(rule, wave, &k, -1.0f, 2.0f, n, c, 1, &p);
            } else {
                integrate_partial_batch(rule, wave_batch, &k, -1.0f, 2.0f, n, c, 1, &p);
            }
            integ_partial_merge(&whole, &p);
        }
        results.push_back((integ_partial_result(&whole, &out), out));
    }
    integ_estimate_t e;
    integrate_tol(wave, &k, -1.0f, 2.0f, 0.0f, 1e-6f, 0, &e);
    results.push_back(e.value);
    results.push_back(e.error);
    integrate_tol_batch(wave_batch, &k, -1.0f, 2.0f, 0.0f, 1e-6f, 0, &e);
    results.push_back(e.value);
    results.push_back(float(e.evaluations));
    results.push_back(float(integ_status_str(INTEG_ERR_PARTIAL)[0]));
    // There are 23 values: 3 direct, 5 for each of 3 rules, and 5 from the tolerance and status
    // calls. Copied as integers they compare by bits, so -0 differs from +0 and a NaN can equal
    // itself.
    std::vector<uint32_t> u(results.size());
    std::memcpy(u.data(), results.data(), sizeof(float) * results.size());
    return u;
}

TEST(Threads, EightAtOnceGiveTheBitsOfOne)
{
    const float ks[8] = {0.5f, 1.0f, 1.5f, 2.0f, -0.5f, 3.0f, 0.1f, 7.0f};
    // together gets its 8 slots up front, so each thread assigns to its own element and the outer
    // vector never reallocates.
    std::vector<std::vector<uint32_t>> alone, together(8);
    for (const float k : ks) {
        alone.push_back(every_entry_point(k));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Each round overwrites the one before, so only the third is compared.
                together[t] = every_entry_point(ks[t]);
            }
        });
    }
    for (std::thread &t : threads) {
        // Joining must precede the comparison, which would otherwise race with the writes to
        // together.
        t.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(together[t], alone[t]) << "thread " << t;
    }
}

} // namespace
