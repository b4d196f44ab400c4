// The C++ face: capturing lambdas, functors and both integrand kinds through
// every entry point, with the bits of the C calls; the bounds' type choosing
// binary32 or binary64; exceptions from the integrand reach the caller
// through the C and the C++ entry points alike, with nothing written; every
// status has its phrase.

#include "integrate.hpp"
#include "raw_enums.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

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

// The binary64 reference: the same shape in double, with coefficients that
// float cannot hold, so that a call in binary32 would show.
struct quad64 {
    double a, c;
};
const quad64 kQuad64{2.5 + 0x1p-40, -1.25 + 0x1p-45};

double c_quad64(double x, void *ctx)
{
    const quad64 *q = static_cast<const quad64 *>(ctx);
    const double square = x * x;
    const double scaled = q->a * square;
    return scaled + q->c;
}

void c_quad64_batch(const double *x, double *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = c_quad64(x[i], ctx);
    }
}

double plain_quad64(double x) { return c_quad64(x, const_cast<quad64 *>(&kQuad64)); }

// One generic lambda for both formats: a * x * x + c in the bounds' type.
const auto kGeneric = [](auto x) {
    using T = decltype(x);
    const T square = x * x;
    const T scaled = T(kQuad64.a) * square;
    return scaled + T(kQuad64.c);
};
const auto kGenericBatch = [](const auto *x, auto *fx, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = kGeneric(x[i]);
    }
};

float c_generic32(float x, void *) { return kGeneric(x); }
float plain_generic32(float x) { return kGeneric(x); }

uint64_t bits64(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Double bounds reach the binary64 API (n a uint64_t, results result64 and
// partial64), float bounds the float API; a generic lambda serves both, and
// so does a function named as the integrand (not a pointer to it).
TEST(Cpp, TheBoundsChooseTheFormat)
{
    quad64 q = kQuad64;
    auto scalar = [q](double x) mutable { return c_quad64(x, &q); };
    const auto batch = [&q](const double *x, double *fx, uint32_t count) {
        c_quad64_batch(x, fx, count, &q);
    };
    static_assert(
        std::is_same_v<decltype(integ::integrate(INTEG_MIDPOINT, INTEG_PLAIN, scalar, 0.0, 1.0, 1)),
                       integ::result64>);
    static_assert(
        std::is_same_v<decltype(integ::integrate(INTEG_MIDPOINT, INTEG_PLAIN, kGeneric, 0.0f, 1.0f, 1)),
                       integ::result>);
    static_assert(
        std::is_same_v<decltype(integ::integrate_partial(INTEG_MIDPOINT, batch, 0.0, 1.0, 1, 0, 1)),
                       integ::partial64>);
    for (const integ_rule_t rule : kRules) {
        for (const integ_arith_t arith : {INTEG_PLAIN, INTEG_COMPENSATED}) {
            SCOPED_TRACE(std::to_string(rule) + " " + std::to_string(arith));
            double expected = 0.0;
            ASSERT_EQ(integrate64(rule, arith, c_quad64, &q, -1.0, 2.0, 1000, &expected), INTEG_OK);
            for (const integ::result64 r : {integ::integrate(rule, arith, scalar, -1.0, 2.0, 1000),
                                            integ::integrate(rule, arith, batch, -1.0, 2.0, 1000),
                                            integ::integrate(rule, arith, kGeneric, -1.0, 2.0, 1000),
                                            integ::integrate(rule, arith, kGenericBatch, -1.0, 2.0, 1000),
                                            integ::integrate(rule, arith, plain_quad64, -1.0, 2.0, 1000)}) {
                EXPECT_TRUE(r);
                EXPECT_EQ(bits64(r.value), bits64(expected));
            }
            float expected32 = 0.0f;
            ASSERT_EQ(integrate(rule, arith, c_generic32, nullptr, -1.0f, 2.0f, 1000, &expected32),
                      INTEG_OK);
            for (const integ::result r :
                 {integ::integrate(rule, arith, kGeneric, -1.0f, 2.0f, 1000),
                  integ::integrate(rule, arith, kGenericBatch, -1.0f, 2.0f, 1000),
                  integ::integrate(rule, arith, plain_generic32, -1.0f, 2.0f, 1000)}) {
                EXPECT_TRUE(r);
                EXPECT_EQ(bits(r.value), bits(expected32));
            }
        }
        // Partials, merged with the C++ helpers.
        const uint64_t n = 3 * INTEG_CHUNK;
        double whole = 0.0;
        ASSERT_EQ(integrate64(rule, INTEG_COMPENSATED, c_quad64, &q, -1.0, 2.0, n, &whole), INTEG_OK);
        integ::partial64 low = integ::integrate_partial(rule, plain_quad64, -1.0, 2.0, n, 0, 2);
        const integ::partial64 high = integ::integrate_partial(rule, kGenericBatch, -1.0, 2.0, n, 2,
                                                               integ_chunk_count64(rule, n) - 2);
        ASSERT_TRUE(low && high);
        EXPECT_EQ(integ::partial_result(low.data).status, INTEG_ERR_PARTIAL); // not every chunk yet
        ASSERT_EQ(integ::merge(low.data, high.data), INTEG_OK);
        const integ::result64 r = integ::partial_result(low.data);
        EXPECT_TRUE(r);
        EXPECT_EQ(bits64(r.value), bits64(whole));
        integ::partial64 other = integ::integrate_partial(rule, scalar, -1.0, 3.0, n, 0, 1);
        ASSERT_TRUE(other);
        EXPECT_EQ(integ::merge(other.data, high.data), INTEG_ERR_PARTIAL);
        // Chunks for array integrands: the lower chunks' abscissae and values
        // in place of their integrand, in both formats.
        ASSERT_EQ(integ::chunk_count<double>(rule, n), integ_chunk_count64(rule, n));
        std::vector<double> x(integ::chunk_points<double>(rule, n, 0, 2)), fx(x.size());
        ASSERT_EQ(integ::chunk_abscissae(rule, -1.0, 2.0, n, 0, 2, x.data()), INTEG_OK);
        for (size_t i = 0; i < x.size(); ++i) {
            fx[i] = plain_quad64(x[i]);
        }
        integ::partial64 from_values = integ::partial_values(rule, fx.data(), -1.0, 2.0, n, 0, 2);
        ASSERT_TRUE(from_values);
        ASSERT_EQ(integ::merge(from_values.data, high.data), INTEG_OK);
        EXPECT_EQ(bits64(integ::partial_result(from_values.data).value), bits64(whole));
        const uint32_t n32 = 3 * INTEG_CHUNK;
        float whole32 = 0.0f;
        ASSERT_EQ(integrate(rule, INTEG_COMPENSATED, c_generic32, nullptr, -1.0f, 2.0f, n32, &whole32), INTEG_OK);
        const uint32_t chunks32 = uint32_t(integ::chunk_count<float>(rule, n32));
        std::vector<float> x32(integ::chunk_points<float>(rule, n32, 0, chunks32)), fx32(x32.size());
        ASSERT_EQ(integ::chunk_abscissae(rule, -1.0f, 2.0f, n32, 0, chunks32, x32.data()), INTEG_OK);
        for (size_t i = 0; i < x32.size(); ++i) {
            fx32[i] = plain_generic32(x32[i]);
        }
        const integ::partial all32 = integ::partial_values(rule, fx32.data(), -1.0f, 2.0f, n32, 0, chunks32);
        ASSERT_TRUE(all32);
        EXPECT_EQ(bits(integ::partial_result(all32.data).value), bits(whole32));
        EXPECT_EQ(integ::partial_values(rule, fx32.data(), 2.0f, -1.0f, n32, 0, 1).status, INTEG_ERR_BAD_ARGS);
    }
    // A function named as the integrand reaches integrate_tol too.
    integ_estimate_t e;
    ASSERT_EQ(integrate_tol(c_generic32, nullptr, -1.0f, 2.0f, 0.0f, 1e-6f, 0, &e), INTEG_OK);
    const integ::estimate t = integ::integrate_tol(plain_generic32, -1.0f, 2.0f, 0.0f, 1e-6f);
    EXPECT_TRUE(t);
    EXPECT_EQ(bits(t.value), bits(e.value));
    // n is 64 bits wide: the last chunk of the largest count, as the C call has it.
    const uint64_t last = integ_chunk_count64(INTEG_MIDPOINT, INTEG_MAX_N64) - 1;
    integ_partial64_t c_part;
    ASSERT_EQ(integrate64_partial(INTEG_MIDPOINT, c_quad64, &q, -1.0, 2.0, INTEG_MAX_N64, last, 1, &c_part),
              INTEG_OK);
    const integ::partial64 cpp_part =
        integ::integrate_partial(INTEG_MIDPOINT, scalar, -1.0, 2.0, INTEG_MAX_N64, last, 1);
    ASSERT_TRUE(cpp_part);
    EXPECT_EQ(std::memcmp(&cpp_part.data, &c_part, sizeof c_part), 0);
    // Refusals are false, with their status.
    const integ::result64 odd = integ::integrate(INTEG_SIMPSON, INTEG_PLAIN, scalar, 0.0, 1.0, 3);
    EXPECT_FALSE(odd);
    EXPECT_EQ(odd.status, INTEG_ERR_N_EVEN_REQUIRED);
    // (an odd n beyond 2^63: the count's refusal comes before Simpson's parity)
    const integ::result64 beyond =
        integ::integrate(INTEG_SIMPSON, INTEG_COMPENSATED, scalar, 0.0, 1.0, INTEG_MAX_N64 + 1);
    EXPECT_FALSE(beyond);
    EXPECT_EQ(beyond.status, INTEG_ERR_BAD_ARGS);
    const integ::partial64 reversed = integ::integrate_partial(INTEG_MIDPOINT, scalar, 1.0, 0.0, 10, 0, 1);
    EXPECT_FALSE(reversed);
    EXPECT_EQ(reversed.status, INTEG_ERR_BAD_ARGS);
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
// integrate_tol in both formats, with and without breakpoints: the format
// from the bounds, the breakpoints from a braced list, an array, a vector or
// a pointer and count, each with the bits of the C call; the refusals of the
// breakpoints reach the caller as a status.
double kink64(double x) { return std::fabs(x - 0.3); }
double c_kink64(double x, void *) { return kink64(x); }
float c_kink32(float x, void *) { return std::fabs(x - 0.3f); }

TEST(Cpp, IntegrateTolInBothFormatsWithBreakpoints)
{
    const auto same64 = [](const integ::estimate64 &t, integ_status_t status, const integ_estimate64_t &e) {
        EXPECT_EQ(t.status, status);
        EXPECT_EQ(bits64(t.value), bits64(e.value));
        EXPECT_EQ(bits64(t.error), bits64(e.error));
        EXPECT_EQ(bits64(t.l1), bits64(e.l1));
        EXPECT_EQ(t.evaluations, e.evaluations);
    };
    static_assert(std::is_same_v<decltype(integ::integrate_tol(kink64, 0.0, 1.0, 0.0, 1e-9)), integ::estimate64>);
    static_assert(std::is_same_v<decltype(integ::integrate_tol(kGeneric, 0.0f, 1.0f, 0.0f, 1e-5f)), integ::estimate>);
    integ_estimate64_t plain, pointed;
    const integ_status_t plain_status = integrate64_tol(c_kink64, nullptr, 0.0, 1.0, 0.0, 1e-9, 0, &plain);
    const double c = 0.3;
    const integ_status_t pointed_status =
        integrate64_tol_points(c_kink64, nullptr, 0.0, 1.0, &c, 1, 0.0, 1e-9, 0, &pointed);
    ASSERT_EQ(plain_status, INTEG_OK);
    ASSERT_EQ(pointed_status, INTEG_OK);
    EXPECT_LT(pointed.evaluations, plain.evaluations); // the kink is a bound of two pieces
    const auto batch = [](const double *x, double *fx, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            fx[i] = kink64(x[i]);
        }
    };
    same64(integ::integrate_tol(kink64, 0.0, 1.0, 0.0, 1e-9), plain_status, plain);
    same64(integ::integrate_tol(batch, 0.0, 1.0, 0.0, 1e-9), plain_status, plain);
    const std::vector<double> vector{0.3};
    const double array[1] = {0.3};
    same64(integ::integrate_tol(kink64, 0.0, 1.0, {0.3}, 0.0, 1e-9), pointed_status, pointed);
    same64(integ::integrate_tol(batch, 0.0, 1.0, vector, 0.0, 1e-9), pointed_status, pointed);
    same64(integ::integrate_tol(kink64, 0.0, 1.0, array, 0.0, 1e-9, 0), pointed_status, pointed);
    same64(integ::integrate_tol(kink64, 0.0, 1.0, integ::breakpoints<double>(&c, 1), 0.0, 1e-9), pointed_status,
           pointed);
    // The closed form: (0.3^2 + 0.7^2) / 2.
    EXPECT_NEAR(pointed.value, 0.29, 1e-9 * 0.29);
    EXPECT_NEAR(pointed.l1, 0.29, 1e-6);
    // In binary32.
    integ_estimate_t e32;
    const float c32 = 0.3f;
    ASSERT_EQ(integrate_tol_points(c_kink32, nullptr, 0.0f, 1.0f, &c32, 1, 0.0f, 1e-5f, 0, &e32), INTEG_OK);
    const integ::estimate t32 =
        integ::integrate_tol([](float x) { return std::fabs(x - 0.3f); }, 0.0f, 1.0f, {0.3f}, 0.0f, 1e-5f);
    EXPECT_TRUE(t32);
    EXPECT_EQ(bits(t32.value), bits(e32.value));
    EXPECT_EQ(bits(t32.error), bits(e32.error));
    EXPECT_EQ(t32.evaluations, e32.evaluations);
    // A breakpoint outside (a, b), or given twice: refused, f never called.
    int calls = 0;
    const auto counted = [&calls](double x) {
        ++calls;
        return x;
    };
    const integ::estimate64 outside = integ::integrate_tol(counted, 0.0, 1.0, {1.5}, 0.0, 1e-9);
    const integ::estimate64 twice = integ::integrate_tol(counted, 0.0, 1.0, {0.5, 0.5}, 0.0, 1e-9);
    EXPECT_FALSE(outside);
    EXPECT_EQ(outside.status, INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(twice.status, INTEG_ERR_BAD_ARGS);
    EXPECT_EQ(calls, 0);
}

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

// The same through the binary64 entry points, C and C++.
struct thrower64 {
    int left;
    double operator()(double x)
    {
        if (--left == 0) {
            throw std::runtime_error("integrand failed");
        }
        return x;
    }
};

double c_thrower64(double x, void *ctx) { return (*static_cast<thrower64 *>(ctx))(x); }

void c_thrower64_batch(const double *x, double *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = c_thrower64(x[i], ctx);
    }
}

TEST(Cpp, ExceptionsFromABinary64IntegrandReachTheCaller)
{
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "WebAssembly builds here have C++ exceptions off";
#endif
    const uint64_t n = 9000; // three chunks
    for (const int at : {1, 5000, 9000}) {
        SCOPED_TRACE(at);
        const auto expect_throw = [at](auto call) {
            thrower64 t{at};
            EXPECT_THROW(call(t), std::runtime_error);
        };
        double out = -7.25;
        integ_partial64_t p;
        std::memset(&p, 0x5a, sizeof p);
        const integ_partial64_t untouched = p;
        for (const integ_arith_t arith : {INTEG_PLAIN, INTEG_COMPENSATED}) {
            expect_throw([&](thrower64 &t) {
                integrate64(INTEG_SIMPSON, arith, c_thrower64, &t, 0.0, 1.0, n, &out);
            });
            expect_throw([&](thrower64 &t) {
                integrate64_batch(INTEG_TRAPEZOID, arith, c_thrower64_batch, &t, 0.0, 1.0, n, &out);
            });
        }
        expect_throw([&](thrower64 &t) {
            integrate64_partial(INTEG_MIDPOINT, c_thrower64, &t, 0.0, 1.0, n, 0, 3, &p);
        });
        expect_throw([&](thrower64 &t) {
            integrate64_partial_batch(INTEG_MIDPOINT, c_thrower64_batch, &t, 0.0, 1.0, n, 0, 3, &p);
        });
        EXPECT_EQ(out, -7.25);
        EXPECT_EQ(std::memcmp(&p, &untouched, sizeof p), 0);
        expect_throw([&](thrower64 &t) {
            (void)integ::integrate(INTEG_MIDPOINT, INTEG_COMPENSATED, t, 0.0, 1.0, n);
        });
        expect_throw(
            [&](thrower64 &t) { (void)integ::integrate_partial(INTEG_SIMPSON, t, 0.0, 1.0, n, 0, 3); });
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
