// The binary64 contract: refusals and their order at every entry point, the
// calls of f (order, count, batches), the compensated arithmetic's accuracy
// against exact sums of the values returned, its special values and
// abscissae against exact integer arithmetic, and the partials (splits,
// merges, refusals, layout), up to n = 2^63.  (The bits against the
// independent model are in test_reference.cpp.)

#include "exact64.h"
#include "raw_enums.h"

#include "integrate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using exact64::big;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kMax = DBL_MAX;
const double kTiny = std::numeric_limits<double>::denorm_min();
const double kSentinel = -12345.5;
constexpr uint64_t kMaxN = INTEG_MAX_N64;
constexpr uint64_t kChunk = INTEG_CHUNK;
// Under an emulator (cross builds) a point costs 30 to 100 times what it does
// natively: there the exact checks of abscissae take every 8th point, the
// accuracy stops short of 3 chunks and the partials try fewer splits.
#ifdef INTEG_TEST_EMULATED
constexpr bool kEmulated = true;
#else
constexpr bool kEmulated = false;
#endif
constexpr size_t kExactStride = kEmulated ? 8 : 1;
const integ_rule_t kRules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};
const char *const kRuleNames[] = {"midpoint", "trapezoid", "simpson"};

uint64_t bits(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

std::string hex(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// A rule's weight of point k as a power of two: midpoint 1; trapezoid 1/2
// at the ends, 1 inside; Simpson 1 at the ends, 4 at odd and 2 at even k.
int weight_log2(integ_rule_t rule, uint64_t k, uint64_t n)
{
    const bool end = k == 0 || k == n;
    switch (rule) {
    case INTEG_MIDPOINT:
        return 0;
    case INTEG_TRAPEZOID:
        return end ? -1 : 0;
    default:
        return end ? 0 : (k & 1) != 0 ? 2 : 1;
    }
}

uint64_t points(integ_rule_t rule, uint64_t n) { return rule == INTEG_MIDPOINT ? n : n + 1; }

// Every call of f, in order: the abscissa and the value returned, which
// value(x, k) gives for the k-th call (1 without it).
struct trace {
    double (*value)(double x, uint64_t k) = nullptr;
    std::vector<double> x, fx;
    int violations = 0; // batch calls that broke the batch contract
};

double traced(double x, void *ctx)
{
    trace *t = static_cast<trace *>(ctx);
    const double v = t->value != nullptr ? t->value(x, t->x.size()) : 1.0;
    t->x.push_back(x);
    t->fx.push_back(v);
    return v;
}

void traced_batch(const double *x, double *fx, uint32_t count, void *ctx)
{
    trace *t = static_cast<trace *>(ctx);
    if (count < 1 || count > INTEG_BATCH_MAX || (fx < x + count && x < fx + count)) {
        ++t->violations;
    }
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = traced(x[i], ctx);
    }
}

// The four binary64 entry points that integrate, as one call: whole integrals
// (first and count unused) or a chunk range, through either integrand kind.
enum entry64 { WHOLE, WHOLE_BATCH, PARTIAL, PARTIAL_BATCH };
const char *const kEntryNames[] = {"integrate64", "integrate64_batch", "integrate64_partial",
                                   "integrate64_partial_batch"};

integ_status_t run(entry64 e, integ_rule_t rule, integ_arith_t arith, trace *t, double a, double b,
                   uint64_t n, double *out, uint64_t first = 0, uint64_t count = 0,
                   integ_partial64_t *p = nullptr)
{
    switch (e) {
    case WHOLE:
        return integrate64(rule, arith, traced, t, a, b, n, out);
    case WHOLE_BATCH:
        return integrate64_batch(rule, arith, traced_batch, t, a, b, n, out);
    case PARTIAL:
        return integrate64_partial(rule, traced, t, a, b, n, first, count, p);
    case PARTIAL_BATCH:
        break;
    }
    return integrate64_partial_batch(rule, traced_batch, t, a, b, n, first, count, p);
}

// ---------------------------------------------------------------------------
// Refusals.

// A refused call must not call f at all: this one throws, so that a call the
// library should have refused ends at its first point rather than running
// through 2^63 of them.
struct called_anyway {};

double never(double, void *) { throw called_anyway{}; }

void never_batch(const double *, double *, uint32_t, void *) { throw called_anyway{}; }

// The refusals in their order: the rule (and for whole integrals the
// arithmetic), then f, out, n (0 or above 2^63), the bounds (!(b > a)), a
// partial's chunk range, and only then Simpson's odd n.  Each row has one
// fault, or several where the order decides the status.
TEST(Binary64Refusals, EveryEntryPointRefusesInOrderWithoutCallingOrWriting)
{
    const int M = INTEG_MIDPOINT, T = INTEG_TRAPEZOID, S = INTEG_SIMPSON;
    const int P = INTEG_PLAIN;
    const integ_status_t BAD = INTEG_ERR_BAD_ARGS, ODD = INTEG_ERR_N_EVEN_REQUIRED;
    const uint64_t top = uint64_t(1) << 51; // chunks of 2^63 points
    struct refusal {
        const char *why;
        int rule, arith;
        bool null_f, null_out;
        double a, b;
        uint64_t n, first, count; // first and count for the partials
        integ_status_t status;
        bool partial_only; // a fault of the chunk range
    };
    const refusal cases[] = {
        {"null f", M, P, true, false, 0, 1, 2, 0, 1, BAD, false},
        {"null out", T, P, false, true, 0, 1, 2, 0, 1, BAD, false},
        {"null f, odd Simpson n", S, P, true, false, 0, 1, 3, 0, 1, BAD, false},
        {"null out, odd Simpson n", S, P, false, true, 0, 1, 3, 0, 1, BAD, false},
        {"n = 0", M, P, false, false, 0, 1, 0, 0, 1, BAD, false},
        {"n = 0, Simpson", S, P, false, false, 0, 1, 0, 0, 1, BAD, false},
        // Above 2^63, with the last chunk such an n would have.
        {"n = 2^63 + 1", M, P, false, false, 0, 1, kMaxN + 1, top, 1, BAD, false},
        {"n = 2^63 + 2, Simpson (even)", S, P, false, false, 0, 1, kMaxN + 2, top, 1, BAD, false},
        {"n = 2^63 + 1, Simpson: the count before its parity", S, P, false, false, 0, 1, kMaxN + 1, top, 1,
         BAD, false},
        {"n = 2^64 - 1", T, P, false, false, 0, 1, UINT64_MAX, 0, 1, BAD, false},
        // 2^63 - 1 passes every check but the parity: the last chunk of n = 2^63 - 1.
        {"n = 2^63 - 1, Simpson", S, P, false, false, 0, 1, kMaxN - 1, top - 1, 1, ODD, false},
        {"a == b", T, P, false, false, 1.5, 1.5, 2, 0, 1, BAD, false},
        {"a == b, subnormal", M, P, false, false, kTiny, kTiny, 2, 0, 1, BAD, false},
        {"-0 against +0", M, P, false, false, -0.0, 0.0, 2, 0, 1, BAD, false},
        {"+0 against -0", T, P, false, false, 0.0, -0.0, 2, 0, 1, BAD, false},
        {"a > b", M, P, false, false, 1, 0, 2, 0, 1, BAD, false},
        {"a one ulp above b", T, P, false, false, std::nextafter(1.0, 2.0), 1, 2, 0, 1, BAD, false},
        {"a > b, odd Simpson n", S, P, false, false, 1, 0, 3, 0, 1, BAD, false},
        {"NaN a", T, P, false, false, kNaN, 1, 2, 0, 1, BAD, false},
        {"NaN b", M, P, false, false, 0, kNaN, 2, 0, 1, BAD, false},
        {"NaN b, odd Simpson n", S, P, false, false, 0, kNaN, 1, 0, 1, BAD, false},
        {"both +inf", M, P, false, false, kInf, kInf, 2, 0, 1, BAD, false},
        {"both -inf", T, P, false, false, -kInf, -kInf, 2, 0, 1, BAD, false},
        {"+inf to -inf", S, P, false, false, kInf, -kInf, 2, 0, 1, BAD, false},
        {"odd Simpson n", S, P, false, false, 0, 1, 9, 0, 1, ODD, false},
        {"odd Simpson n, at the largest odd count's first chunk", S, P, false, false, 0, 1, kMaxN - 1, 0, 1,
         ODD, false},
        // The chunk range.
        {"no chunk", M, P, false, false, 0, 1, 10, 0, 0, BAD, true},
        {"first chunk past the end", M, P, false, false, 0, 1, kChunk, 1, 1, BAD, true},
        {"range past the end", T, P, false, false, 0, 1, kChunk, 1, 2, BAD, true},
        {"range wrapping 64 bits", T, P, false, false, 0, 1, 10 * kChunk, 5, UINT64_MAX, BAD, true},
        {"first chunk beyond 2^32", M, P, false, false, 0, 1, 10, uint64_t(1) << 32, 1, BAD, true},
        {"n = 2^63: the chunk after midpoint's last", M, P, false, false, 0, 1, kMaxN, top, 1, BAD, true},
        {"n = 2^63: trapezoid's last chunk and one more", T, P, false, false, 0, 1, kMaxN, top, 2, BAD,
         true},
        {"n = 2^63: a count that wraps onto the last chunk", T, P, false, false, 0, 1, kMaxN, top,
         UINT64_MAX, BAD, true},
        {"odd Simpson n, range past the end", S, P, false, false, 0, 1, 9, 1, 1, BAD, true},
        {"odd Simpson n, no chunk", S, P, false, false, 0, 1, 9, 0, 0, BAD, true},
        // Enumerations, before anything else.
        {"rule -1", -1, P, false, false, 0, 1, 4, 0, 1, BAD, false},
        {"rule 3", 3, P, false, false, 0, 1, 4, 0, 1, BAD, false},
        {"rule 3, odd n", 3, P, false, false, 0, 1, 5, 0, 1, BAD, false},
        {"rule INT32_MIN", INT32_MIN, P, false, false, 0, 1, 4, 0, 1, BAD, false},
        {"rule INT32_MAX", INT32_MAX, INTEG_COMPENSATED, false, false, 0, 1, 4, 0, 1, BAD, false},
        {"arith -1", M, -1, false, false, 0, 1, 4, 0, 1, BAD, false},
        {"arith 2", T, 2, false, false, 0, 1, 4, 0, 1, BAD, false},
        {"arith 99, odd Simpson n", S, 99, false, false, 0, 1, 5, 0, 1, BAD, false},
        {"rule 3 and arith 2", 3, 2, false, false, 0, 1, 4, 0, 1, BAD, false},
    };
    for (const refusal &c : cases) {
        const bool arith_valid = c.arith == INTEG_PLAIN || c.arith == INTEG_COMPENSATED;
        for (const entry64 e : {WHOLE, WHOLE_BATCH, PARTIAL, PARTIAL_BATCH}) {
            const bool partial = e == PARTIAL || e == PARTIAL_BATCH;
            if ((c.partial_only && !partial) || (partial && !arith_valid)) {
                continue; // a whole integral has no range; a partial no arithmetic
            }
            // Whole integrals of a row with a valid arithmetic in both; the
            // others (and the partials, which have none) once.
            std::vector<int> ariths{c.arith};
            if (!partial && c.arith == INTEG_PLAIN) {
                ariths.push_back(INTEG_COMPENSATED);
            }
            for (const int arith : ariths) {
                SCOPED_TRACE(std::string(kEntryNames[e]) + " arith " + std::to_string(arith) + ": " +
                             c.why);
                double out = kSentinel;
                integ_partial64_t p;
                std::memset(&p, 0x5a, sizeof p);
                const integ_partial64_t before = p;
                integ_status_t st = INTEG_OK;
                try {
                    switch (e) {
                    case WHOLE:
                        st = integrate64_raw(c.rule, arith, c.null_f ? nullptr : never, nullptr, c.a, c.b,
                                             c.n, c.null_out ? nullptr : &out);
                        break;
                    case WHOLE_BATCH:
                        st = integrate64_batch_raw(c.rule, arith, c.null_f ? nullptr : never_batch, nullptr,
                                                   c.a, c.b, c.n, c.null_out ? nullptr : &out);
                        break;
                    case PARTIAL:
                        st = integrate64_partial_raw(c.rule, c.null_f ? nullptr : never, nullptr, c.a, c.b,
                                                     c.n, c.first, c.count, c.null_out ? nullptr : &p);
                        break;
                    case PARTIAL_BATCH:
                        st = integrate64_partial_batch_raw(c.rule, c.null_f ? nullptr : never_batch,
                                                           nullptr, c.a, c.b, c.n, c.first, c.count,
                                                           c.null_out ? nullptr : &p);
                        break;
                    }
                } catch (const called_anyway &) {
                    ADD_FAILURE() << "the integrand was called";
                    continue;
                }
                EXPECT_EQ(st, c.status);
                EXPECT_EQ(bits(out), bits(kSentinel));
                EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << "a refused partial was written";
            }
        }
    }
    // The partials' own operations.
    integ_partial64_t p = {};
    double out = kSentinel;
    EXPECT_EQ(integ_partial64_merge(nullptr, &p), INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(integ_partial64_merge(&p, nullptr), INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(integ_partial64_result(nullptr, &out), INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(integ_partial64_result(&p, nullptr), INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(bits(out), bits(kSentinel));
}

// ceil(points / INTEG_CHUNK) with n or n + 1 points; 0 for n == 0, n beyond
// 2^63 or an unknown rule.
TEST(Binary64Refusals, ChunkCount)
{
    const uint64_t top = uint64_t(1) << 51;
    struct count_case {
        int rule;
        uint64_t n, chunks;
    };
    const count_case cases[] = {
        {INTEG_MIDPOINT, 0, 0},
        {INTEG_MIDPOINT, 1, 1},
        {INTEG_MIDPOINT, kChunk, 1},
        {INTEG_MIDPOINT, kChunk + 1, 2},
        {INTEG_TRAPEZOID, kChunk - 1, 1},
        {INTEG_TRAPEZOID, kChunk, 2},
        {INTEG_SIMPSON, 2 * kChunk - 2, 2},
        {INTEG_MIDPOINT, (uint64_t(1) << 44) + 1, (uint64_t(1) << 32) + 1}, // beyond 32 bits
        {INTEG_MIDPOINT, kMaxN, top},
        {INTEG_TRAPEZOID, kMaxN, top + 1},
        {INTEG_SIMPSON, kMaxN, top + 1},
        {INTEG_TRAPEZOID, kMaxN - 1, top},
        {INTEG_MIDPOINT, kMaxN + 1, 0},
        {INTEG_TRAPEZOID, UINT64_MAX, 0},
        {INTEG_SIMPSON, UINT64_MAX - 1, 0},
        {3, 10, 0},
        {-1, 10, 0},
    };
    for (const count_case &c : cases) {
        EXPECT_EQ(integ_chunk_count64_raw(c.rule, c.n), c.chunks) << "rule " << c.rule << " n " << c.n;
    }
}

// ---------------------------------------------------------------------------
// The calls of f.

// Dyadic grids, where every abscissa and the results are exact: the plain
// rules call in their own orders (trapezoid a, b, the interior; Simpson the
// interior, a, b), the compensated ones in increasing abscissa order.
TEST(Binary64Calls, OrderAndCountOfEveryRule)
{
    struct order_case {
        integ_rule_t rule;
        integ_arith_t arith;
        double a, b;
        uint64_t n;
        std::vector<double> x;
    };
    const integ_arith_t P = INTEG_PLAIN, C = INTEG_COMPENSATED;
    const order_case cases[] = {
        {INTEG_MIDPOINT, P, 1, 3, 1, {2}},
        {INTEG_MIDPOINT, P, 0, 1, 4, {0.125, 0.375, 0.625, 0.875}},
        {INTEG_TRAPEZOID, P, 1, 3, 1, {1, 3}},
        {INTEG_TRAPEZOID, P, 0, 1, 4, {0, 1, 0.25, 0.5, 0.75}},
        {INTEG_SIMPSON, P, 0, 1, 2, {0.5, 0, 1}},
        {INTEG_SIMPSON, P, -2, 2, 4, {-1, 0, 1, -2, 2}},
        {INTEG_MIDPOINT, C, 0, 1, 4, {0.125, 0.375, 0.625, 0.875}},
        {INTEG_TRAPEZOID, C, 1, 3, 1, {1, 3}},
        {INTEG_TRAPEZOID, C, 0, 1, 4, {0, 0.25, 0.5, 0.75, 1}},
        {INTEG_SIMPSON, C, 0, 1, 2, {0, 0.5, 1}},
        {INTEG_SIMPSON, C, -2, 2, 4, {-2, -1, 0, 1, 2}},
    };
    int marker = 0;
    for (const order_case &c : cases) {
        for (const entry64 e : {WHOLE, WHOLE_BATCH}) {
            SCOPED_TRACE(std::string(kEntryNames[e]) + " " + kRuleNames[c.rule] +
                         (c.arith == C ? " compensated" : " plain") + " n=" + std::to_string(c.n));
            trace t;
            double out = kSentinel;
            ASSERT_EQ(run(e, c.rule, c.arith, &t, c.a, c.b, c.n, &out), INTEG_OK);
            EXPECT_EQ(t.x, c.x);
            EXPECT_EQ(t.violations, 0);
            // A constant 1 integrates to b - a under every rule (Simpson's
            // rounded h / 3 still gives 12 * (1 / 3) = 4 and 6 * (1 / 6) = 1).
            EXPECT_EQ(out, c.b - c.a);
        }
    }
    // ctx reaches f unchanged, null included.
    static void *g_seen_ctx;
    g_seen_ctx = nullptr;
    const auto seen = [](double, void *ctx) {
        g_seen_ctx = ctx;
        return 1.0;
    };
    for (void *ctx : {static_cast<void *>(&marker), static_cast<void *>(nullptr)}) {
        for (const integ_arith_t arith : {P, C}) {
            g_seen_ctx = &g_seen_ctx;
            double out;
            ASSERT_EQ(integrate64(INTEG_MIDPOINT, arith, seen, ctx, 0.0, 1.0, 3, &out), INTEG_OK);
            EXPECT_EQ(g_seen_ctx, ctx);
        }
    }
}

double wavy(double x, uint64_t) { return (x * x - 0.3) * x + 1.7; }

// Scalar and batch calls see one sequence of abscissae (the batch calls
// concatenated), with batches of 1 to INTEG_BATCH_MAX points, and give the
// same bits; the count is n or n + 1 however the abscissae drift; the plain
// interior advances by repeated addition of h = (b - a) / n from a + h / 2
// (midpoint) or a + h, and the compensated sequence never decreases.
TEST(Binary64Calls, BatchAndScalarCallsSeeOneSequence)
{
    struct grid {
        double a, b;
        uint64_t n;
    };
    const grid grids[] = {{0, 1, 1},      {0, 1, 2},      {-3, 15, 255},   {-3, 15, 256},
                          {0, 0.1, 4094}, {0, 0.1, 4096}, {-1, 2.5, 8200}, {0, 0.1, 100002}};
    for (const grid &g : grids) {
        for (const integ_rule_t rule : kRules) {
            if (rule == INTEG_SIMPSON && g.n % 2 != 0) {
                continue;
            }
            for (const integ_arith_t arith : {INTEG_PLAIN, INTEG_COMPENSATED}) {
                SCOPED_TRACE(std::string(kRuleNames[rule]) +
                             (arith == INTEG_PLAIN ? " plain" : " compensated") + " on [" + hex(g.a) +
                             ", " + hex(g.b) + "] n=" + std::to_string(g.n));
                trace scalar, batch;
                scalar.value = batch.value = wavy;
                double out_scalar = kSentinel, out_batch = kSentinel;
                ASSERT_EQ(run(WHOLE, rule, arith, &scalar, g.a, g.b, g.n, &out_scalar), INTEG_OK);
                ASSERT_EQ(run(WHOLE_BATCH, rule, arith, &batch, g.a, g.b, g.n, &out_batch), INTEG_OK);
                EXPECT_EQ(bits(out_scalar), bits(out_batch));
                ASSERT_EQ(scalar.x.size(), points(rule, g.n));
                ASSERT_EQ(batch.x.size(), scalar.x.size());
                EXPECT_EQ(batch.violations, 0);
                size_t differ = 0;
                for (size_t i = 0; i < scalar.x.size(); ++i) {
                    differ += bits(scalar.x[i]) != bits(batch.x[i]) ? 1 : 0;
                }
                EXPECT_EQ(differ, 0u) << "abscissae that differ between the entry points";
                const std::vector<double> &x = scalar.x;
                if (arith == INTEG_PLAIN) {
                    // The interior: midpoint's every call, the others' calls
                    // after (trapezoid) or before (Simpson) the two ends.
                    const size_t from = rule == INTEG_TRAPEZOID ? 2 : 0;
                    const size_t to = rule == INTEG_SIMPSON ? x.size() - 2 : x.size();
                    const double h = (g.b - g.a) / double(g.n);
                    double expected = g.a + h * (rule == INTEG_MIDPOINT ? 0.5 : 1.0);
                    size_t off = 0;
                    for (size_t i = from; i < to; ++i) {
                        off += bits(x[i]) != bits(expected) ? 1 : 0;
                        expected = expected + h;
                    }
                    EXPECT_EQ(off, 0u) << "interior abscissae off the repeated addition of h";
                } else {
                    size_t decreasing = 0;
                    for (size_t i = 1; i < x.size(); ++i) {
                        decreasing += x[i] < x[i - 1] ? 1 : 0;
                    }
                    EXPECT_EQ(decreasing, 0u);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The compensated arithmetic against exact arithmetic.

// The exact weighted sum of the values a call returned, sum(w_k f(x_k)), and
// the sum of their magnitudes, in units of 2^-1077 (the calls come in index
// order, so call k is point first_index + k).
struct weighed {
    big sum, magnitude;
};

weighed weigh(integ_rule_t rule, uint64_t n, uint64_t first_index, const std::vector<double> &fx)
{
    weighed w;
    for (size_t k = 0; k < fx.size(); ++k) {
        const big v = big::of_double(fx[k], exact64::kSumShift + weight_log2(rule, first_index + k, n));
        w.sum = w.sum + v;
        w.magnitude = w.magnitude + v.abs();
    }
    return w;
}

// |r - h S| <= 1/2 ulp(r) + 2^-90 h sum(|w f|) with h = (b - a) / (n d),
// d = 3 for Simpson, decided exactly: multiplied out by n d 2^(1077 + 1074 + 90).
::testing::AssertionResult within_bound(double r, const weighed &w, integ_rule_t rule, double a, double b,
                                        uint64_t n)
{
    const big width = big::of_double(b, exact64::kValueShift) - big::of_double(a, exact64::kValueShift);
    const big nd = big::of_unsigned(n) * big(rule == INTEG_SIMPSON ? 3 : 1);
    const big exact_product = w.sum * width; // h S times n d 2^(1077 + 1074)
    const double nearest =
        exact64::nearest(exact_product, nd.shifted(exact64::kSumShift + exact64::kValueShift));
    if (!std::isfinite(r)) {
        return ::testing::AssertionFailure()
               << "result " << hex(r) << ", the exact value rounds to " << hex(nearest);
    }
    const big deviation =
        (big::of_double(r, exact64::kValueShift) * nd).shifted(exact64::kSumShift) - exact_product;
    const big allowed =
        (exact64::ulp_units(r) * nd).shifted(exact64::kSumShift - 1 + 90) + w.magnitude * width;
    if (deviation.abs().shifted(90) <= allowed) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "result " << hex(r) << " beyond the bound; the exact value rounds to " << hex(nearest);
}

// Values chosen so that a sum without its compensation, or a rounding other
// than the one of the exact sum, breaks the bound.
double mixed_l(uint64_t j)
{
    return std::ldexp(1.0 + double((j * 2654435761u) % 1000003u) / 1000003.0, 40);
}

double cancelling(double x, uint64_t k)
{
    // Neighbours of about 2^40 that cancel to within x: the lanes' sums are
    // large and inexact, the integral small.
    return k % 2 == 0 ? mixed_l(k / 2) : x - mixed_l(k / 2);
}

double wide(double x, uint64_t k)
{
    // Magnitudes from 2^-200 to 2^200, of both signs.
    const double v = std::ldexp(0.5 + x, int((k * 37) % 401) - 200);
    return k % 3 == 0 ? -v : v;
}

double near_the_top(double x, uint64_t k)
{
    // Lane sums that overflow, of values that cancel in pairs but for x.
    return k % 2 == 0 ? kMax * (0.75 - 0.125 * x) : -kMax * 0.75 + kMax * 0.125 * x * 0.5;
}

double polynomial(double x, uint64_t) { return ((x * 3.7 - 1.1) * x + 0.3) * x - 0.0625; }

TEST(Binary64Compensated, WithinTheBoundOfTheExactWeightedSum)
{
    struct integrand {
        const char *name;
        double (*value)(double, uint64_t);
        double a, b;
    };
    const integrand integrands[] = {
        {"a cubic", polynomial, -3.0, 15.0},
        {"neighbours cancelling near 2^40", cancelling, 0.0, 1.0},
        {"magnitudes from 2^-200 to 2^200", wide, -1.0, 2.0},
        {"cancelling values near DBL_MAX", near_the_top, 0.0, 0.75},
    };
    for (const integrand &f : integrands) {
        for (const integ_rule_t rule : kRules) {
            for (const uint64_t n : {1u, 2u, 17u, 256u, 4094u, 4096u, 12290u}) {
                if ((rule == INTEG_SIMPSON && n % 2 != 0) || (kEmulated && n > 2 * kChunk)) {
                    continue;
                }
                SCOPED_TRACE(std::string(f.name) + " " + kRuleNames[rule] + " n=" + std::to_string(n));
                trace t;
                t.value = f.value;
                double out = kSentinel;
                ASSERT_EQ(run(WHOLE_BATCH, rule, INTEG_COMPENSATED, &t, f.a, f.b, n, &out), INTEG_OK);
                ASSERT_EQ(t.fx.size(), points(rule, n));
                EXPECT_TRUE(within_bound(out, weigh(rule, n, 0, t.fx), rule, f.a, f.b, n));
            }
        }
    }
}

// Values as they come, through both entry points: `value` at every call but
// those listed.  The expected results are h S for the exact weighted sum S,
// rounded to nearest by hand (on [0, 1] a constant v has S h = v under every
// rule: the weights add up to n, or 3n with h / 3).
TEST(Binary64Compensated, SpecialAndExtremeValues)
{
    const int every = -1;
    // Lane 0: -1.5 2^971, then DBL_MAX at index 16: their sum rounds (a tie)
    // to 2^1024 - 2^972, and TwoSum's t - s to the overflow threshold, a tie
    // that rounds to infinity.  Then 508 times -2^970 in lanes 0 and 8.
    std::vector<std::pair<uint64_t, double>> twosum_overflow = {{0, -0x1.8p+971}, {16, kMax}};
    for (uint64_t k = 24; k <= 4080; k += 8) {
        twosum_overflow.push_back({k, -0x1p+970});
    }
    struct valued_case {
        const char *what;
        int rule; // every: all three
        double a, b;
        uint64_t n;
        double value;
        std::vector<std::pair<uint64_t, double>> odd; // (call index, value)
        double expected;                              // NaN: any NaN
    };
    const valued_case cases[] = {
        {"one NaN", every, 0, 1, 10000, 1, {{5000, kNaN}}, kNaN},
        {"one +inf", every, 0, 1, 10000, 1, {{5000, kInf}}, kInf},
        {"one -inf", every, 0, 1, 10000, 1, {{5000, -kInf}}, -kInf},
        {"+inf and -inf", every, 0, 1, 10000, 1, {{17, kInf}, {5000, -kInf}}, kNaN},
        {"NaN and +inf", every, 0, 1, 10000, 1, {{17, kInf}, {9000, kNaN}}, kNaN},
        // Each lane's sum overflows; S h is v again.
        {"1.5e308 everywhere", every, 0, 1, 10000, 1.5e308, {}, 1.5e308},
        {"DBL_MAX everywhere", every, 0, 1, 10000, kMax, {}, kMax},
        {"two values of DBL_MAX", INTEG_MIDPOINT, 0, 1, 2, 0, {{0, kMax}, {1, kMax}}, kMax},
        // DBL_MAX - DBL_MAX + DBL_MAX, times 1/16.
        {"overflow in both directions",
         INTEG_MIDPOINT,
         0,
         1,
         16,
         0,
         {{0, kMax}, {1, -kMax}, {8, kMax}},
         0x1.fffffffffffffp+1019},
        // 2 DBL_MAX: beyond the range.
        {"a result that overflows", every, 0, 2, 10, kMax, {}, kInf},
        {"a result that overflows, negative", every, 0, 2, 10, -kMax, {}, -kInf},
        // h = 1: DBL_MAX + 2^970 is the overflow threshold 2^1024 - 2^970,
        // a tie between DBL_MAX and 2^1024: to even, infinity.
        {"the overflow threshold", INTEG_MIDPOINT, 0, 2, 2, 0, {{0, kMax}, {1, 0x1p970}}, kInf},
        {"just below the overflow threshold",
         INTEG_MIDPOINT,
         0,
         2,
         2,
         0,
         {{0, kMax}, {1, 0x1.fffffffffffffp969}},
         kMax},
        // S = 2^1024 - 2.5 2^971 - 508 2^970; S / 4096 = 2^1012 - 256.5 2^959,
        // a tie: to the even 2^1012 - 256 2^959.
        {"an overflow inside TwoSum", INTEG_MIDPOINT, 0, 1, 4096, 0, twosum_overflow,
         0x1.fffffffffffp+1011},
        {"the smallest subnormal everywhere", every, 0, 1, 10000, kTiny, {}, kTiny},
        // h = 2^-1074: half a unit, a tie to even 0; 1.5 and 2.5 units to 2.
        {"half the smallest subnormal", INTEG_MIDPOINT, 0, kTiny, 1, 0.5, {}, 0.0},
        {"1.5 units of the smallest subnormal", INTEG_MIDPOINT, 0, kTiny, 1, 1.5, {}, 0x1p-1073},
        {"2.5 units of the smallest subnormal", INTEG_MIDPOINT, 0, kTiny, 1, 2.5, {}, 0x1p-1073},
        // (8.5 + 2^-1073) 2^-1074 / 17 = 2^-1075 + 2^-2147 / 17: above the tie
        // by less than any unit of the sum; only the division's remainder tells.
        {"just above a tie", INTEG_MIDPOINT, 0, kTiny, 17, 0, {{0, 8.5}, {1, 0x1p-1073}}, kTiny},
        // 3 2^-1000 2^-75 = 1.5 2^-1074: a normal value into the subnormals, a tie.
        {"a normal value onto a subnormal tie", INTEG_MIDPOINT, 0, 0x1p-75, 1, 0x1.8p-999, {}, 0x1p-1073},
        {"DBL_MAX over a width of 2^-1000",
         INTEG_MIDPOINT,
         0,
         0x1p-1000,
         1,
         kMax,
         {},
         0x1.fffffffffffffp+23},
        {"the smallest subnormal over a width of 2^1000",
         INTEG_MIDPOINT,
         0,
         0x1p1000,
         1,
         kTiny,
         {},
         0x1p-74},
        // h = 1; the values in lanes of their own, so S is exact.
        {"1 + 2^-53: a tie, to even", INTEG_MIDPOINT, 0, 2, 2, 0, {{0, 1}, {1, 0x1p-53}}, 1.0},
        {"1 + 3 2^-53: a tie, to even",
         INTEG_MIDPOINT,
         0,
         2,
         2,
         0,
         {{0, 1 + 0x1p-52}, {1, 0x1p-53}},
         1 + 0x1p-51},
        {"-1 - 2^-53: a tie, to even", INTEG_MIDPOINT, 0, 2, 2, 0, {{0, -1}, {1, -0x1p-53}}, -1.0},
        {"1 + 2^-53 + 2^-200: above the tie",
         INTEG_MIDPOINT,
         0,
         3,
         3,
         0,
         {{0, 1}, {1, 0x1p-53}, {2, 0x1p-200}},
         1 + 0x1p-52},
        {"1 + 2^-53 + 2^-1000: above the tie by far less than any double-double tells",
         INTEG_MIDPOINT,
         0,
         3,
         3,
         0,
         {{0, 1}, {1, 0x1p-53}, {2, 0x1p-1000}},
         1 + 0x1p-52},
        {"-1 - 2^-53 - 2^-1000: below the tie, negative",
         INTEG_MIDPOINT,
         0,
         3,
         3,
         0,
         {{0, -1}, {1, -0x1p-53}, {2, -0x1p-1000}},
         -1 - 0x1p-52},
        // One lane: 1, then 2^-53 twice, each lost from s and kept in c.
        {"a lane's compensation",
         INTEG_MIDPOINT,
         0,
         33,
         33,
         0,
         {{0, 1}, {16, 0x1p-53}, {32, 0x1p-53}},
         1 + 0x1p-52},
        // b - a = 2 DBL_MAX or 2^1024, beyond binary64, exact all the same:
        // every rule's S is 1/2 for a constant 1/4 at n = 2, h = b.
        {"bounds at -DBL_MAX and DBL_MAX", every, -kMax, kMax, 2, 0.25, {}, 0x1.fffffffffffffp+1022},
        {"bounds at -2^1023 and 2^1023", every, -0x1p1023, 0x1p1023, 2, 0.25, {}, 0x1p1022},
    };
    static const valued_case *g_case;
    const auto valued = [](double, uint64_t k) {
        for (const auto &o : g_case->odd) {
            if (o.first == k) {
                return o.second;
            }
        }
        return g_case->value;
    };
    for (const valued_case &c : cases) {
        g_case = &c;
        for (const integ_rule_t rule : kRules) {
            if (c.rule != every && c.rule != rule) {
                continue;
            }
            for (const entry64 e : {WHOLE, WHOLE_BATCH}) {
                SCOPED_TRACE(std::string(c.what) + ": " + kEntryNames[e] + " " + kRuleNames[rule]);
                trace t;
                t.value = valued;
                double out = kSentinel;
                ASSERT_EQ(run(e, rule, INTEG_COMPENSATED, &t, c.a, c.b, c.n, &out), INTEG_OK);
                if (std::isnan(c.expected)) {
                    EXPECT_TRUE(std::isnan(out)) << hex(out);
                } else {
                    EXPECT_EQ(bits(out), bits(c.expected)) << hex(out) << ", expected " << hex(c.expected);
                }
            }
        }
    }
}

// Every abscissa: the count, in [a, b], never decreasing, the end points
// exactly a and b, and within 1 ulp of M = max(|a|, |b|) of the exact
// a + (i + shift) (b - a) / n, decided in integers:
//   |2n (x - a) - (2i + 2 shift) (b - a)| <= 2n ulp(M).
// x holds the calls of point indices first_index, first_index + 1, ...; the
// exact distance is decided for every stride-th of them.
::testing::AssertionResult on_the_grid(integ_rule_t rule, double a, double b, uint64_t n,
                                       uint64_t first_index, const std::vector<double> &x,
                                       size_t stride = 1)
{
    const bool mid = rule == INTEG_MIDPOINT;
    const big lo = big::of_double(a, exact64::kValueShift);
    const big width = big::of_double(b, exact64::kValueShift) - lo;
    const big two_n = big::of_unsigned(n).shifted(1);
    const double m = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    const big allowed = exact64::ulp_units(m) * two_n;
    for (size_t k = 0; k < x.size(); ++k) {
        const uint64_t i = first_index + k;
        if (!(x[k] >= a && x[k] <= b)) {
            return ::testing::AssertionFailure()
                   << "point " << i << " at " << hex(x[k]) << " outside [a, b]";
        }
        if (k > 0 && x[k] < x[k - 1]) {
            return ::testing::AssertionFailure()
                   << "point " << i << " at " << hex(x[k]) << " below point " << i - 1;
        }
        if (!mid && ((i == 0 && bits(x[k]) != bits(a)) || (i == n && bits(x[k]) != bits(b)))) {
            return ::testing::AssertionFailure() << "end point " << i << " at " << hex(x[k]);
        }
        if (k % stride != 0) {
            continue;
        }
        const big t = big::of_unsigned(i).shifted(1) + big(mid ? 1 : 0);
        const big deviation = two_n * (big::of_double(x[k], exact64::kValueShift) - lo) - t * width;
        if (!(deviation.abs() <= allowed)) {
            return ::testing::AssertionFailure()
                   << "point " << i << " at " << hex(x[k])
                   << ": more than 1 ulp of max(|a|, |b|) from the exact point";
        }
    }
    return ::testing::AssertionSuccess();
}

struct bounds64 {
    double a, b;
    uint64_t n;
};

// Whole integrals, every point checked: grids fine (points from a group start
// plus offsets) and coarse (each point rounded on its own), a zero crossing,
// widths of a few ulps, bounds at the top of the range and subnormal ones.
TEST(Binary64Compensated, AbscissaeWithinAnUlpOfTheExactPoints)
{
    const double one_up4 = 1 + 0x1p-50; // 1 and four ulps
    const bounds64 grids[] = {
        {0, 1, 2},
        {0, 1, 1000},
        {0, 1, 3 * kChunk + 6},
        {-1, 3, 10000},
        {-1e-300, 3e-300, 4096},
        {1, one_up4, 2},
        {1, one_up4, 1000},
        {-one_up4, -1, 4098},
        {kMax / 2, kMax, 10},
        {kMax / 2, kMax, 5000},
        {-kMax, kMax, 2},
        {-kMax, kMax, 1000},
        {-kMax, kMax, 10000},
        {-kMax, -0.75 * kMax, 3000},
        {kTiny, 1000 * kTiny, 14},
        {0, 0x1p-1060, 4096},
        {-0x1p-1070, 0x1p-1073, 10},
        {kTiny, 1e300, 100},
        {-1e-310, 1e300, 6000},
    };
    for (const bounds64 &g : grids) {
        for (const integ_rule_t rule : kRules) {
            SCOPED_TRACE(std::string(kRuleNames[rule]) + " on [" + hex(g.a) + ", " + hex(g.b) +
                         "] n=" + std::to_string(g.n));
            trace t;
            double out;
            ASSERT_EQ(run(WHOLE_BATCH, rule, INTEG_COMPENSATED, &t, g.a, g.b, g.n, &out), INTEG_OK);
            ASSERT_EQ(t.x.size(), points(rule, g.n));
            EXPECT_TRUE(on_the_grid(rule, g.a, g.b, g.n, 0, t.x, kExactStride));
        }
    }
}

// Chunks of counts up to 2^63 through the partials: the first two, two around
// the middle and the last two (trapezoid's and Simpson's last holds b alone),
// so that the indices reach 2^63 and the order holds across a chunk boundary.
// [1, 1 + 2^-50] at n = 2^50 has h = 2^-100, below a fine grid's least.
TEST(Binary64Compensated, AbscissaeAtIndicesUpTo2To63)
{
    const bounds64 grids[] = {
        {0, 1, kMaxN},
        {-1, 3, uint64_t(1) << 62},
        {1, 1 + 0x1p-50, uint64_t(1) << 50},
        {-kMax, kMax, kMaxN},
        {-0x1p-1070, 0x1p-1000, (uint64_t(1) << 60) + 2},
        {-3, 15, (uint64_t(1) << 40) + 6},
    };
    for (const bounds64 &g : grids) {
        for (const integ_rule_t rule : kRules) {
            const uint64_t chunks = integ_chunk_count64(rule, g.n);
            ASSERT_GE(chunks, 4u);
            for (const uint64_t first : {uint64_t(0), chunks / 2 - 1, chunks - 2}) {
                SCOPED_TRACE(std::string(kRuleNames[rule]) + " on [" + hex(g.a) + ", " + hex(g.b) +
                             "] n=" + std::to_string(g.n) + " chunks " + std::to_string(first) + " and up");
                trace t;
                integ_partial64_t p;
                ASSERT_EQ(
                    run(PARTIAL_BATCH, rule, INTEG_COMPENSATED, &t, g.a, g.b, g.n, nullptr, first, 2, &p),
                    INTEG_OK);
                const uint64_t begin = first * kChunk;
                const uint64_t end = std::min(points(rule, g.n), (first + 2) * kChunk);
                ASSERT_EQ(t.x.size(), end - begin);
                EXPECT_EQ(t.violations, 0);
                EXPECT_TRUE(on_the_grid(rule, g.a, g.b, g.n, begin, t.x, kExactStride * 3));
            }
        }
    }
}

// An infinite bound makes h infinite: every interior abscissa is that bound
// (a when both are infinite), never NaN, in [a, b] and in order; positive
// values give +inf, negative ones -inf, zeros NaN.
TEST(Binary64Compensated, InfiniteBounds)
{
    const bounds64 ranges[] = {
        {-kInf, 0, 0}, {0, kInf, 0}, {-kInf, kInf, 0}, {-kInf, -1e300, 0}, {3, kInf, 0}};
    static double g_value;
    const auto constant = [](double, uint64_t) { return g_value; };
    for (const bounds64 &r : ranges) {
        const double inner = std::isinf(r.a) ? r.a : r.b;
        for (const integ_rule_t rule : kRules) {
            for (const uint64_t n : {1u, 2u, 10u, 5000u}) {
                if (rule == INTEG_SIMPSON && n % 2 != 0) {
                    continue;
                }
                for (const double value : {1.0, -2.0, 0.0}) {
                    SCOPED_TRACE(std::string(kRuleNames[rule]) + " on [" + hex(r.a) + ", " + hex(r.b) +
                                 "] n=" + std::to_string(n) + " value " + hex(value));
                    g_value = value;
                    trace t;
                    t.value = constant;
                    double out = kSentinel;
                    ASSERT_EQ(run(WHOLE_BATCH, rule, INTEG_COMPENSATED, &t, r.a, r.b, n, &out), INTEG_OK);
                    ASSERT_EQ(t.x.size(), points(rule, n));
                    const size_t first = rule == INTEG_MIDPOINT ? 0 : 1;
                    const size_t last = rule == INTEG_MIDPOINT ? t.x.size() : t.x.size() - 1;
                    if (rule != INTEG_MIDPOINT) {
                        EXPECT_EQ(bits(t.x.front()), bits(r.a));
                        EXPECT_EQ(bits(t.x.back()), bits(r.b));
                    }
                    size_t off = 0;
                    for (size_t i = first; i < last; ++i) {
                        off += bits(t.x[i]) != bits(inner) ? 1 : 0;
                    }
                    EXPECT_EQ(off, 0u) << "interior abscissae other than " << hex(inner);
                    if (value == 0) {
                        EXPECT_TRUE(std::isnan(out)) << hex(out);
                    } else {
                        EXPECT_EQ(bits(out), bits(value > 0 ? kInf : -kInf)) << hex(out);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Partials.

struct quadratic64 {
    double a2, a1, a0;
    double inf_at = kInf, neg_inf_at = kInf, nan_at = kInf; // abscissae from which the value is special
};

double f_quadratic64(double x, void *ctx)
{
    const quadratic64 *q = static_cast<const quadratic64 *>(ctx);
    if (x >= q->nan_at) {
        return kNaN;
    }
    if (x >= q->neg_inf_at) {
        return -kInf;
    }
    if (x >= q->inf_at) {
        return kInf;
    }
    return (q->a2 * x + q->a1) * x + q->a0;
}

void f_quadratic64_batch(const double *x, double *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = f_quadratic64(x[i], ctx);
    }
}

integ_status_t partial_of(integ_rule_t rule, bool batch, quadratic64 *q, double a, double b, uint64_t n,
                          uint64_t first, uint64_t count, integ_partial64_t *out)
{
    return batch ? integrate64_partial_batch(rule, f_quadratic64_batch, q, a, b, n, first, count, out)
                 : integrate64_partial(rule, f_quadratic64, q, a, b, n, first, count, out);
}

// Random splits into chunk ranges, each through a random entry point, merged
// in a random tree: integrate64's bits every time.  Counts on both sides of
// chunk boundaries, cancelling values, and special values in some chunks.
TEST(Binary64Partial, AnySplitAndMergeTreeGivesIntegrate64sBits)
{
    struct integral {
        quadratic64 q;
        double a, b;
        uint64_t n;
    };
    const integral integrals[] = {
        {{1, 0, 0}, 0, 1, 2},
        {{-1, 3, 50}, -3, 15, kChunk},
        {{0.1, -0.7, 1.3}, -0.3, 2.9, kChunk - 2},
        {{1, 0, -2}, -1.5, 1.5, 50000},
        {{6, -10, 0}, -50, -5, 3 * kChunk},
        {{1e300, 0, -3e299}, 0, 1, 5 * kChunk + 10},
        {{0, 0, 1, 0.7}, 0, 1, 5 * kChunk},             // +inf in the last chunks
        {{0, 0, 1, 0.3, 0.7}, 0, 1, 5 * kChunk},        // +inf and -inf: NaN
        {{0, 0, 1, kInf, kInf, 0.5}, 0, 1, 5 * kChunk}, // NaN from the middle
    };
    std::mt19937_64 rng(20261221);
    for (const integral &c : integrals) {
        for (const integ_rule_t rule : kRules) {
            quadratic64 q = c.q;
            double expected = kSentinel;
            ASSERT_EQ(integrate64(rule, INTEG_COMPENSATED, f_quadratic64, &q, c.a, c.b, c.n, &expected),
                      INTEG_OK);
            const uint64_t chunks = integ_chunk_count64(rule, c.n);
            for (int trial = 0; trial < (kEmulated ? 3 : 8); ++trial) {
                SCOPED_TRACE(std::string(kRuleNames[rule]) + " n=" + std::to_string(c.n) + " trial " +
                             std::to_string(trial));
                // Trial 0: one range; trial 1: a range per chunk; else each
                // boundary cut with probability 1/2.
                std::vector<integ_partial64_t> parts;
                uint64_t first = 0;
                for (uint64_t k = 1; k <= chunks; ++k) {
                    if (k != chunks && trial != 1 && (trial == 0 || rng() % 2 == 0)) {
                        continue;
                    }
                    integ_partial64_t p;
                    ASSERT_EQ(partial_of(rule, rng() % 2 == 0, &q, c.a, c.b, c.n, first, k - first, &p),
                              INTEG_OK);
                    parts.push_back(p);
                    first = k;
                }
                std::shuffle(parts.begin(), parts.end(), rng);
                while (parts.size() > 1) {
                    const size_t i = rng() % parts.size();
                    size_t j = rng() % (parts.size() - 1);
                    j += j >= i ? 1 : 0;
                    ASSERT_EQ(integ_partial64_merge(&parts[i], &parts[j]), INTEG_OK);
                    parts.erase(parts.begin() + std::ptrdiff_t(j));
                }
                double out = kSentinel;
                ASSERT_EQ(integ_partial64_result(&parts[0], &out), INTEG_OK);
                if (std::isnan(expected)) {
                    EXPECT_TRUE(std::isnan(out)) << hex(out);
                } else {
                    EXPECT_EQ(bits(out), bits(expected)) << hex(out) << " vs " << hex(expected);
                }
            }
        }
    }
}

// Each chunk on its own, last first, calls exactly integrate64's points.
TEST(Binary64Partial, ChunksCallTheirOwnPointsOfIntegrate64)
{
    const uint64_t n = 3 * kChunk + 100;
    for (const integ_rule_t rule : kRules) {
        SCOPED_TRACE(kRuleNames[rule]);
        trace whole;
        double out;
        ASSERT_EQ(run(WHOLE, rule, INTEG_COMPENSATED, &whole, -2.0, 7.0, n, &out), INTEG_OK);
        std::vector<double> pieces;
        for (uint64_t k = integ_chunk_count64(rule, n); k-- > 0;) {
            trace t;
            integ_partial64_t p;
            ASSERT_EQ(run(PARTIAL, rule, INTEG_COMPENSATED, &t, -2.0, 7.0, n, nullptr, k, 1, &p), INTEG_OK);
            pieces.insert(pieces.begin(), t.x.begin(), t.x.end());
        }
        ASSERT_EQ(pieces.size(), whole.x.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_EQ(bits(pieces[i]), bits(whole.x[i])) << "point " << i;
        }
    }
}

// The sums of k and k^2 over 0 <= k < m, mod 2^64, as a partial's
// index_sum and square_sum record them.
uint64_t low_word(const big &v) { return v.words(1)[0]; }
uint64_t index_sum(uint64_t m)
{
    return m == 0 ? 0 : low_word((big::of_unsigned(m) * big::of_unsigned(m - 1)).divided_by(2));
}
uint64_t square_sum(uint64_t m)
{
    if (m == 0) {
        return 0;
    }
    const big mm = big::of_unsigned(m);
    return low_word((big::of_unsigned(m - 1) * mm * (mm.shifted(1) - big(1))).divided_by(6));
}

void set_sum(integ_partial64_t &p, const big &sum)
{
    const std::vector<uint64_t> w = sum.words(34);
    std::copy(w.begin(), w.end(), p.sum);
}

// n = 2^63 on [0, 1] with f = 1: the last chunks' abscissae at indices near
// 2^63, their exact sums, weights and coverage fields; and with the rest of
// the integral added as the partial all the other chunks would give (its
// sum, count and index sums by the formulas above), the result is S h
// = n h (3n h / 3 for Simpson) = 1 exactly.  Without that rest, or with a
// chunk twice, it is refused.
TEST(Binary64Partial, TheLastChunksOfTheLargestCount)
{
    const uint64_t n = kMaxN;
    for (const integ_rule_t rule : kRules) {
        SCOPED_TRACE(kRuleNames[rule]);
        const uint64_t chunks = integ_chunk_count64(rule, n);
        ASSERT_EQ(chunks, rule == INTEG_MIDPOINT ? uint64_t(1) << 51 : (uint64_t(1) << 51) + 1);
        integ_partial64_t tail = {};
        big tail_sum;
        for (const uint64_t k : {chunks - 1, chunks - 2}) {
            trace t;
            integ_partial64_t p;
            ASSERT_EQ(run(PARTIAL, rule, INTEG_COMPENSATED, &t, 0.0, 1.0, n, nullptr, k, 1, &p), INTEG_OK);
            const uint64_t begin = k * kChunk;
            ASSERT_EQ(t.x.size(), std::min(points(rule, n), begin + kChunk) - begin);
            EXPECT_TRUE(on_the_grid(rule, 0.0, 1.0, n, begin, t.x));
            const big s = weigh(rule, n, begin, t.fx).sum;
            EXPECT_EQ(std::vector<uint64_t>(p.sum, p.sum + 34), s.words(34)) << "chunk " << k << "'s sum";
            EXPECT_EQ(p.chunks, 1u);
            EXPECT_EQ(p.index_sum, k);
            EXPECT_EQ(p.square_sum, k * k); // mod 2^64
            EXPECT_EQ(p.n, n);
            EXPECT_EQ(p.specials, 0u);
            ASSERT_EQ(integ_partial64_merge(&tail, &p), INTEG_OK);
            tail_sum = tail_sum + s;
        }
        double out = kSentinel;
        EXPECT_EQ(integ_partial64_result(&tail, &out), INTEG_ERR_PARTIAL);
        // The rest: chunks 0 .. chunks - 3.
        const big total =
            big::of_unsigned(n).shifted(exact64::kSumShift) * big(rule == INTEG_SIMPSON ? 3 : 1);
        integ_partial64_t rest = tail;
        set_sum(rest, total - tail_sum);
        rest.chunks = chunks - 2;
        rest.index_sum = index_sum(chunks - 2);
        rest.square_sum = square_sum(chunks - 2);
        integ_partial64_t whole = tail;
        ASSERT_EQ(integ_partial64_merge(&whole, &rest), INTEG_OK);
        ASSERT_EQ(integ_partial64_result(&whole, &out), INTEG_OK);
        EXPECT_EQ(out, 1.0) << hex(out);
        // The rest alone, or with the last chunk twice: refused.
        out = kSentinel;
        EXPECT_EQ(integ_partial64_result(&rest, &out), INTEG_ERR_PARTIAL);
        integ_partial64_t doubled = whole, last;
        const auto one = [](double, void *) { return 1.0; };
        ASSERT_EQ(integrate64_partial(rule, one, nullptr, 0.0, 1.0, n, chunks - 1, 1, &last), INTEG_OK);
        ASSERT_EQ(integ_partial64_merge(&doubled, &last), INTEG_OK);
        EXPECT_EQ(integ_partial64_result(&doubled, &out), INTEG_ERR_PARTIAL);
        EXPECT_EQ(bits(out), bits(kSentinel));
    }
}

integ_partial64_t chunk_partial(integ_rule_t rule, uint64_t n, uint64_t first, uint64_t count,
                                double a = 0.0, double b = 1.0)
{
    quadratic64 q{1, 0, 0};
    integ_partial64_t p;
    EXPECT_EQ(integrate64_partial(rule, f_quadratic64, &q, a, b, n, first, count, &p), INTEG_OK);
    return p;
}

integ_partial64_t merged(integ_rule_t rule, uint64_t n,
                         const std::vector<std::pair<uint64_t, uint64_t>> &ranges)
{
    integ_partial64_t p = {};
    for (const auto &r : ranges) {
        const integ_partial64_t c = chunk_partial(rule, n, r.first, r.second);
        EXPECT_EQ(integ_partial64_merge(&p, &c), INTEG_OK);
    }
    return p;
}

// A result needs every chunk exactly once (10 chunks here): missing, doubled
// and substituted chunks are refused, and so are the sets that keep one or
// two of the three coverage fields.
TEST(Binary64Partial, CoverageMustBeExact)
{
    const integ_rule_t rule = INTEG_TRAPEZOID;
    const uint64_t n = 10 * kChunk - 1;
    ASSERT_EQ(integ_chunk_count64(rule, n), 10u);
    struct coverage {
        const char *what;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        integ_status_t status;
    };
    const coverage cases[] = {
        {"all, in two ranges", {{0, 4}, {4, 6}}, INTEG_OK},
        {"all, backwards", {{9, 1}, {5, 4}, {0, 5}}, INTEG_OK},
        {"the empty partial", {}, INTEG_ERR_PARTIAL},
        {"the last chunk missing", {{0, 9}}, INTEG_ERR_PARTIAL},
        {"the first chunk missing", {{1, 9}}, INTEG_ERR_PARTIAL},
        {"a middle chunk doubled", {{0, 10}, {4, 1}}, INTEG_ERR_PARTIAL},
        {"chunk 0 doubled (adds nothing to the index sums)", {{0, 10}, {0, 1}}, INTEG_ERR_PARTIAL},
        {"overlapping ranges", {{0, 6}, {5, 5}}, INTEG_ERR_PARTIAL},
        {"chunk 3 missing, chunk 7 doubled", {{0, 3}, {4, 6}, {7, 1}}, INTEG_ERR_PARTIAL},
        {"chunks 2 and 6 missing, 3 and 5 doubled (same count and sum)",
         {{0, 2}, {3, 3}, {7, 3}, {3, 1}, {5, 1}},
         INTEG_ERR_PARTIAL},
        {"chunks 1 and 7 missing, 5 thrice (same sum)",
         {{0, 1}, {2, 5}, {8, 2}, {5, 1}, {5, 1}},
         INTEG_ERR_PARTIAL},
        {"everything twice", {{0, 10}, {0, 10}}, INTEG_ERR_PARTIAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const integ_partial64_t p = merged(rule, n, c.ranges);
        double out = kSentinel;
        EXPECT_EQ(integ_partial64_result(&p, &out), c.status);
        if (c.status != INTEG_OK) {
            EXPECT_EQ(bits(out), bits(kSentinel));
        }
    }
}

// Partials of different integrals do not merge, and the target keeps its
// contents: another rule, n, a or b (by bits: -0 is another a than +0), or
// another format.  The empty partial merges either way; a partial merged into
// itself counts its chunks twice.
TEST(Binary64Partial, MergingRefusesOtherIntegralsAndKeepsTheTarget)
{
    const integ_partial64_t base = chunk_partial(INTEG_MIDPOINT, 9000, 0, 1);
    integ_partial64_t other_format = chunk_partial(INTEG_MIDPOINT, 9000, 1, 1);
    other_format.integral =
        (other_format.integral & 0xffffffffu) | (uint64_t(0x4951000cu) << 32); // binary32's
    struct other {
        const char *what;
        integ_partial64_t p;
    };
    const other others[] = {
        {"another rule", chunk_partial(INTEG_TRAPEZOID, 9000, 1, 1)},
        {"another n", chunk_partial(INTEG_MIDPOINT, 9001, 1, 1)},
        {"another a", chunk_partial(INTEG_MIDPOINT, 9000, 1, 1, -0.5, 1.0)},
        {"-0 for +0 as a", chunk_partial(INTEG_MIDPOINT, 9000, 1, 1, -0.0, 1.0)},
        {"another b", chunk_partial(INTEG_MIDPOINT, 9000, 1, 1, 0.0, 2.0)},
        {"b one ulp further", chunk_partial(INTEG_MIDPOINT, 9000, 1, 1, 0.0, std::nextafter(1.0, 2.0))},
        {"binary32's format", other_format},
    };
    for (const auto &o : others) {
        SCOPED_TRACE(o.what);
        integ_partial64_t p = base;
        EXPECT_EQ(integ_partial64_merge(&p, &o.p), INTEG_ERR_PARTIAL);
        EXPECT_EQ(std::memcmp(&p, &base, sizeof p), 0) << "a refused merge changed its target";
        p = o.p;
        EXPECT_EQ(integ_partial64_merge(&p, &base), INTEG_ERR_PARTIAL);
        EXPECT_EQ(std::memcmp(&p, &o.p, sizeof p), 0);
    }
    // Two partials of binary32's format agree with each other, and are refused all the same.
    integ_partial64_t foreign = other_format, foreign_too = base;
    foreign_too.integral = other_format.integral;
    EXPECT_EQ(integ_partial64_merge(&foreign, &foreign_too), INTEG_ERR_PARTIAL);

    integ_partial64_t empty = {}, p = {};
    EXPECT_EQ(integ_partial64_merge(&p, &base), INTEG_OK);
    EXPECT_EQ(std::memcmp(&p, &base, sizeof p), 0);
    EXPECT_EQ(integ_partial64_merge(&p, &empty), INTEG_OK);
    EXPECT_EQ(std::memcmp(&p, &base, sizeof p), 0);
    integ_partial64_t whole = chunk_partial(INTEG_MIDPOINT, 9000, 0, 3);
    double once = kSentinel, twice = kSentinel;
    ASSERT_EQ(integ_partial64_result(&whole, &once), INTEG_OK);
    ASSERT_EQ(integ_partial64_merge(&whole, &whole), INTEG_OK);
    EXPECT_EQ(integ_partial64_result(&whole, &twice), INTEG_ERR_PARTIAL);
    EXPECT_EQ(whole.chunks, 6u);
    EXPECT_EQ(bits(twice), bits(kSentinel));
}

// Contents that integrate64_partial never writes are refused, not used.  The
// coverage stays consistent where only the field under test is wrong (n
// beyond 2^63 with the chunks that n would have).
TEST(Binary64Partial, CorruptedContentsAreRefused)
{
    struct corruption {
        const char *what;
        integ_rule_t rule;
        void (*change)(integ_partial64_t &);
        integ_status_t status;
    };
    const corruption cases[] = {
        {"untouched", INTEG_MIDPOINT, [](integ_partial64_t &) {}, INTEG_OK},
        {"another format", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.integral ^= uint64_t(1) << 40; },
         INTEG_ERR_PARTIAL},
        {"binary32's format", INTEG_MIDPOINT,
         [](integ_partial64_t &p) {
             p.integral = (uint64_t(0x4951000cu) << 32) | (p.integral & 0xffffffffu);
         },
         INTEG_ERR_PARTIAL},
        {"rule 3", INTEG_MIDPOINT,
         [](integ_partial64_t &p) { p.integral = (p.integral & ~uint64_t(0xffffffffu)) | 3u; },
         INTEG_ERR_PARTIAL},
        {"rule 2^31", INTEG_MIDPOINT,
         [](integ_partial64_t &p) { p.integral = (p.integral & ~uint64_t(0xffffffffu)) | 0x80000000u; },
         INTEG_ERR_PARTIAL},
        {"a > b", INTEG_MIDPOINT, [](integ_partial64_t &p) { std::swap(p.a, p.b); }, INTEG_ERR_PARTIAL},
        {"a == b", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.a = p.b; }, INTEG_ERR_PARTIAL},
        {"-0 to +0", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.a = bits(-0.0), p.b = bits(0.0); },
         INTEG_ERR_PARTIAL},
        {"NaN a", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.a = bits(kNaN); }, INTEG_ERR_PARTIAL},
        {"NaN b", INTEG_TRAPEZOID, [](integ_partial64_t &p) { p.b = bits(kNaN); }, INTEG_ERR_PARTIAL},
        {"n = 0 with chunks", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.n = 0; }, INTEG_ERR_PARTIAL},
        {"odd Simpson n", INTEG_SIMPSON, [](integ_partial64_t &p) { p.n = 101; }, INTEG_ERR_PARTIAL},
        {"n = 2^63 + 2 with its chunks", INTEG_SIMPSON,
         [](integ_partial64_t &p) {
             p.n = kMaxN + 2;
             const uint64_t chunks = (p.n + 1 + kChunk - 1) / kChunk;
             p.chunks = chunks;
             p.index_sum = index_sum(chunks);
             p.square_sum = square_sum(chunks);
         },
         INTEG_ERR_PARTIAL},
        {"flag 8", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.specials = 8; }, INTEG_ERR_PARTIAL},
        {"flag 2^63", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.specials = uint64_t(1) << 63; },
         INTEG_ERR_PARTIAL},
        // No double times 1, 2 or 4 has a unit below 2^-1074 = 8 units, nor
        // times 1/2 below 4 units.
        {"a sum finer than any double", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.sum[0] |= 4; },
         INTEG_ERR_PARTIAL},
        {"a sum finer than half any double", INTEG_TRAPEZOID, [](integ_partial64_t &p) { p.sum[0] |= 2; },
         INTEG_ERR_PARTIAL},
        {"half the finest double, with trapezoid's halved ends", INTEG_TRAPEZOID,
         [](integ_partial64_t &p) { p.sum[0] |= 4; }, INTEG_OK},
        {"a sum beyond 2^64 points of 4 DBL_MAX", INTEG_MIDPOINT,
         [](integ_partial64_t &p) { p.sum[33] = uint64_t(1) << 62; }, INTEG_ERR_PARTIAL},
        {"a negative one", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.sum[33] = uint64_t(1) << 63; },
         INTEG_ERR_PARTIAL},
        {"a chunk more", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.chunks += 1; }, INTEG_ERR_PARTIAL},
        {"another index sum", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.index_sum += 1; },
         INTEG_ERR_PARTIAL},
        {"another square sum", INTEG_MIDPOINT, [](integ_partial64_t &p) { p.square_sum += 1; },
         INTEG_ERR_PARTIAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + kRuleNames[c.rule] + ")");
        const uint64_t n = c.rule == INTEG_MIDPOINT ? 9000 : 100;
        integ_partial64_t p = chunk_partial(c.rule, n, 0, integ_chunk_count64(c.rule, n));
        c.change(p);
        double out = kSentinel;
        EXPECT_EQ(integ_partial64_result(&p, &out), c.status);
        if (c.status != INTEG_OK) {
            EXPECT_EQ(bits(out), bits(kSentinel));
        }
    }
}

// Forty-two 64-bit words and no padding, as MPI sends them; the fields as the
// header describes them: the sum in units of 2^-1077, least significant word
// first, the flags, the rule, the bits of a and b, n and the chunks.
TEST(Binary64Partial, LayoutIsFortyTwoWords)
{
    static_assert(sizeof(integ_partial64_t) == 336, "42 words");
    static_assert(std::is_trivially_copyable<integ_partial64_t>::value &&
                      std::is_standard_layout<integ_partial64_t>::value,
                  "a plain struct");
    static_assert(
        offsetof(integ_partial64_t, specials) == 34 * 8 &&
            offsetof(integ_partial64_t, integral) == 35 * 8 && offsetof(integ_partial64_t, a) == 36 * 8 &&
            offsetof(integ_partial64_t, b) == 37 * 8 && offsetof(integ_partial64_t, n) == 38 * 8 &&
            offsetof(integ_partial64_t, chunks) == 39 * 8 &&
            offsetof(integ_partial64_t, index_sum) == 40 * 8 &&
            offsetof(integ_partial64_t, square_sum) == 41 * 8,
        "no padding");
    struct field_case {
        const char *what;
        double value; // at every point of chunk 1
        uint64_t specials;
        big sum; // 4096 times the value, in units of 2^-1077
    };
    const field_case cases[] = {
        {"1", 1.0, 0, big(4096).shifted(exact64::kSumShift)},
        {"-3", -3.0, 0, -big(3 * 4096).shifted(exact64::kSumShift)},
        {"the smallest subnormal", kTiny, 0, big(4096).shifted(3)},
        {"NaN", kNaN, 1, big()},
        {"+inf", kInf, 2, big()},
        {"-inf", -kInf, 4, big()},
    };
    static double g_value;
    const auto constant = [](double, void *) { return g_value; };
    const uint64_t n = 3 * kChunk;
    for (const field_case &c : cases) {
        SCOPED_TRACE(c.what);
        g_value = c.value;
        integ_partial64_t p;
        ASSERT_EQ(integrate64_partial(INTEG_SIMPSON, constant, nullptr, 0.25, 1.75, n, 1, 1, &p), INTEG_OK);
        // Chunk 1 of Simpson holds points 4096 .. 8191: weights 2 and 4, 2048 each.
        EXPECT_EQ(std::vector<uint64_t>(p.sum, p.sum + 34), (c.sum * big(3)).words(34));
        EXPECT_EQ(p.specials, c.specials);
        EXPECT_EQ(uint32_t(p.integral), uint32_t(INTEG_SIMPSON));
        EXPECT_NE(p.integral >> 32, 0u);
        EXPECT_EQ(p.a, bits(0.25));
        EXPECT_EQ(p.b, bits(1.75));
        EXPECT_EQ(p.n, n);
        EXPECT_EQ(p.chunks, 1u);
        EXPECT_EQ(p.index_sum, 1u);
        EXPECT_EQ(p.square_sum, 1u);
    }
}

} // namespace
