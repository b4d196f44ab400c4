// Chunks for array integrands: the abscissae handed out for a range of chunks
// are the points integrate_partial calls f at, in its order; the partial made
// from their values is integrate_partial's, byte for byte; and the refusals
// are its, in its order, in both formats.

#include "integrate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The two formats' entry points, side by side.
template <class T>
struct api;

template <>
struct api<float> {
    using partial = integ_partial_t;
    using count = uint32_t;
    static integ_status_t from_f(integ_rule_t r, integrand_f f, void *ctx, float a, float b, count n,
                                 count first, count k, partial *p)
    {
        return integrate_partial(r, f, ctx, a, b, n, first, k, p);
    }
    static integ_status_t whole(integ_rule_t r, integrand_f f, void *ctx, float a, float b, count n,
                                float *out)
    {
        return integrate(r, INTEG_COMPENSATED, f, ctx, a, b, n, out);
    }
    static uint64_t points(integ_rule_t r, count n, count first, count k)
    {
        return integ_chunk_points(r, n, first, k);
    }
    static integ_status_t abscissae(integ_rule_t r, float a, float b, count n, count first, count k,
                                    float *x)
    {
        return integ_chunk_abscissae(r, a, b, n, first, k, x);
    }
    static integ_status_t values(integ_rule_t r, const float *fx, float a, float b, count n,
                                 count first, count k, partial *p)
    {
        return integrate_partial_values(r, fx, a, b, n, first, k, p);
    }
    static count chunks(integ_rule_t r, count n) { return integ_chunk_count(r, n); }
    static integ_status_t merge(partial *into, const partial *from) { return integ_partial_merge(into, from); }
    static integ_status_t result(const partial *p, float *out) { return integ_partial_result(p, out); }
};

template <>
struct api<double> {
    using partial = integ_partial64_t;
    using count = uint64_t;
    static integ_status_t from_f(integ_rule_t r, integrand64_f f, void *ctx, double a, double b,
                                 count n, count first, count k, partial *p)
    {
        return integrate64_partial(r, f, ctx, a, b, n, first, k, p);
    }
    static integ_status_t whole(integ_rule_t r, integrand64_f f, void *ctx, double a, double b,
                                count n, double *out)
    {
        return integrate64(r, INTEG_COMPENSATED, f, ctx, a, b, n, out);
    }
    static uint64_t points(integ_rule_t r, count n, count first, count k)
    {
        return integ_chunk_points64(r, n, first, k);
    }
    static integ_status_t abscissae(integ_rule_t r, double a, double b, count n, count first,
                                    count k, double *x)
    {
        return integ_chunk_abscissae64(r, a, b, n, first, k, x);
    }
    static integ_status_t values(integ_rule_t r, const double *fx, double a, double b, count n,
                                 count first, count k, partial *p)
    {
        return integrate64_partial_values(r, fx, a, b, n, first, k, p);
    }
    static count chunks(integ_rule_t r, count n) { return integ_chunk_count64(r, n); }
    static integ_status_t merge(partial *into, const partial *from)
    {
        return integ_partial64_merge(into, from);
    }
    static integ_status_t result(const partial *p, double *out) { return integ_partial64_result(p, out); }
};

// A cancelling cubic, and a recorder of the points f is called at.
template <class T>
T cubic(T x)
{
    return (x * x - T(2.5)) * x + T(0.75);
}

template <class T>
struct recorder {
    std::vector<T> seen;
};

template <class T>
T recording_cubic(T x, void *ctx)
{
    static_cast<recorder<T> *>(ctx)->seen.push_back(x);
    return cubic(x);
}

const integ_rule_t kRuleIds[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};

// Counts on both sides of a chunk boundary (n = 4096 leaves trapezoid's and
// Simpson's b alone in the last chunk), a short last chunk, and bounds that
// are not exactly representable fractions.
struct integral {
    double a, b;
    uint32_t n;
};
const integral kIntegrals[] = {
    {0.0, 1.0, 2}, {-3.0, 15.0, 4096}, {-0.3, 2.9, 4094}, {-1.5, 1.7, 3 * 4096 + 100},
};

template <class T>
void check_ranges()
{
    using A = api<T>;
    std::mt19937 rng(20261221);
    for (const integral &c : kIntegrals) {
        const T a = T(c.a), b = T(c.b);
        for (const integ_rule_t rule : kRuleIds) {
            const auto chunks = A::chunks(rule, c.n);
            T expected;
            recorder<T> none;
            ASSERT_EQ(A::whole(rule, recording_cubic<T>, &none, a, b, c.n, &expected), INTEG_OK);
            // Every single chunk, then the whole range, then a random split
            // whose values-partials are merged in reverse.
            std::vector<std::pair<uint64_t, uint64_t>> ranges;
            for (uint64_t k = 0; k < chunks; ++k) {
                ranges.push_back({k, 1});
            }
            ranges.push_back({0, chunks});
            typename A::partial total = {};
            std::vector<typename A::partial> split;
            for (uint64_t first = 0; first < chunks;) {
                const uint64_t k = 1 + rng() % (chunks - first);
                ranges.push_back({first, k});
                first += k;
            }
            for (size_t i = 0; i < ranges.size(); ++i) {
                const auto first = typename A::count(ranges[i].first), k = typename A::count(ranges[i].second);
                SCOPED_TRACE("rule " + std::to_string(rule) + " n=" + std::to_string(c.n) + " chunks [" +
                             std::to_string(first) + ", +" + std::to_string(k) + ")");
                recorder<T> r;
                typename A::partial from_f;
                ASSERT_EQ(A::from_f(rule, recording_cubic<T>, &r, a, b, c.n, first, k, &from_f), INTEG_OK);
                const uint64_t points = A::points(rule, c.n, first, k);
                ASSERT_EQ(points, r.seen.size());
                std::vector<T> x(points + 1, T(-7)); // one sentinel beyond the end
                ASSERT_EQ(A::abscissae(rule, a, b, c.n, first, k, x.data()), INTEG_OK);
                EXPECT_EQ(x.back(), T(-7)) << "written beyond the range's points";
                x.pop_back();
                ASSERT_EQ(std::memcmp(x.data(), r.seen.data(), points * sizeof(T)), 0);
                std::vector<T> fx(points);
                for (size_t j = 0; j < points; ++j) {
                    fx[j] = cubic(x[j]);
                }
                typename A::partial from_values;
                ASSERT_EQ(A::values(rule, fx.data(), a, b, c.n, first, k, &from_values), INTEG_OK);
                EXPECT_EQ(std::memcmp(&from_values, &from_f, sizeof from_f), 0);
                if (i > chunks) { // the random split
                    split.push_back(from_values);
                }
            }
            for (size_t i = split.size(); i-- > 0;) {
                ASSERT_EQ(A::merge(&total, &split[i]), INTEG_OK);
            }
            T out = T(-7);
            ASSERT_EQ(A::result(&total, &out), INTEG_OK);
            EXPECT_EQ(out, expected) << std::hexfloat << out << " vs integrate's " << expected;
        }
    }
}

TEST(Chunks, AbscissaeAndValuesAreThePartialsOwn) { check_ranges<float>(); }
TEST(Chunks, AbscissaeAndValuesAreThePartialsOwn64) { check_ranges<double>(); }

// The refusals of integrate_partial, with x or fx in f's place; nothing is
// written on failure, and the point count is 0 wherever a range is refused
// for its own sake.
template <class T>
void check_refusals()
{
    using A = api<T>;
    using count = typename A::count;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    struct refusal {
        const char *what;
        integ_rule_t rule;
        bool null_array;
        T a, b;
        count n, first, k;
        integ_status_t expected;
        bool no_points; // integ_chunk_points gives 0 too
    };
    const refusal cases[] = {
        {"null array", INTEG_TRAPEZOID, true, 0, 1, 10, 0, 1, INTEG_ERR_BAD_ARGS, false},
        {"n == 0", INTEG_MIDPOINT, false, 0, 1, 0, 0, 1, INTEG_ERR_BAD_ARGS, true},
        {"b == a", INTEG_MIDPOINT, false, 1, 1, 10, 0, 1, INTEG_ERR_BAD_ARGS, false},
        {"NaN bound", INTEG_MIDPOINT, false, nan, 1, 10, 0, 1, INTEG_ERR_BAD_ARGS, false},
        {"no chunks", INTEG_MIDPOINT, false, 0, 1, 10, 0, 0, INTEG_ERR_BAD_ARGS, true},
        {"past the end", INTEG_TRAPEZOID, false, 0, 1, 4096, 1, 2, INTEG_ERR_BAD_ARGS, true},
        {"first beyond", INTEG_MIDPOINT, false, 0, 1, 4096, 1, 1, INTEG_ERR_BAD_ARGS, true},
        {"odd Simpson", INTEG_SIMPSON, false, 0, 1, 11, 0, 1, INTEG_ERR_N_EVEN_REQUIRED, false},
        {"odd Simpson, null array", INTEG_SIMPSON, true, 0, 1, 11, 0, 1, INTEG_ERR_BAD_ARGS, false},
        {"not a rule", integ_rule_t(3), false, 0, 1, 10, 0, 1, INTEG_ERR_BAD_ARGS, true},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<T> x(16, T(-7)), fx(16, T(1));
        EXPECT_EQ(A::abscissae(c.rule, c.a, c.b, c.n, c.first, c.k, c.null_array ? nullptr : x.data()),
                  c.expected);
        EXPECT_EQ(x, std::vector<T>(16, T(-7)));
        typename A::partial p, before;
        std::memset(&p, 0x5a, sizeof p);
        before = p;
        EXPECT_EQ(A::values(c.rule, c.null_array ? nullptr : fx.data(), c.a, c.b, c.n, c.first, c.k, &p),
                  c.expected);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
        if (c.no_points) {
            EXPECT_EQ(A::points(c.rule, c.n, c.first, c.k), 0u);
        }
    }
    // A null partial is refused too, and a valid range counts its points
    // (the last chunk short: trapezoid's n + 1).
    std::vector<T> fx(16, T(1));
    EXPECT_EQ(A::values(INTEG_MIDPOINT, fx.data(), T(0), T(1), 10, 0, 1, nullptr), INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(A::points(INTEG_TRAPEZOID, 3 * INTEG_CHUNK, 2, 2), uint64_t(INTEG_CHUNK + 1));
    EXPECT_EQ(A::points(INTEG_MIDPOINT, 3 * INTEG_CHUNK, 2, 1), uint64_t(INTEG_CHUNK));
}

TEST(Chunks, RefusalsAreThePartialsAndWriteNothing) { check_refusals<float>(); }
TEST(Chunks, RefusalsAreThePartialsAndWriteNothing64) { check_refusals<double>(); }

// Beyond binary32's counts: n = 2^63 in binary64, the last chunk's points.
TEST(Chunks, LargestBinary64Count)
{
    const uint64_t n = INTEG_MAX_N64;
    const uint64_t last = integ_chunk_count64(INTEG_TRAPEZOID, n) - 1;
    EXPECT_EQ(integ_chunk_points64(INTEG_TRAPEZOID, n, last, 1), uint64_t(1)); // b alone: n + 1 = 2^63 + 1
    EXPECT_EQ(integ_chunk_points64(INTEG_TRAPEZOID, n + 1, 0, 1), uint64_t(0));
    double x[2] = {0, -7};
    ASSERT_EQ(integ_chunk_abscissae64(INTEG_TRAPEZOID, -1.0, 2.0, n, last, 1, x), INTEG_OK);
    EXPECT_EQ(x[0], 2.0);
    EXPECT_EQ(x[1], -7.0);
}

} // namespace
