// Partials: any split of a compensated integral into chunk ranges, evaluated
// through either integrand kind and merged in any order, has integrate's
// bits; and whatever does not cover each chunk exactly once is refused.
// (The model's table goes through partials too, in test_reference.cpp.)

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using support::bits;
using support::kRules;

namespace {

// A partial over chunks [first, first + count), through the scalar or the
// batch entry point.
integ_status_t partial_of(const support::rule_t &rule, bool batch, support::quadratic *q, float a,
                          float b, uint32_t n, uint32_t first, uint32_t count, integ_partial_t *out)
{
    if (!batch) {
        return integrate_partial(rule.id, support::f_quadratic, q, a, b, n, first, count, out);
    }
    support::scalar_as_batch s{support::f_quadratic, q};
    return integrate_partial_batch(rule.id, support::adapt, &s, a, b, n, first, count, out);
}

struct integral {
    support::quadratic q;
    float a, b;
    uint32_t n;
};

// Counts on both sides of chunk boundaries (trapezoid and Simpson have
// n + 1 points: n = 4096 puts b alone in a chunk of its own), many chunks,
// and values that cancel.
const integral kIntegrals[] = {
    {{1, 0, 0}, 0.0f, 1.0f, 2},
    {{-1, 3, 50}, -3.0f, 15.0f, 4096},
    {{0.1f, -0.7f, 1.3f}, -0.3f, 2.9f, 4094},
    {{1, 0, -2}, -1.5f, 1.5f, 50000},
    {{6, -10, 0}, -50.0f, -5.0f, 3 * 4096},
    {{1, 0, 0}, 0.0f, 1.0f, 250000},
};

// Random splits into ranges, each range through a random entry point, the
// partials merged in a random tree: the same bits as integrate, every time.
TEST(Partial, AnySplitAndMergeOrderGivesIntegratesBits)
{
    std::mt19937 rng(20261221);
    for (const integral &c : kIntegrals) {
        for (const auto &rule : kRules) {
            support::quadratic q = c.q;
            float expected = 0.0f;
            ASSERT_EQ(integrate(rule.id, INTEG_COMPENSATED, support::f_quadratic, &q, c.a, c.b, c.n,
                                &expected),
                      INTEG_OK);
            const uint32_t chunks = integ_chunk_count(rule.id, c.n);
            ASSERT_GE(chunks, 1u);
            for (int trial = 0; trial < 12; ++trial) {
                SCOPED_TRACE(std::string(rule.name) + " n=" + std::to_string(c.n) + " trial " +
                             std::to_string(trial));
                // Cut points: each chunk boundary with probability 1/2 (trial 0:
                // one range; trial 1: a range per chunk).
                std::vector<integ_partial_t> parts;
                uint32_t first = 0;
                for (uint32_t k = 1; k <= chunks; ++k) {
                    const bool cut = k == chunks || trial == 1 || (trial != 0 && rng() % 2 == 0);
                    if (!cut) {
                        continue;
                    }
                    integ_partial_t p;
                    ASSERT_EQ(partial_of(rule, rng() % 2 == 0, &q, c.a, c.b, c.n, first, k - first, &p),
                              INTEG_OK);
                    parts.push_back(p);
                    first = k;
                }
                // A random merge tree: repeatedly merge two random parts.
                while (parts.size() > 1) {
                    const size_t i = rng() % parts.size();
                    size_t j = rng() % (parts.size() - 1);
                    j += j >= i ? 1 : 0;
                    ASSERT_EQ(integ_partial_merge(&parts[i], &parts[j]), INTEG_OK);
                    parts.erase(parts.begin() + std::ptrdiff_t(j));
                }
                float out = -7.25f;
                ASSERT_EQ(integ_partial_result(&parts[0], &out), INTEG_OK);
                EXPECT_EQ(bits(out), bits(expected)) << std::hexfloat << out << " vs " << expected;
            }
        }
    }
}

// The points of a chunk range are called exactly once each, in increasing
// order, and at the abscissae integrate uses for them.
std::vector<float> *g_seen;

float seeing(float x, void *)
{
    g_seen->push_back(x);
    return 1.0f;
}

TEST(Partial, ChunksCallTheirOwnPointsOfIntegrate)
{
    const uint32_t n = 3 * INTEG_CHUNK + 100;
    for (const auto &rule : kRules) {
        SCOPED_TRACE(rule.name);
        std::vector<float> all, pieces;
        g_seen = &all;
        float out;
        ASSERT_EQ(integrate(rule.id, INTEG_COMPENSATED, seeing, nullptr, -2.0f, 7.0f, n, &out), INTEG_OK);
        g_seen = &pieces;
        integ_partial_t p;
        for (uint32_t k = integ_chunk_count(rule.id, n); k-- > 0;) { // last chunk first
            const size_t before = pieces.size();
            ASSERT_EQ(integrate_partial(rule.id, seeing, nullptr, -2.0f, 7.0f, n, k, 1, &p), INTEG_OK);
            // Put this chunk's calls in front, to rebuild index order.
            std::rotate(pieces.begin(), pieces.begin() + std::ptrdiff_t(before), pieces.end());
        }
        ASSERT_EQ(pieces.size(), all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(bits(pieces[i]), bits(all[i])) << "point " << i;
        }
    }
}

integ_partial_t chunk_partial(integ_rule_t rule, uint32_t n, uint32_t first, uint32_t count,
                              float b = 1.0f)
{
    support::quadratic q{1, 0, 0};
    integ_partial_t p;
    EXPECT_EQ(integrate_partial(rule, support::f_quadratic, &q, 0.0f, b, n, first, count, &p), INTEG_OK);
    return p;
}

// Merges the chunk ranges listed (first, count) into one partial.
integ_partial_t merged(integ_rule_t rule, uint32_t n, std::vector<std::pair<uint32_t, uint32_t>> ranges)
{
    integ_partial_t p = {};
    for (const auto &r : ranges) {
        const integ_partial_t c = chunk_partial(rule, n, r.first, r.second);
        EXPECT_EQ(integ_partial_merge(&p, &c), INTEG_OK);
    }
    return p;
}

// A result needs every chunk exactly once: missing, doubled and substituted
// chunks are refused (10 chunks here), and the coverage checks cannot be
// fooled by a range that overlaps another.
TEST(Partial, CoverageMustBeExact)
{
    const integ_rule_t rule = INTEG_TRAPEZOID;
    const uint32_t n = 10 * INTEG_CHUNK - 1; // 10 chunks of n + 1 points
    ASSERT_EQ(integ_chunk_count(rule, n), 10u);
    struct coverage {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        integ_status_t status;
    };
    const coverage cases[] = {
        {"all, in two ranges", {{0, 4}, {4, 6}}, INTEG_OK},
        {"all, backwards", {{9, 1}, {5, 4}, {0, 5}}, INTEG_OK},
        {"the empty partial", {}, INTEG_ERR_PARTIAL},
        {"the last chunk missing", {{0, 9}}, INTEG_ERR_PARTIAL},
        {"the first chunk missing", {{1, 9}}, INTEG_ERR_PARTIAL},
        {"a middle chunk doubled", {{0, 10}, {4, 1}}, INTEG_ERR_PARTIAL},
        {"overlapping ranges", {{0, 6}, {5, 5}}, INTEG_ERR_PARTIAL},
        {"chunk 3 missing, chunk 7 doubled", {{0, 3}, {4, 6}, {7, 1}}, INTEG_ERR_PARTIAL},
        {"chunks 2 and 6 missing, 3 and 5 doubled (same sum)", {{0, 2}, {3, 3}, {7, 3}, {3, 1}, {5, 1}},
         INTEG_ERR_PARTIAL},
        {"chunks 1 and 7 missing, 5 thrice (same sum of squares)", {{0, 1}, {2, 5}, {8, 2}, {5, 1}, {5, 1}},
         INTEG_ERR_PARTIAL},
        {"everything twice", {{0, 10}, {0, 10}}, INTEG_ERR_PARTIAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const integ_partial_t p = merged(rule, n, c.ranges);
        float out = -7.25f;
        EXPECT_EQ(integ_partial_result(&p, &out), c.status);
        if (c.status != INTEG_OK) {
            EXPECT_EQ(out, -7.25f);
        }
    }
}

TEST(Partial, MergingRefusesOtherIntegralsAndKeepsTheTarget)
{
    const integ_partial_t base = chunk_partial(INTEG_MIDPOINT, 9000, 0, 1);
    const integ_partial_t others[] = {
        chunk_partial(INTEG_TRAPEZOID, 9000, 1, 1), // another rule
        chunk_partial(INTEG_MIDPOINT, 9001, 1, 1),  // another n
        chunk_partial(INTEG_MIDPOINT, 9000, 1, 1, 2.0f), // another b
    };
    for (const auto &o : others) {
        integ_partial_t p = base;
        EXPECT_EQ(integ_partial_merge(&p, &o), INTEG_ERR_PARTIAL);
        EXPECT_EQ(std::memcmp(&p, &base, sizeof p), 0) << "a refused merge changed its target";
    }
    // The empty partial on either side; null pointers.
    integ_partial_t empty = {}, p = {};
    EXPECT_EQ(integ_partial_merge(&p, &base), INTEG_OK);
    EXPECT_EQ(std::memcmp(&p, &base, sizeof p), 0);
    EXPECT_EQ(integ_partial_merge(&p, &empty), INTEG_OK);
    EXPECT_EQ(std::memcmp(&p, &base, sizeof p), 0);
    EXPECT_EQ(integ_partial_merge(nullptr, &base), INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(integ_partial_merge(&p, nullptr), INTEG_ERR_BAD_ARGS);
    float out;
    EXPECT_EQ(integ_partial_result(nullptr, &out), INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(integ_partial_result(&base, nullptr), INTEG_ERR_BAD_ARGS);
    // Merging a partial into itself counts its chunks twice.
    integ_partial_t whole = chunk_partial(INTEG_MIDPOINT, 9000, 0, 3);
    ASSERT_EQ(integ_partial_result(&whole, &out), INTEG_OK);
    EXPECT_EQ(integ_partial_merge(&whole, &whole), INTEG_OK);
    EXPECT_EQ(integ_partial_result(&whole, &out), INTEG_ERR_PARTIAL);
}

// Contents that integrate_partial never writes are refused, not used: a
// foreign format, an unknown rule, a reversed or NaN interval, n = 0, an odd
// Simpson n, unknown flags.
TEST(Partial, ForgedContentsAreRefused)
{
    const integ_partial_t good = chunk_partial(INTEG_SIMPSON, 100, 0, 1);
    float out;
    ASSERT_EQ(integ_partial_result(&good, &out), INTEG_OK);
    const uint32_t nan_bits = 0x7fc00000u, one_bits = 0x3f800000u;
    struct forgery {
        const char *what;
        void (*change)(integ_partial_t &);
    };
    const forgery cases[] = {
        {"format", [](integ_partial_t &p) { p.integral ^= uint64_t(1) << 40; }},
        {"rule 3", [](integ_partial_t &p) { p.integral = (p.integral & ~uint64_t(0xffffffffu)) | 3u; }},
        {"a > b", [](integ_partial_t &p) { p.bounds = (uint64_t(one_bits) << 32) | 0u; }},
        {"NaN b", [](integ_partial_t &p) { p.bounds = nan_bits; }},
        {"n = 0 with chunks", [](integ_partial_t &p) { p.n = 0; }},
        {"odd Simpson n", [](integ_partial_t &p) { p.n = 101; }},
        {"n beyond 32 bits", [](integ_partial_t &p) { p.n += uint64_t(1) << 32; }},
        {"unknown flags", [](integ_partial_t &p) { p.specials = 8; }},
        // No float times 1, 2 or 4 has a unit below 2^-149 = 8 units.
        {"a sum finer than any float", [](integ_partial_t &p) { p.sum[0] |= 4; }},
        {"a sum beyond 2^32 points of 4 FLT_MAX", [](integ_partial_t &p) { p.sum[4] = uint64_t(1) << 62; }},
        {"a negative one", [](integ_partial_t &p) { p.sum[4] = uint64_t(1) << 63; }},
    };
    (void)nan_bits;
    (void)one_bits;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        integ_partial_t p = good;
        c.change(p);
        out = -7.25f;
        EXPECT_EQ(integ_partial_result(&p, &out), INTEG_ERR_PARTIAL);
        EXPECT_EQ(out, -7.25f);
    }
}

// The refusals of integrate, and the chunk range's own: nothing is called or
// written.
float never(float, void *)
{
    ADD_FAILURE() << "a refused call called the integrand";
    return 0.0f;
}

TEST(Partial, RefusedCallsWriteNothing)
{
    struct refusal {
        const char *what;
        integ_rule_t rule;
        bool null_f, null_out;
        float a, b;
        uint32_t n, first, count;
        integ_status_t status;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const refusal cases[] = {
        {"null f", INTEG_MIDPOINT, true, false, 0, 1, 10, 0, 1, INTEG_ERR_BAD_ARGS},
        {"null out", INTEG_MIDPOINT, false, true, 0, 1, 10, 0, 1, INTEG_ERR_BAD_ARGS},
        {"n = 0", INTEG_MIDPOINT, false, false, 0, 1, 0, 0, 1, INTEG_ERR_BAD_ARGS},
        {"a > b", INTEG_TRAPEZOID, false, false, 1, 0, 10, 0, 1, INTEG_ERR_BAD_ARGS},
        {"NaN a", INTEG_TRAPEZOID, false, false, nan, 0, 10, 0, 1, INTEG_ERR_BAD_ARGS},
        {"no chunk", INTEG_MIDPOINT, false, false, 0, 1, 10, 0, 0, INTEG_ERR_BAD_ARGS},
        {"first chunk past the end", INTEG_MIDPOINT, false, false, 0, 1, 4096, 1, 1, INTEG_ERR_BAD_ARGS},
        {"range past the end", INTEG_TRAPEZOID, false, false, 0, 1, 4096, 1, 2, INTEG_ERR_BAD_ARGS},
        {"range wrapping 32 bits", INTEG_TRAPEZOID, false, false, 0, 1, 10 * 4096, 5, UINT32_MAX,
         INTEG_ERR_BAD_ARGS},
        {"odd Simpson n", INTEG_SIMPSON, false, false, 0, 1, 9, 0, 1, INTEG_ERR_N_EVEN_REQUIRED},
        {"odd Simpson n, bad range", INTEG_SIMPSON, false, false, 0, 1, 9, 1, 1, INTEG_ERR_BAD_ARGS},
        {"unknown rule", integ_rule_t(3), false, false, 0, 1, 10, 0, 1, INTEG_ERR_BAD_ARGS},
    };
    for (const auto &c : cases) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (batch ? " (batch)" : ""));
            integ_partial_t p;
            std::memset(&p, 0x5a, sizeof p);
            const integ_partial_t before = p;
            integ_partial_t *out = c.null_out ? nullptr : &p;
            support::scalar_as_batch s{never, nullptr};
            const integ_status_t st =
                batch ? integrate_partial_batch(c.rule, c.null_f ? nullptr : support::adapt, &s, c.a,
                                                c.b, c.n, c.first, c.count, out)
                      : integrate_partial(c.rule, c.null_f ? nullptr : never, nullptr, c.a, c.b, c.n,
                                          c.first, c.count, out);
            EXPECT_EQ(st, c.status);
            EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
        }
    }
}

// NaN and infinite values are flags, not numbers: they survive merging from
// either side, as integrate's result shows them.
float g_inf_at, g_neg_inf_at; // abscissae past which the value is +inf, -inf

float stepping(float x, void *)
{
    const float inf = std::numeric_limits<float>::infinity();
    return x >= g_neg_inf_at ? -inf : x >= g_inf_at ? inf : 1.0f;
}

TEST(Partial, SpecialValuesSurviveMerging)
{
    const float inf = std::numeric_limits<float>::infinity();
    const uint32_t n = 8 * INTEG_CHUNK; // 8 chunks on [0, 8]: chunk k holds [k, k + 1)
    struct special_case {
        float inf_at, neg_inf_at;
        float expected; // NaN: any NaN
    };
    const special_case cases[] = {{2.5f, inf, inf}, {inf, 6.5f, -inf}, {2.5f, 6.5f, std::nanf("")}};
    for (const auto &c : cases) {
        g_inf_at = c.inf_at;
        g_neg_inf_at = c.neg_inf_at;
        float whole;
        ASSERT_EQ(integrate(INTEG_MIDPOINT, INTEG_COMPENSATED, stepping, nullptr, 0.0f, 8.0f, n, &whole),
                  INTEG_OK);
        // Chunks 0-3 and 4-7, merged both ways round.
        integ_partial_t low, high;
        ASSERT_EQ(integrate_partial(INTEG_MIDPOINT, stepping, nullptr, 0.0f, 8.0f, n, 0, 4, &low), INTEG_OK);
        ASSERT_EQ(integrate_partial(INTEG_MIDPOINT, stepping, nullptr, 0.0f, 8.0f, n, 4, 4, &high), INTEG_OK);
        integ_partial_t x = low, y = high;
        ASSERT_EQ(integ_partial_merge(&x, &high), INTEG_OK);
        ASSERT_EQ(integ_partial_merge(&y, &low), INTEG_OK);
        for (const integ_partial_t *p : {&x, &y}) {
            float out;
            ASSERT_EQ(integ_partial_result(p, &out), INTEG_OK);
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(out) && std::isnan(whole)) << out << " " << whole;
            } else {
                EXPECT_EQ(bits(out), bits(c.expected));
                EXPECT_EQ(bits(whole), bits(c.expected));
            }
        }
    }
}

// The chunk count: ceil(points / INTEG_CHUNK), points n or n + 1.
TEST(Partial, ChunkCount)
{
    struct count_case {
        integ_rule_t rule;
        uint32_t n, chunks;
    };
    const count_case cases[] = {
        {INTEG_MIDPOINT, 0, 0},       {INTEG_MIDPOINT, 1, 1},         {INTEG_MIDPOINT, 4096, 1},
        {INTEG_MIDPOINT, 4097, 2},    {INTEG_TRAPEZOID, 4095, 1},     {INTEG_TRAPEZOID, 4096, 2},
        {INTEG_SIMPSON, 8190, 2},     {INTEG_SIMPSON, UINT32_MAX - 1, 1u << 20},
        {INTEG_TRAPEZOID, UINT32_MAX, 1u << 20}, {INTEG_MIDPOINT, UINT32_MAX, 1u << 20},
        {integ_rule_t(3), 10, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(integ_chunk_count(c.rule, c.n), c.chunks) << c.rule << " " << c.n;
    }
}

} // namespace
