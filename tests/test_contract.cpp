// The contract shared by the rules and by both entry points: which calls are
// refused, what *out holds afterwards, and exactly which integrand calls a
// successful call makes.

#include "raw_enums.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using support::bits;
using support::call;
using support::entry_t;
using support::kEntryNames;
using support::kRules;

const entry_t kEntries[] = {support::DIRECT, support::INTEGRATE, support::INTEGRATE_BATCH};

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kSentinel = -12345.5f;

// Every call of the recording integrand is logged here, with the ctx it got.
struct call_log {
    std::vector<float> x;
    std::vector<void *> ctx;
    float value = 1.0f; // what the integrand returns
};
call_log *g_log = nullptr;

float recording(float x, void *ctx)
{
    g_log->x.push_back(x);
    g_log->ctx.push_back(ctx);
    return g_log->value;
}

class Contract : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log = &log;
        support::g_batch_violations = 0;
    }
    void TearDown() override
    {
        g_log = nullptr;
        EXPECT_EQ(support::g_batch_violations, 0) << "a batch call broke the batch contract";
    }
    call_log log;
};

std::string where(entry_t e, const char *rule) { return std::string(kEntryNames[e]) + " " + rule; }

TEST_F(Contract, RefusedCallsLeaveOutAloneAndNeverCallTheIntegrand)
{
    struct refusal {
        const char *why;
        bool null_f, null_out;
        float a, b;
        uint32_t n;
    };
    const refusal cases[] = {
        {"null f", true, false, 0.0f, 1.0f, 2},
        {"null out", false, true, 0.0f, 1.0f, 2},
        {"n = 0", false, false, 0.0f, 1.0f, 0},
        {"a == b", false, false, 1.5f, 1.5f, 2},
        {"-0 against +0", false, false, -0.0f, 0.0f, 2},
        {"+0 against -0", false, false, 0.0f, -0.0f, 2},
        {"a > b", false, false, 1.0f, 0.0f, 2},
        {"a > b, odd n", false, false, 1.0f, 0.0f, 3},
        {"NaN a", false, false, kNaN, 1.0f, 2},
        {"NaN b", false, false, 0.0f, kNaN, 2},
        {"NaN b, odd n", false, false, 0.0f, kNaN, 1},
        {"both infinite, equal", false, false, kInf, kInf, 2},
        {"+inf to -inf", false, false, kInf, -kInf, 2},
    };
    for (const entry_t e : kEntries) {
        for (const auto &rule : kRules) {
            for (const auto &c : cases) {
                SCOPED_TRACE(where(e, rule.name) + ": " + c.why);
                log = call_log{};
                float out = kSentinel;
                const integ_status_t st = call(e, rule, INTEG_PLAIN, c.null_f ? nullptr : recording,
                                               &log, c.a, c.b, c.n, c.null_out ? nullptr : &out);
                EXPECT_EQ(st, INTEG_ERR_BAD_ARGS);
                EXPECT_EQ(bits(out), bits(kSentinel));
                EXPECT_TRUE(log.x.empty());
            }
        }
    }
}

// A rule or arithmetic outside its enumeration is refused before anything
// else, even where every other argument is valid (and for Simpson, where an
// odd count would otherwise give its own status).
TEST_F(Contract, UnknownRuleOrArithmeticIsRefused)
{
    struct pair {
        int rule, arith;
    };
    const pair cases[] = {
        {-1, INTEG_PLAIN}, {3, INTEG_PLAIN}, {7, INTEG_PLAIN}, {INT32_MIN, INTEG_PLAIN},
        {INTEG_MIDPOINT, -1}, {INTEG_TRAPEZOID, 2}, {INTEG_SIMPSON, 99}, {INTEG_SIMPSON, INT32_MAX},
        {3, 2},
    };
    support::scalar_as_batch batch{recording, &log};
    for (const pair &c : cases) {
        for (const uint32_t n : {4u, 5u}) {
            SCOPED_TRACE("rule " + std::to_string(c.rule) + ", arith " + std::to_string(c.arith) +
                         ", n " + std::to_string(n));
            float out = kSentinel;
            EXPECT_EQ(integrate_raw(c.rule, c.arith, recording, &log, 0.0f, 1.0f, n, &out),
                      INTEG_ERR_BAD_ARGS);
            EXPECT_EQ(integrate_batch_raw(c.rule, c.arith, support::adapt, &batch, 0.0f, 1.0f, n,
                                          &out),
                      INTEG_ERR_BAD_ARGS);
            EXPECT_EQ(bits(out), bits(kSentinel));
            EXPECT_TRUE(log.x.empty());
        }
    }
}

TEST_F(Contract, SimpsonRefusesAnOddCountWithoutCallingTheIntegrand)
{
    for (const entry_t e : kEntries) {
        for (const uint32_t n : {1u, 3u, 7u, 1001u}) {
            SCOPED_TRACE(where(e, "simpson") + " n=" + std::to_string(n));
            float out = kSentinel;
            EXPECT_EQ(call(e, kRules[2], INTEG_PLAIN, recording, &log, 0.0f, 1.0f, n, &out),
                      INTEG_ERR_N_EVEN_REQUIRED);
            EXPECT_EQ(bits(out), bits(kSentinel));
            EXPECT_TRUE(log.x.empty());
        }
    }
}

// Abscissae and results here are dyadic, so exact arithmetic and float agree.
TEST_F(Contract, CallOrderAndCount)
{
    struct order_case {
        int rule;
        float a, b;
        uint32_t n;
        std::vector<float> x;
    };
    const order_case cases[] = {
        {0, 1.0f, 3.0f, 1, {2.0f}},
        {0, 0.0f, 1.0f, 4, {0.125f, 0.375f, 0.625f, 0.875f}},
        {1, 1.0f, 3.0f, 1, {1.0f, 3.0f}},
        {1, 0.0f, 1.0f, 4, {0.0f, 1.0f, 0.25f, 0.5f, 0.75f}},
        {2, 0.0f, 1.0f, 2, {0.5f, 0.0f, 1.0f}},
        {2, -2.0f, 2.0f, 4, {-1.0f, 0.0f, 1.0f, -2.0f, 2.0f}},
        {2, 0.0f, 1.0f, 8, {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 0.0f, 1.0f}},
    };
    int marker = 0;
    for (const entry_t e : kEntries) {
        for (const auto &c : cases) {
            SCOPED_TRACE(where(e, kRules[c.rule].name) + " n=" + std::to_string(c.n));
            log = call_log{};
            float out = kSentinel;
            ASSERT_EQ(call(e, kRules[c.rule], INTEG_PLAIN, recording, &marker, c.a, c.b, c.n, &out),
                      INTEG_OK);
            EXPECT_EQ(log.x, c.x);
            for (void *ctx : log.ctx) {
                EXPECT_EQ(ctx, &marker);
            }
            // A constant 1 integrates to b - a under every rule; for these
            // widths Simpson's inexact h/3 still rounds the product back to b - a.
            EXPECT_EQ(out, c.b - c.a);
        }
    }
}

TEST_F(Contract, NullContextReachesTheIntegrandAsNull)
{
    for (const entry_t e : kEntries) {
        for (const auto &rule : kRules) {
            SCOPED_TRACE(where(e, rule.name));
            log = call_log{};
            float out = kSentinel;
            ASSERT_EQ(call(e, rule, INTEG_PLAIN, recording, nullptr, 0.0f, 1.0f, 2, &out), INTEG_OK);
            ASSERT_FALSE(log.ctx.empty());
            for (void *ctx : log.ctx) {
                EXPECT_EQ(ctx, nullptr);
            }
        }
    }
}

// Infinite bounds pass the check whenever b > a holds; the values that result
// (infinite or NaN) are the integrand's business, but the call count is not.
TEST_F(Contract, InfiniteBoundsAreAccepted)
{
    const struct {
        float a, b;
    } bounds[] = {{-kInf, kInf}, {0.0f, kInf}, {-kInf, 0.0f}};
    const uint32_t n = 4;
    const size_t calls[] = {n, n + 1, n + 1};
    for (const entry_t e : kEntries) {
        for (const auto &bd : bounds) {
            for (size_t r = 0; r < 3; ++r) {
                SCOPED_TRACE(where(e, kRules[r].name) + " on [" + std::to_string(bd.a) + ", " +
                             std::to_string(bd.b) + "]");
                log = call_log{};
                float out = kSentinel;
                EXPECT_EQ(call(e, kRules[r], INTEG_PLAIN, recording, &log, bd.a, bd.b, n, &out),
                          INTEG_OK);
                EXPECT_EQ(log.x.size(), calls[r]);
            }
        }
    }
}

// The sums' starting values show in the sign of zero: midpoint and Simpson
// start from +0, so -0 values give +0; trapezoid starts from 0.5*(f(a)+f(b)),
// which is -0 here, and with no interior point its result is -0 * h = -0.
TEST_F(Contract, NegativeZeroIntegrand)
{
    log.value = -0.0f;
    const struct {
        int rule;
        uint32_t n;
        float expected;
    } cases[] = {
        {0, 1, +0.0f},
        {0, 3, +0.0f},
        {1, 1, -0.0f},
        {2, 2, +0.0f},
    };
    for (const entry_t e : kEntries) {
        for (const auto &c : cases) {
            SCOPED_TRACE(where(e, kRules[c.rule].name) + " n=" + std::to_string(c.n));
            float out = kSentinel;
            ASSERT_EQ(call(e, kRules[c.rule], INTEG_PLAIN, recording, nullptr, 1.0f, 2.0f, c.n, &out),
                      INTEG_OK);
            EXPECT_EQ(bits(out), bits(c.expected));
        }
    }
}

// The loops count; they never compare the abscissa with b.  With these
// widths h is inexact and the abscissae drift, yet the count stays exact.
float counting(float, void *ctx)
{
    ++*static_cast<uint64_t *>(ctx);
    return 1.0f;
}

TEST(CallCount, ExactWhereAbscissaeDrift)
{
    const uint32_t n = 100002;
    const uint64_t expected[] = {n, n + 1, n + 1};
    for (const entry_t e : kEntries) {
        for (size_t r = 0; r < 3; ++r) {
            SCOPED_TRACE(where(e, kRules[r].name));
            uint64_t calls = 0;
            float out = kSentinel;
            ASSERT_EQ(call(e, kRules[r], INTEG_PLAIN, counting, &calls, 0.0f, 0.1f, n, &out), INTEG_OK);
            EXPECT_EQ(calls, expected[r]);
        }
    }
}

} // namespace
