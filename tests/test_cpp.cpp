// The C++ face: capturing lambdas, functors and both integrand kinds through
// every entry point, with the bits of the C calls; exceptions from the
// integrand reach the caller through the C and the C++ entry points alike,
// with nothing written; every status has its phrase.

#include "integrate.hpp"
#include "raw_enums.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using support::bits;

// The C reference: a*x*x + c through ctx.
struct quad {
    float a, c;
};

float c_quad(float x, void *ctx)
{
    const quad *q = static_cast<const quad *>(ctx);
    const float square = x * x;
    const float scaled = q->a * square;
    return scaled + q->c;
}

void c_quad_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = c_quad(x[i], ctx);
    }
}

// The same function as a functor and as a capturing lambda of each kind.
struct functor {
    quad q;
    float operator()(float x) const { return c_quad(x, const_cast<quad *>(&q)); }
};

const integ_rule_t kRules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};

TEST(Cpp, EveryEntryPointHasTheBitsOfTheCCall)
{
    quad q{2.5f, -1.25f};
    auto scalar = [q](float x) mutable { return c_quad(x, &q); }; // a mutable capture
    const auto batch = [&q](const float *x, float *fx, uint32_t count) { c_quad_batch(x, fx, count, &q); };
    const functor fn{q};
    for (const integ_rule_t rule : kRules) {
        for (const integ_arith_t arith : {INTEG_PLAIN, INTEG_COMPENSATED}) {
            SCOPED_TRACE(std::to_string(rule) + " " + std::to_string(arith));
            float expected = 0.0f;
            ASSERT_EQ(integrate(rule, arith, c_quad, &q, -1.0f, 2.0f, 1000, &expected), INTEG_OK);
            for (const integ::result r : {integ::integrate(rule, arith, scalar, -1.0f, 2.0f, 1000),
                                          integ::integrate(rule, arith, batch, -1.0f, 2.0f, 1000),
                                          integ::integrate(rule, arith, fn, -1.0f, 2.0f, 1000)}) {
                EXPECT_TRUE(r);
                EXPECT_EQ(bits(r.value), bits(expected));
            }
        }
        // Partials, merged with the C++ helpers.
        const uint32_t n = 3 * INTEG_CHUNK;
        float whole = 0.0f;
        ASSERT_EQ(integrate(rule, INTEG_COMPENSATED, c_quad, &q, -1.0f, 2.0f, n, &whole), INTEG_OK);
        integ::partial low = integ::integrate_partial(rule, scalar, -1.0f, 2.0f, n, 0, 2);
        const integ::partial high = integ::integrate_partial(rule, batch, -1.0f, 2.0f, n, 2,
                                                             integ_chunk_count(rule, n) - 2);
        ASSERT_TRUE(low && high);
        ASSERT_EQ(integ::merge(low.data, high.data), INTEG_OK);
        const integ::result r = integ::partial_result(low.data);
        EXPECT_TRUE(r);
        EXPECT_EQ(bits(r.value), bits(whole));
    }
    // integrate_tol, both kinds.
    integ_estimate_t e;
    ASSERT_EQ(integrate_tol(c_quad, &q, -1.0f, 2.0f, 0.0f, 1e-6f, 0, &e), INTEG_OK);
    for (const integ::estimate t : {integ::integrate_tol(scalar, -1.0f, 2.0f, 0.0f, 1e-6f),
                                    integ::integrate_tol(batch, -1.0f, 2.0f, 0.0f, 1e-6f)}) {
        EXPECT_TRUE(t);
        EXPECT_EQ(bits(t.value), bits(e.value));
        EXPECT_EQ(bits(t.error), bits(e.error));
        EXPECT_EQ(t.evaluations, e.evaluations);
    }
    // Refusals and "not met" are false, with their status.
    const integ::result refused = integ::integrate(INTEG_SIMPSON, INTEG_PLAIN, scalar, 0.0f, 1.0f, 3);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.status, INTEG_ERR_N_EVEN_REQUIRED);
    const integ::estimate unmet = integ::integrate_tol(scalar, 0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(unmet);
    EXPECT_EQ(unmet.status, INTEG_TOL_NOT_MET);
}

// Throws at the k-th call.
struct thrower {
    int left;
    float operator()(float x)
    {
        if (--left == 0) {
            throw std::runtime_error("integrand failed");
        }
        return x;
    }
};

float c_thrower(float x, void *ctx) { return (*static_cast<thrower *>(ctx))(x); }

void c_thrower_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = c_thrower(x[i], ctx);
    }
}

// The exception reaches the caller from every entry point, at the first call,
// in the middle and at the last call; nothing is written.
TEST(Cpp, ExceptionsFromTheIntegrandReachTheCaller)
{
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "WebAssembly builds here have C++ exceptions off";
#endif
    const uint32_t n = 9000; // three chunks
    for (const int at : {1, 5000, 9000}) { // the first call, one inside, midpoint's last
        SCOPED_TRACE(at);
        const auto expect_throw = [at](auto call) {
            thrower t{at};
            EXPECT_THROW(call(t), std::runtime_error);
        };
        float out = -7.25f;
        integ_partial_t p;
        std::memset(&p, 0x5a, sizeof p);
        const integ_partial_t untouched = p;
        integ_estimate_t e{-7.25f, -7.25f, 77};
        expect_throw([&](thrower &t) { midpoint(c_thrower, &t, 0.0f, 1.0f, n, &out); });
        expect_throw([&](thrower &t) { trapezoid(c_thrower, &t, 0.0f, 1.0f, n, &out); });
        expect_throw([&](thrower &t) { simpson(c_thrower, &t, 0.0f, 1.0f, n, &out); });
        for (const integ_arith_t arith : {INTEG_PLAIN, INTEG_COMPENSATED}) {
            expect_throw([&](thrower &t) { integrate(INTEG_SIMPSON, arith, c_thrower, &t, 0.0f, 1.0f, n, &out); });
            expect_throw([&](thrower &t) {
                integrate_batch(INTEG_TRAPEZOID, arith, c_thrower_batch, &t, 0.0f, 1.0f, n, &out);
            });
        }
        expect_throw([&](thrower &t) { integrate_partial(INTEG_MIDPOINT, c_thrower, &t, 0.0f, 1.0f, n, 0, 3, &p); });
        expect_throw([&](thrower &t) {
            integrate_partial_batch(INTEG_MIDPOINT, c_thrower_batch, &t, 0.0f, 1.0f, n, 0, 3, &p);
        });
        if (at <= 30) { // integrate_tol evaluates 30 points before it can stop
            expect_throw([&](thrower &t) { integrate_tol(c_thrower, &t, 0.0f, 1.0f, 0.0f, 1e-6f, 0, &e); });
            expect_throw([&](thrower &t) {
                integrate_tol_batch(c_thrower_batch, &t, 0.0f, 1.0f, 0.0f, 1e-6f, 0, &e);
            });
        }
        EXPECT_EQ(out, -7.25f);
        EXPECT_EQ(std::memcmp(&p, &untouched, sizeof p), 0);
        EXPECT_EQ(e.evaluations, 77u);
        // And through the C++ face.
        expect_throw([&](thrower &t) { (void)integ::integrate(INTEG_MIDPOINT, INTEG_COMPENSATED, t, 0.0f, 1.0f, n); });
        expect_throw([&](thrower &t) { (void)integ::integrate_partial(INTEG_SIMPSON, t, 0.0f, 1.0f, n, 0, 3); });
        if (at <= 30) {
            expect_throw([&](thrower &t) { (void)integ::integrate_tol(t, 0.0f, 1.0f, 0.0f, 1e-6f); });
        }
    }
}

TEST(Cpp, EveryStatusHasItsPhrase)
{
    struct phrase {
        integ_status_t status;
        const char *text;
    };
    const phrase phrases[] = {
        {INTEG_TOL_NOT_MET, "tolerance not met: the value and error are the best found"},
        {INTEG_OK, "ok"},
        {INTEG_ERR_BAD_ARGS, "refused: bad arguments"},
        {INTEG_ERR_N_EVEN_REQUIRED, "refused: Simpson's rule needs an even n"},
        {INTEG_ERR_PARTIAL, "refused: partials of different integrals, or not covering each chunk once"},
    };
    for (const auto &p : phrases) {
        EXPECT_STREQ(integ_status_str(p.status), p.text);
    }
    // Values outside the enumeration, which only C can hold in it.
    for (const int v : {2, -4, 1000, -2147483647 - 1}) {
        EXPECT_STREQ(integ_status_str_raw(v), "unknown status") << v;
    }
}

} // namespace
