// The compensated arithmetic's guarantees: its accuracy against references
// of our own, its abscissae and call counts at any n, and its handling of
// NaN, infinite and subnormal values.  (Its bits are checked against the
// independent model in test_reference.cpp.)

#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

using support::bits;
using support::kRules;

namespace {

// Under an emulator (cross builds) a point costs 30 to 100 times what it does
// natively, so there the accuracy stops at 2^20 and the abscissae are checked
// past 2^24 but not past 2^25.  Native builds run everything.
#ifdef INTEG_TEST_EMULATED
constexpr bool kEmulated = true;
#else
constexpr bool kEmulated = false;
#endif

// A double-double running sum (TwoSum in binary64): about 106 bits, so the
// sum of up to 2^26 float values is exact to far below a float ulp.
struct dd_sum {
    double hi = 0.0, lo = 0.0;
    void add(double v)
    {
        const double t = hi + v;
        const double v_part = t - hi;
        lo += (hi - (t - v_part)) + (v - v_part);
        hi = t;
    }
};

// The rule's weight of the k-th call (calls come in increasing abscissa
// order, so k is the point's index): 1 for midpoint; 1/2 at the ends and 1
// inside for trapezoid; 1 at the ends, 4 at odd and 2 at even indices for
// Simpson.
double weight(integ_rule_t rule, uint64_t k, uint32_t n)
{
    const bool end = k == 0 || k == n;
    switch (rule) {
    case INTEG_MIDPOINT:
        return 1.0;
    case INTEG_TRAPEZOID:
        return end ? 0.5 : 1.0;
    default:
        return end ? 1.0 : (k & 1) != 0 ? 4.0 : 2.0;
    }
}

// A batch quadratic that accumulates, exactly, sum(w_k f(x_k)) and
// sum(|w_k f(x_k)|) of the values it returns.
struct weighing {
    support::quadratic q;
    integ_rule_t rule;
    uint32_t n;
    uint64_t k = 0;
    dd_sum sum, magnitude;
};

void weighing_quadratic(const float *x, float *fx, uint32_t count, void *ctx)
{
    weighing *w = static_cast<weighing *>(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = support::f_quadratic(x[i], &w->q);
        const double wv = weight(w->rule, w->k++, w->n) * double(fx[i]);
        w->sum.add(wv);
        w->magnitude.add(std::fabs(wv));
    }
}

double ulp(float v)
{
    const float m = std::fabs(v);
    return double(std::nextafter(m, std::numeric_limits<float>::infinity()) - m);
}

struct demo {
    const char *label;
    support::quadratic q;
    float a, b;
    double integral; // by antiderivative
};

// The report's quadratics; on these bounds b - a is exact in binary64 and the
// powers of two below give an exact h.
const demo kDemos[] = {
    {"x^2", {1, 0, 0}, 0, 1, 1.0 / 3.0},
    {"-x^2+3x+50", {-1, 3, 50}, -3, 15, 90.0},
    {"-9x^2+3x-100", {-9, 3, -100}, 12, 15, -5119.5},
    {"6x^2-10x", {6, -10, 0}, -50, -5, 262125.0},
};

// For each rule and n = 2^4 .. 2^24: the library's own error against
// I = h * sum(w f) of the values returned (the documented bound, and 1 ulp,
// since these values cancel by less than 16), and the end-to-end error
// against the rule's value for the exact quadratic (closed forms: midpoint
// I - a2 (b-a) h^2 / 12, trapezoid I + a2 (b-a) h^2 / 6, Simpson exact), which
// adds the rounding of the abscissae and of the integrand's own values.
TEST(Compensated, AccuracyUpTo2To24)
{
    for (const demo &d : kDemos) {
        for (const auto &rule : kRules) {
            for (int log2n = 4; log2n <= (kEmulated ? 20 : 24); log2n += 4) {
                const uint32_t n = 1u << log2n;
                SCOPED_TRACE(std::string(d.label) + " " + rule.name + " n=2^" + std::to_string(log2n));
                weighing w{d.q, rule.id, n, 0, {}, {}};
                float out = 0.0f;
                ASSERT_EQ(integrate_batch(rule.id, INTEG_COMPENSATED, weighing_quadratic, &w, d.a,
                                          d.b, n, &out),
                          INTEG_OK);
                ASSERT_EQ(w.k, rule.id == INTEG_MIDPOINT ? n : n + 1ull);
                const double width = double(d.b) - double(d.a);
                const double h = width / n; // exact: a power-of-two count
                const double scale = rule.id == INTEG_SIMPSON ? h / 3.0 : h;
                const double own = std::fabs((double(out) - w.sum.hi * scale) - w.sum.lo * scale);
                const double bound = 0.5 * ulp(out) + 0x1p-32 * scale * w.magnitude.hi;
                EXPECT_LE(own, bound);
                EXPECT_LE(own, ulp(out));

                const double a2 = d.q.a2;
                const double rule_value = rule.id == INTEG_MIDPOINT ? d.integral - a2 * width * h * h / 12
                                          : rule.id == INTEG_TRAPEZOID ? d.integral + a2 * width * h * h / 6
                                                                       : d.integral;
                EXPECT_LE(std::fabs(double(out) - rule_value), 4 * ulp(float(rule_value)));
            }
        }
    }
}

// Simpson's rule is exact for cubics: x^3 - x on [0, 2] is 2.  The cubic's
// values come from a batch integrand of its own.
void cubic(const float *x, float *fx, uint32_t count, void *)
{
    for (uint32_t i = 0; i < count; ++i) {
        const float cube = (x[i] * x[i]) * x[i];
        fx[i] = cube - x[i];
    }
}

TEST(Compensated, SimpsonIsExactForCubics)
{
    for (const uint32_t n : {2u, 10u, 1000u, 1u << 16, 1u << 22}) {
        SCOPED_TRACE(n);
        float out = 0.0f;
        ASSERT_EQ(integrate_batch(INTEG_SIMPSON, INTEG_COMPENSATED, cubic, nullptr, 0.0f, 2.0f, n, &out),
                  INTEG_OK);
        EXPECT_LE(std::fabs(double(out) - 2.0), 2 * ulp(2.0f)) << out;
    }
}

// Every abscissa in [a, b], none smaller than the one before, the ends exactly
// a and b, the count exact: at counts where float indices are inexact (past
// 2^24), on fine and coarse grids, and at the largest count there is.
struct ordering {
    float a, b;
    uint64_t calls = 0;
    float first = 0.0f, last = 0.0f;
    bool in_range = true, ordered = true;
};

void checking(const float *x, float *fx, uint32_t count, void *ctx)
{
    ordering *o = static_cast<ordering *>(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        o->in_range = o->in_range && x[i] >= o->a && x[i] <= o->b;
        o->ordered = o->ordered && (o->calls == 0 || x[i] >= o->last);
        if (o->calls == 0) {
            o->first = x[i];
        }
        o->last = x[i];
        ++o->calls;
        fx[i] = 1.0f;
    }
}

// Integrates the constant 1 through the checking integrand: the count, the
// range (NaN fails it), the order and the end points; returns the result.
float expect_abscissae_in_order(const support::rule_t &rule, float a, float b, uint32_t n)
{
    SCOPED_TRACE(std::string(rule.name) + " on [" + std::to_string(a) + ", " + std::to_string(b) +
                 "] n=" + std::to_string(n));
    ordering o{a, b, 0, 0.0f, 0.0f, true, true};
    float out = 0.0f;
    EXPECT_EQ(integrate_batch(rule.id, INTEG_COMPENSATED, checking, &o, a, b, n, &out), INTEG_OK);
    EXPECT_EQ(o.calls, rule.id == INTEG_MIDPOINT ? n : n + 1ull);
    EXPECT_TRUE(o.in_range) << "an abscissa outside [a, b], or NaN";
    EXPECT_TRUE(o.ordered);
    if (rule.id != INTEG_MIDPOINT) {
        EXPECT_EQ(bits(o.first), bits(a));
        EXPECT_EQ(bits(o.last), bits(b));
    }
    return out;
}

TEST(Compensated, AbscissaeInOrderWithinTheBoundsAtAnyCount)
{
    struct range {
        float a, b;
    };
    const range ranges[] = {{0.0f, 1.0f}, {-3.0f, 15.0f}, {1.0f, 1.0000005f}, {-1e38f, 1e38f}, {0.0f, 1e-40f}};
    for (const range &r : ranges) {
        for (const auto &rule : kRules) {
            for (const uint32_t n : {2u, 1000u, (1u << 24) + 2, (1u << 25) + 6}) {
                // Under an emulator (minutes per count past 2^24): one range
                // past 2^24; every native build runs them all.
                if (kEmulated && (n > (1u << 25) || (n > 1000u && &r != ranges))) {
                    continue;
                }
                expect_abscissae_in_order(rule, r.a, r.b, n);
            }
        }
    }
}

// 2^32 points take several seconds (minutes under a sanitizer or an
// emulator), so this runs where INTEG_TEST_LARGEST_COUNT is set (.ci/run does).
TEST(Compensated, LargestCount)
{
    if (std::getenv("INTEG_TEST_LARGEST_COUNT") == nullptr) {
        GTEST_SKIP() << "set INTEG_TEST_LARGEST_COUNT=1 to run it";
    }
    const uint32_t n = UINT32_MAX; // n + 1 = 2^32 calls for trapezoid
    ordering o{-3.0f, 15.0f, 0, 0.0f, 0.0f, true, true};
    float out = 0.0f;
    ASSERT_EQ(integrate_batch(INTEG_TRAPEZOID, INTEG_COMPENSATED, checking, &o, -3.0f, 15.0f, n, &out),
              INTEG_OK);
    EXPECT_EQ(o.calls, n + 1ull);
    EXPECT_TRUE(o.in_range && o.ordered);
    EXPECT_EQ(out, 18.0f); // a constant 1, faithfully: 18 is a float
}

// Values as they come, through both entry points: the integrand returns
// `value` everywhere but at the calls listed.
struct valued_case {
    const char *what;
    integ_rule_t rule; // INTEG_SIMPSON + 1: every rule
    uint32_t n;
    float value;
    std::vector<std::pair<uint64_t, float>> odd; // (call index, value)
    float expected;                              // NaN: any NaN
    float b = 1.0f;                              // on [0, b]
};

struct valued_ctx {
    const valued_case *c;
    uint64_t calls;
};

float valued(float, void *ctx)
{
    valued_ctx *v = static_cast<valued_ctx *>(ctx);
    const uint64_t k = v->calls++;
    for (const auto &o : v->c->odd) {
        if (o.first == k) {
            return o.second;
        }
    }
    return v->c->value;
}

// The expected results are h S for the exact weighted sum S, rounded to
// nearest (by hand, and checked with exact rationals in Python's fractions):
// on [0, 1] with a constant value v the weights add up to n
// (midpoint, trapezoid) or 3n (Simpson, with h / 3), so the result is v.
TEST(Compensated, ValuesNearTheFloatRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    const auto every = integ_rule_t(INTEG_SIMPSON + 1);
    std::vector<std::pair<uint64_t, float>> cancelling = {{0, -0x1.8p+104f}, {8, big}};
    for (uint64_t k = 16; k <= 4088; k += 8) {
        cancelling.push_back({k, -0x1p+103f});
    }
    const valued_case cases[] = {
        {"one NaN", every, 10000, 1.0f, {{5000, nan}}, nan},
        {"one +inf", every, 10000, 1.0f, {{5000, inf}}, inf},
        {"one -inf", every, 10000, 1.0f, {{5000, -inf}}, -inf},
        {"+inf and -inf", every, 10000, 1.0f, {{17, inf}, {5000, -inf}}, nan},
        // Each lane's float sum overflows; the exact sum times h is 3e38 again.
        {"finite values whose float sums overflow", every, 10000, 3e38f, {}, 3e38f},
        {"the smallest subnormal everywhere", every, 10000, tiny, {}, tiny},
        // 2 * 3e38 * (1/2): finite, where a float sum overflows.
        {"two values of 3e38", INTEG_MIDPOINT, 2, 0.0f, {{0, 3e38f}, {1, 3e38f}}, 3e38f},
        // FLT_MAX - FLT_MAX + FLT_MAX, times 1/16: 0x1.fffffep+127 / 16.
        {"overflow in both directions", INTEG_MIDPOINT, 16, 0.0f, {{0, big}, {1, -big}, {8, big}},
         0x1.fffffep+123f},
        // Lane 0: -1.5 2^104 + FLT_MAX overflows inside TwoSum (t - s), then
        // 510 times -2^103.  The exact sum over 4096 is 0x1.fffdfdp+115, a tie
        // between two floats: the even one.
        {"an overflow inside TwoSum", INTEG_MIDPOINT, 4096, 0.0f, cancelling, 0x1.fffdfcp+115f},
        // (8.5 + 2^-148) * 2^-149 / 17 = 2^-150 + 2^-297 / 17: just above the
        // tie between 0 and the smallest subnormal, by less than the unit of
        // the sum times the width; only the division's remainder tells.
        {"just above a tie", INTEG_MIDPOINT, 17, 0.0f, {{0, 8.5f}, {1, 0x1p-148f}}, tiny, tiny},
    };
    for (const auto &c : cases) {
        for (const support::entry_t e : {support::INTEGRATE, support::INTEGRATE_BATCH}) {
            for (const auto &rule : kRules) {
                if (c.rule != every && c.rule != rule.id) {
                    continue;
                }
                SCOPED_TRACE(std::string(c.what) + ": " + support::kEntryNames[e] + " " + rule.name);
                valued_ctx ctx{&c, 0};
                float out = 0.0f;
                ASSERT_EQ(support::call(e, rule, INTEG_COMPENSATED, valued, &ctx, 0.0f, c.b, c.n, &out),
                          INTEG_OK);
                if (std::isnan(c.expected)) {
                    EXPECT_TRUE(std::isnan(out)) << out;
                } else {
                    EXPECT_EQ(bits(out), bits(c.expected)) << std::hexfloat << out;
                }
            }
        }
    }
}

// An infinite bound: h is infinite, so every interior abscissa is that bound
// (a when both are); none is NaN, all lie in [a, b] and in order.
TEST(Compensated, InfiniteBoundsGiveNoNaNAbscissa)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct range {
        float a, b;
    };
    const range ranges[] = {{-inf, 0.0f}, {0.0f, inf}, {-inf, inf}, {-inf, -1e30f}, {3.0f, inf}};
    for (const range &r : ranges) {
        for (const auto &rule : kRules) {
            for (const uint32_t n : {1u, 2u, 10u, 5000u}) {
                if (rule.id == INTEG_SIMPSON && n % 2 != 0) {
                    continue;
                }
                // The values are 1: S > 0 times an infinite h.
                EXPECT_EQ(bits(expect_abscissae_in_order(rule, r.a, r.b, n)), bits(inf));
            }
        }
    }
}

} // namespace
