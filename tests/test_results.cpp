// Results on the four demonstration quadratics, checked against closed forms
// where float arithmetic is exact, and against the rules' error theory
// elsewhere.
//
// For a quadratic with leading coefficient a2 on [a, b] with step h, exact
// arithmetic gives the errors (value - exact integral)
//   midpoint:  -a2 (b - a) h^2 / 12
//   trapezoid: +a2 (b - a) h^2 / 6
//   Simpson:   0.

#include "support.h"

#include <gtest/gtest.h>

#include <cmath>

using support::kRules;
using support::quadratic;

namespace {

struct demo_case {
    const char *label;
    quadratic q;
    float a, b;
    uint32_t n;
    double exact; // the integral of the polynomial, by antiderivative
    bool exact_in_float; // every sample, sum and product is representable
};

const demo_case kDemo[] = {
    {"x^2", {1, 0, 0}, 0, 1, 10, 1.0 / 3.0, false},
    {"-x^2+3x+50", {-1, 3, 50}, -3, 15, 22, 90.0, false},
    {"-9x^2+3x-100", {-9, 3, -100}, 12, 15, 2, -5119.5, true},
    {"6x^2-10x", {6, -10, 0}, -50, -5, 6, 262125.0, true},
};

struct results {
    float r[3];
};

results integrate_all(const demo_case &c)
{
    results out{};
    quadratic q = c.q;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kRules[i].fn(support::f_quadratic, &q, c.a, c.b, c.n, &out.r[i]), INTEG_OK);
    }
    return out;
}

TEST(Demo, ClosedFormsWhereFloatArithmeticIsExact)
{
    for (const auto &c : kDemo) {
        if (!c.exact_in_float) {
            continue;
        }
        SCOPED_TRACE(c.label);
        const double width = double(c.b) - double(c.a);
        const double h = width / c.n;
        const double expected[3] = {
            c.exact - c.q.a2 * width * h * h / 12,
            c.exact + c.q.a2 * width * h * h / 6,
            c.exact,
        };
        const results got = integrate_all(c);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(kRules[i].name);
            ASSERT_EQ(double(float(expected[i])), expected[i]) << "not representable";
            EXPECT_EQ(got.r[i], float(expected[i]));
        }
    }
}

// Where rounding enters, the error theory still holds to well within its
// leading term for these small counts.
TEST(Demo, ErrorRelations)
{
    for (const auto &c : kDemo) {
        SCOPED_TRACE(c.label);
        const float exact = float(c.exact);
        const results got = integrate_all(c);
        const double mid = double(got.r[0]) - exact;
        const double trap = double(got.r[1]) - exact;
        const double simp = double(got.r[2]) - exact;
        // Midpoint lies below the integral for a convex integrand, trapezoid above.
        EXPECT_EQ(std::signbit(mid), c.q.a2 > 0);
        EXPECT_EQ(std::signbit(trap), c.q.a2 < 0);
        EXPECT_LE(std::fabs(trap + 2 * mid), 1e-3 * std::fabs(2 * mid));
        EXPECT_LT(1000 * std::fabs(simp), std::fabs(mid));
    }
}

} // namespace
