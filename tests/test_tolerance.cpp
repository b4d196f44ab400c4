// integrate_tol on the battery: its error never lies and its OK never
// overclaims, it reaches what float can reach at a cost near QUADPACK's,
// and it stops when the tolerance is out of reach; then the contract:
// bounds, refusals, the budget, the count of evaluations and the same bits
// through both entry points.

#include "battery.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using support::bits;

struct run {
    integ_status_t status;
    integ_estimate_t e;
    double true_error;
};

run integrate_to(integrand_f f, void *ctx, float a, float b, double integral, float rel_tol,
                 uint32_t budget = 0)
{
    run r{};
    r.status = integrate_tol(f, ctx, a, b, 0.0f, rel_tol, budget, &r.e);
    r.true_error = std::fabs(double(r.e.value) - integral);
    return r;
}

// Honest: the true error is within the estimate, and INTEG_OK only where it
// is within the tolerance.
void expect_honest(const run &r, float rel_tol)
{
    ASSERT_TRUE(r.status == INTEG_OK || r.status == INTEG_TOL_NOT_MET) << r.status;
    EXPECT_LE(r.true_error, double(r.e.error)) << "value " << r.e.value << ", error " << r.e.error;
    if (r.status == INTEG_OK) {
        EXPECT_LE(double(r.e.error), double(rel_tol) * std::fabs(double(r.e.value)));
        EXPECT_LE(r.true_error, double(rel_tol) * std::fabs(double(r.e.value)));
    }
}

const float kTolerances[] = {1e-3f, 1e-4f, 1e-5f, 1e-6f, 1e-9f};

// The tightest tolerance each kind must reach.
float reach(battery::kind_t kind)
{
    switch (kind) {
    case battery::SMOOTH:
    case battery::INFINITE_RANGE:
        return 1e-6f;
    case battery::END_SINGULAR:
    case battery::KINK:
        return 1e-5f;
    case battery::OSCILLATORY:
        return 1e-4f;
    default:
        return 1e-3f;
    }
}

TEST(Tolerance, BatteryIsHonestAndReachesWhatFloatCan)
{
    for (const auto &c : battery::kFixed) {
        for (const float tol : kTolerances) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(tol));
            const run r = integrate_to(c.f, nullptr, c.a, c.b, c.integral, tol);
            expect_honest(r, tol);
            if (tol >= reach(c.kind)) {
                EXPECT_EQ(r.status, INTEG_OK) << "error " << r.e.error;
            }
            if (tol < 1e-7f) { // below float's reach
                EXPECT_EQ(r.status, INTEG_TOL_NOT_MET);
            }
        }
    }
}

// Steps, |x - lambda|^1/2 and |x - lambda|^-1/2 at 100 positions: honest
// everywhere; the first two met at 1e-4 in at least 90 cases.  (Next to
// |x - lambda|^-1/2 the last float spacing holds up to about 1e-3 of the
// integral: there "not met" is the honest answer.)
TEST(Tolerance, FamiliesAtRandomPositionsAreHonest)
{
    for (const auto &fam : battery::kFamilies) {
        for (const float tol : kTolerances) {
            int met = 0;
            for (int k = 0; k < 100; ++k) {
                float lambda = battery::lambda(k);
                SCOPED_TRACE(std::string(fam.name) + " at " + std::to_string(tol) + ", lambda " +
                             std::to_string(lambda));
                const run r = integrate_to(fam.f, &lambda, 0.0f, 1.0f, fam.integral(lambda), tol);
                expect_honest(r, tol);
                // Where a point lands on lambda itself the float integrand is
                // infinite there: an integrable singularity, charged, not inf.
                EXPECT_TRUE(std::isfinite(r.e.value) && std::isfinite(r.e.error));
                met += r.status == INTEG_OK ? 1 : 0;
            }
            if (fam.f != battery::inv_root_distance && tol >= 1e-4f) {
                EXPECT_GE(met, 90) << fam.name << " at " << tol;
            }
        }
    }
}

// Evaluations against SciPy's quad (QUADPACK's QAGS in double, bench/peer_quad.py):
// on smooth integrands at 1e-6 at most 3 times its count and 2 times in the
// median; on end-point singularities at 1e-5 at most 4 times its 231.
TEST(Tolerance, CostNearQuadpack)
{
    std::vector<double> ratios;
    for (const auto &c : battery::kFixed) {
        SCOPED_TRACE(c.name);
        if (c.kind == battery::SMOOTH && c.qags_1e6 > 0) {
            const run r = integrate_to(c.f, nullptr, c.a, c.b, c.integral, 1e-6f);
            ASSERT_EQ(r.status, INTEG_OK);
            EXPECT_LE(r.e.evaluations, 3 * c.qags_1e6);
            ratios.push_back(r.e.evaluations / c.qags_1e6);
        }
        if (c.kind == battery::END_SINGULAR) {
            const run r = integrate_to(c.f, nullptr, c.a, c.b, c.integral, 1e-5f);
            ASSERT_EQ(r.status, INTEG_OK);
            EXPECT_LE(r.e.evaluations, 4u * 231u);
        }
    }
    ASSERT_GE(ratios.size(), 4u);
    std::sort(ratios.begin(), ratios.end());
    EXPECT_LE(ratios[ratios.size() / 2], 2.0);
}

// Below float's reach the answer is "not met", soon: within 4 times what
// 1e-6 took, for every integrand.
TEST(Tolerance, NoRunawayBelowFloatsReach)
{
    for (const auto &c : battery::kFixed) {
        SCOPED_TRACE(c.name);
        const run fine = integrate_to(c.f, nullptr, c.a, c.b, c.integral, 1e-6f);
        const run below = integrate_to(c.f, nullptr, c.a, c.b, c.integral, 1e-9f);
        EXPECT_EQ(below.status, INTEG_TOL_NOT_MET);
        EXPECT_LE(below.e.evaluations, 4 * fine.e.evaluations);
    }
}

// Counts the calls of the step at 0.3 (the hardest budget user here).
struct counted {
    float lambda;
    uint64_t calls;
};

float counting_step(float x, void *ctx)
{
    counted *c = static_cast<counted *>(ctx);
    ++c->calls;
    return battery::step(x, &c->lambda);
}

void counting_step_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = counting_step(x[i], ctx);
    }
}

// An explicit budget is never exceeded and evaluations counts every point
// handed to f, through either entry point, with the same bits.
TEST(Tolerance, BudgetCountAndBothEntryPoints)
{
    for (const uint32_t budget : {1u, 14u, 15u, 29u, 30u, 31u, 100u, 1000u, 0u}) {
        SCOPED_TRACE(budget);
        counted s{0.3f, 0}, t{0.3f, 0};
        integ_estimate_t es, et;
        const integ_status_t ss = integrate_tol(counting_step, &s, 0.0f, 1.0f, 0.0f, 1e-6f, budget, &es);
        const integ_status_t st =
            integrate_tol_batch(counting_step_batch, &t, 0.0f, 1.0f, 0.0f, 1e-6f, budget, &et);
        EXPECT_EQ(ss, st);
        EXPECT_EQ(bits(es.value), bits(et.value));
        EXPECT_EQ(bits(es.error), bits(et.error));
        EXPECT_EQ(es.evaluations, et.evaluations);
        EXPECT_EQ(es.evaluations, s.calls);
        EXPECT_EQ(et.evaluations, t.calls);
        EXPECT_LE(es.evaluations, budget == 0 ? INTEG_TOL_DEFAULT_EVALUATIONS : budget);
        if (budget != 0 && budget < 15) {
            EXPECT_EQ(es.evaluations, 0u); // not one panel: nothing known
            EXPECT_EQ(ss, INTEG_TOL_NOT_MET);
            EXPECT_EQ(es.error, kInf);
        }
        if (ss == INTEG_TOL_NOT_MET || budget == 0) {
            EXPECT_LE(std::fabs(double(es.value) - 0.7), double(es.error));
        }
    }
}

// a == b: 0 without a call; a > b: exactly the negated result of [b, a]
// from the same evaluations; infinite bounds in every combination.
TEST(Tolerance, BoundsInAnyOrderAndInfinite)
{
    counted c{0.3f, 0};
    integ_estimate_t e{1, 1, 1};
    EXPECT_EQ(integrate_tol(counting_step, &c, 2.5f, 2.5f, 0.0f, 1e-3f, 0, &e), INTEG_OK);
    EXPECT_EQ(bits(e.value), bits(0.0f));
    EXPECT_EQ(e.error, 0.0f);
    EXPECT_EQ(e.evaluations, 0u);
    EXPECT_EQ(integrate_tol(counting_step, &c, kInf, kInf, 0.0f, 1e-3f, 0, &e), INTEG_OK);
    EXPECT_EQ(c.calls, 0u);

    struct pair {
        integrand_f f;
        float a, b;
    };
    const pair pairs[] = {{battery::exp_x, 0.0f, 1.0f},  {battery::runge, -1.0f, 1.0f},
                          {battery::gauss, -kInf, kInf}, {battery::lorentz, 0.0f, kInf},
                          {battery::gauss, -kInf, 0.5f}, {battery::x_exp, 3.0f, kInf}};
    for (const auto &p : pairs) {
        integ_estimate_t up, down;
        const integ_status_t su = integrate_tol(p.f, nullptr, p.a, p.b, 0.0f, 1e-5f, 0, &up);
        const integ_status_t sd = integrate_tol(p.f, nullptr, p.b, p.a, 0.0f, 1e-5f, 0, &down);
        EXPECT_EQ(su, sd);
        EXPECT_EQ(bits(down.value), bits(-up.value));
        EXPECT_EQ(bits(down.error), bits(up.error));
        EXPECT_EQ(down.evaluations, up.evaluations);
    }
    // The half lines against closed forms: the integral of exp(-x^2) up to
    // 0.5 is sqrt(pi)/2 (1 + erf(0.5)); of x exp(-x) from 3 on, 4 exp(-3).
    const run half_line = integrate_to(battery::gauss, nullptr, -kInf, 0.5f,
                                       0.886226925452758 * (1.0 + std::erf(0.5)), 1e-5f);
    expect_honest(half_line, 1e-5f);
    EXPECT_EQ(half_line.status, INTEG_OK);
    const run tail = integrate_to(battery::x_exp, nullptr, 3.0f, kInf, 4.0 * std::exp(-3.0), 1e-5f);
    expect_honest(tail, 1e-5f);
    EXPECT_EQ(tail.status, INTEG_OK);
}

float never(float, void *)
{
    ADD_FAILURE() << "a refused call called the integrand";
    return 0.0f;
}

TEST(Tolerance, RefusalsWriteNothing)
{
    struct refusal {
        const char *what;
        bool null_f, null_out;
        float a, b, abs_tol, rel_tol;
    };
    const refusal cases[] = {
        {"null f", true, false, 0, 1, 0, 1e-3f},         {"null out", false, true, 0, 1, 0, 1e-3f},
        {"NaN a", false, false, kNaN, 1, 0, 1e-3f},      {"NaN b", false, false, 0, kNaN, 0, 1e-3f},
        {"NaN abs_tol", false, false, 0, 1, kNaN, 1e-3f}, {"NaN rel_tol", false, false, 0, 1, 0, kNaN},
        {"negative abs_tol", false, false, 0, 1, -1e-3f, 0}, {"negative rel_tol", false, false, 0, 1, 0, -1e-3f},
        {"infinite rel_tol", false, false, 0, 1, 0, kInf}, {"NaN with a == b", false, false, kNaN, kNaN, 0, 1e-3f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        integ_estimate_t e{-7.25f, -7.25f, 77};
        const integ_estimate_t before = e;
        integ_estimate_t *out = c.null_out ? nullptr : &e;
        EXPECT_EQ(integrate_tol(c.null_f ? nullptr : never, nullptr, c.a, c.b, c.abs_tol, c.rel_tol, 0, out),
                  INTEG_ERR_BAD_ARGS);
        EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
    }
    // An absolute tolerance alone, and both zero: as accurate as float allows.
    integ_estimate_t e;
    EXPECT_EQ(integrate_tol(battery::exp_x, nullptr, 0.0f, 1.0f, 1e-5f, 0.0f, 0, &e), INTEG_OK);
    EXPECT_EQ(integrate_tol(battery::exp_x, nullptr, 0.0f, 1.0f, 0.0f, 0.0f, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_LE(std::fabs(double(e.value) - 1.718281828459045), double(e.error));
}

// Far from the origin: a half line whose finite bound lies beyond the
// origin keeps the origin's scale ([-1e5, inf) against pi/2 + atan(1e5));
// an integral beyond the float range is never "met" with an infinite value.
float lorentz_exact(float x, void *) { return float(1.0 / (1.0 + double(x) * double(x))); }
float huge_value(float, void *) { return 3e38f; }

TEST(Tolerance, FarBoundsAndHugeIntegrals)
{
    for (const float a : {-10.0f, -1e3f, -1e5f, -1e7f}) {
        SCOPED_TRACE(a);
        const double exact = 1.5707963267948966 - std::atan(double(a));
        const run up = integrate_to(lorentz_exact, nullptr, a, kInf, exact, 1e-6f);
        const run down = integrate_to(lorentz_exact, nullptr, -kInf, -a, exact, 1e-6f);
        for (const run &r : {up, down}) {
            expect_honest(r, 1e-6f);
            EXPECT_EQ(r.status, INTEG_OK);
        }
    }
    integ_estimate_t e;
    EXPECT_EQ(integrate_tol(huge_value, nullptr, 0.0f, 2.0f, 0.0f, 1e-3f, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(e.value, kInf);
}

// NaN or infinite values are reported, never hidden: on an interval of NaN
// the error is infinite; at a non-integrable pole it stays large.
float nan_above(float x, void *) { return x > 0.6f ? kNaN : 1.0f; }
float pole(float x, void *) { return 1.0f / (x - 0.25f); }

TEST(Tolerance, NonFiniteValuesGiveAnInfiniteError)
{
    for (const integrand_f f : {nan_above, pole}) {
        integ_estimate_t e;
        const integ_status_t st = integrate_tol(f, nullptr, 0.0f, 1.0f, 0.0f, 1e-3f, 2000, &e);
        EXPECT_EQ(st, INTEG_TOL_NOT_MET);
        EXPECT_LE(e.evaluations, 2000u);
        if (!std::isnan(e.value)) {
            EXPECT_GE(e.error, 1.0f) << e.value; // the pole's principal value is not an integral
        }
    }
}

} // namespace

namespace {

// A float integrand from a real function, correctly rounded (computed in
// binary64 and rounded once): |x - c|^p, or a constant plus a few-ulp wave.
struct real_fn {
    double c, p;        // |x - c|^p
    double base, wave;  // or base + wave sin(2210.74 x + 65.2), where base != 0
    float a, b;         // the bounds, to count calls there
    int calls_at_bound;
};

float real_value(float x, void *ctx)
{
    real_fn *r = static_cast<real_fn *>(ctx);
    r->calls_at_bound += x == r->a || x == r->b;
    if (r->base != 0.0) {
        return float(r->base + r->wave * std::sin(2210.74 * double(x) + 65.2));
    }
    return float(std::pow(std::fabs(double(x) - r->c), r->p));
}

const float kInfF = std::numeric_limits<float>::infinity();
double below(float b) { return double(b) - double(std::nextafter(b, -kInf)); }
double above(float b) { return double(std::nextafter(b, kInf)) - double(b); }

// The causes of dishonest estimates a hostile test found, one case each,
// against closed forms (the exact integrals of the real functions over the
// float bounds): the error covers the true one, and OK is never false.
TEST(Tolerance, SingularitiesNearBoundsAndBetweenFloatsAndRoundingAreCharged)
{
    const float b_pi = 0x1.921fb4p+0f, b_short = 0x1.1868b8p+0f;
    const double c_beyond = double(b_pi) + 0.63 * above(b_pi), c_between = 1.0470214266256952;
    const double c_inside = 1.0 - 10 * below(1.0f), u3 = above(3.0f);
    const auto power = [](double c, double p, double lo, double hi) { // integral of |x - c|^p over [lo, hi]
        const double q = 1.0 + p;
        return c <= lo ? (std::pow(hi - c, q) - std::pow(lo - c, q)) / q
               : c >= hi ? (std::pow(c - lo, q) - std::pow(c - hi, q)) / q
                         : (std::pow(c - lo, q) + std::pow(hi - c, q)) / q;
    };
    struct row {
        const char *what;
        real_fn fn;
        float abs_tol, rel_tol;
        double exact;
    };
    const row rows[] = {
        {"|x - c|^-0.617, c ten spacings below b", {c_inside, -0.617, 0, 0, 0.0f, 1.0f, 0}, 0.0f, 1e-3f,
         power(c_inside, -0.617, 0.0, 1.0)},
        {"(c - x)^-1/2, c 0.63 spacings beyond b", {c_beyond, -0.5, 0, 0, 0.0f, b_pi, 0}, 0.0f, 1e-4f,
         power(c_beyond, -0.5, 0.0, double(b_pi))},
        {"|x - c|^-1/2, c between floats", {c_between, -0.5, 0, 0, 1.0f, b_short, 0}, 1e-3f, 0.0f,
         power(c_between, -0.5, 1.0, double(b_short))},
        {"|x - c|^-0.95 inside", {0.3, -0.95, 0, 0, 0.0f, 1.0f, 0}, 0.0f, 1e-3f, power(0.3, -0.95, 0.0, 1.0)},
        {"|x - c|^-0.894, c four spacings below b", {1.0 - 4 * below(1.0f), -0x1.c9d080c11e8e1p-1, 0, 0, 0.0f, 1.0f, 0}, 1e-4f,
         0.0f, power(1.0 - 4 * below(1.0f), -0x1.c9d080c11e8e1p-1, 0.0, 1.0)},
        {"|x - 1|^-0.95 at b", {1.0, -0.95, 0, 0, 0.0f, 1.0f, 0}, 0.0f, 1e-3f, 20.0},
        {"3 + 8 ulp sin(2210.74 x + 65.2)", {0, 0, 3.0, 8 * u3, 0.0f, 1.0f, 0}, 0.0f, 1e-7f,
         3.0 + 8 * u3 * (std::cos(65.2) - std::cos(2210.74 + 65.2)) / 2210.74},
        {"1 + 0.499 ulp, always rounded down", {0, 0, 1.0 + 0.499 * above(1.0f), 0.0, 0.0f, 1.0f, 0}, 0.0f,
         1e-7f, 1.0 + 0.499 * above(1.0f)},
        // The integral of x^-1.1 over [1, inf) is 10; its tail beyond any
        // reachable sample X holds 10 X^-0.1.
        {"x^-1.1 on [1, inf)", {0.0, -1.1, 0, 0, 1.0f, kInfF, 0}, 0.0f, 1e-3f, 10.0},
    };
    for (row r : rows) {
        SCOPED_TRACE(r.what);
        integ_estimate_t e;
        const integ_status_t st = integrate_tol(real_value, &r.fn, r.fn.a, r.fn.b, r.abs_tol, r.rel_tol, 0, &e);
        const double true_error = std::fabs(double(e.value) - r.exact);
        EXPECT_LE(true_error, double(e.error)) << "value " << e.value << ", error " << e.error;
        if (st == INTEG_OK) {
            EXPECT_LE(true_error, std::max(double(r.abs_tol), double(r.rel_tol) * r.exact));
        }
        EXPECT_EQ(r.fn.calls_at_bound, 0);
    }
}

// A peak that one first-pass point saw, narrower than the halves' spacing:
// the halves must explain that sample, so the peak is resolved or charged.
struct peak_at {
    double c, w;
    float first[30];
    uint32_t calls;
};

float peak_value(float x, void *ctx)
{
    peak_at *p = static_cast<peak_at *>(ctx);
    if (p->calls < 30) {
        p->first[p->calls] = x;
    }
    ++p->calls;
    const double d = (double(x) - p->c) / p->w;
    return float(100.0 * std::exp(-d * d));
}

// A peak whose only sample saw its far tail (6.5e-4 of its height, 2.7
// widths away): it stands alone above its neighbours, and is charged so.
float far_tail(float x, void *)
{
    const double d = 224.415429 * (double(x) - 0.855817817);
    return float(std::exp(-d * d));
}

// e^-x^2 over [-1e5, inf), split at the origin, where the finite piece's
// points are far apart: the step its values show across the origin is
// charged.
TEST(Tolerance, PeaksSeenByTheirTailsOrAtTheSplit)
{
    integ_estimate_t e;
    // sqrt(pi) / (2 * 224.415429) (erf(224.415429 (1 - c)) + erf(224.415429 c))
    const double k = 224.415429, c = 0.855817817;
    const double tail = 0.88622692545275801 / k * (std::erf(k * (1.0 - c)) + std::erf(k * c));
    const integ_status_t st = integrate_tol(far_tail, nullptr, 0.0f, 1.0f, 1e-3f, 0.0f, 0, &e);
    EXPECT_LE(std::fabs(double(e.value) - tail), double(e.error));
    if (st == INTEG_OK) {
        EXPECT_LE(std::fabs(double(e.value) - tail), 1e-3);
    }
    for (const float tol : {1e-3f, 1e-6f}) {
        const run r = integrate_to(battery::gauss, nullptr, -1e5f, kInf, 1.7724538509055159, tol);
        expect_honest(r, tol);
    }
}

TEST(Tolerance, PeakSeenOnceIsNotLostWhenSplit)
{
    peak_at probe{2.0, 1.0, {}, 0}; // far off: records the first pass's abscissae
    integ_estimate_t e;
    (void)integrate_tol(peak_value, &probe, 0.0f, 1.0f, 1e-3f, 0.0f, 0, &e);
    for (const int node : {3, 5, 9, 18, 20, 24}) {
        peak_at p{double(probe.first[node]), 1.3e-4, {}, 0};
        SCOPED_TRACE(p.c);
        // 100 w sqrt(pi) / 2 (erf((1 - c)/w) + erf(c/w))
        const double exact = 50.0 * p.w * 1.7724538509055159 * (std::erf((1.0 - p.c) / p.w) + std::erf(p.c / p.w));
        const integ_status_t st = integrate_tol(peak_value, &p, 0.0f, 1.0f, 1e-3f, 0.0f, 0, &e);
        const double true_error = std::fabs(double(e.value) - exact);
        EXPECT_LE(true_error, double(e.error)) << "value " << e.value << ", error " << e.error;
        if (st == INTEG_OK) {
            EXPECT_LE(true_error, 1e-3);
        }
    }
}

// A NaN or an infinity that one first-pass point saw, on a box the halves'
// points miss: followed down to the float grid, never dropped.
struct box_at {
    float lo, hi, inside;
};

float box_value(float x, void *ctx)
{
    const box_at *b = static_cast<box_at *>(ctx);
    return x >= b->lo && x <= b->hi ? b->inside : 1.0f;
}

TEST(Tolerance, NonFiniteValueSeenOnceIsNotDropped)
{
    peak_at probe{2.0, 1.0, {}, 0};
    integ_estimate_t e;
    (void)integrate_tol(peak_value, &probe, 0.0f, 1.0f, 1e-3f, 0.0f, 0, &e);
    for (const float inside : {kNaN, kInf}) {
        for (const float half : {1e-3f, 1e-5f, 1e-7f}) {
            const float x = probe.first[5];
            box_at b{x - half, x + half, inside};
            SCOPED_TRACE(std::to_string(inside) + " on a box of half width " + std::to_string(half));
            EXPECT_EQ(integrate_tol(box_value, &b, 0.0f, 1.0f, 0.0f, 1e-3f, 0, &e), INTEG_TOL_NOT_MET);
            EXPECT_EQ(e.error, kInf);
        }
    }
}

// Growth without bound toward a point has no finite integral: the error is
// infinite, whatever the budget.
float reciprocal(float x, void *) { return 1.0f / x; }

float reciprocal_root(float x, void *) { return 1.0f / std::sqrt(x); }
float pole_at(float x, void *ctx) { return float(1.0 / std::fabs(double(x) - *static_cast<double *>(ctx))); }

TEST(Tolerance, DivergentIntegralsHaveAnInfiniteError)
{
    double inside = double(0x1.addae2p-1f); // within 0.0042 of a first-pass point
    struct row {
        const char *what;
        integrand_f f;
        void *ctx;
        float a, b;
    };
    const row rows[] = {{"1/x at 0", reciprocal, nullptr, 0.0f, 1.0f},
                        {"1/x toward infinity", reciprocal, nullptr, 1.0f, kInf},
                        {"x^-1/2 toward infinity", reciprocal_root, nullptr, 1.0f, kInf},
                        {"1/|x - c| inside", pole_at, &inside, 0.0f, 1.0f}};
    for (const row &r : rows) {
        for (const uint32_t budget : {30u, 100u, 1000u, 0u}) {
            integ_estimate_t e;
            EXPECT_EQ(integrate_tol(r.f, r.ctx, r.a, r.b, 0.0f, 1e-3f, budget, &e), INTEG_TOL_NOT_MET);
            EXPECT_EQ(e.error, kInf) << r.what << ", budget " << budget;
        }
    }
}

// Zero and cancelling integrals meet a relative tolerance (their error is
// rounding alone, within rel_tol of the integral of |f|); a tolerance
// tighter than their rounding is not met.  NaN everywhere ends after the
// first pass.
float zero_fn(float, void *) { return 0.0f; }
float cube(float x, void *) { return x * x * x; }
float sine(float x, void *) { return float(std::sin(double(x))); }
float nan_fn(float, void *) { return kNaN; }

TEST(Tolerance, ZeroIntegralsAndNaN)
{
    struct row {
        const char *what;
        integrand_f f;
        float a, b;
        double exact;
    };
    const float two_pi = 6.28318531f;
    const row rows[] = {{"0 on [0, 1]", zero_fn, 0.0f, 1.0f, 0.0},
                        {"x^3 on [-1, 1]", cube, -1.0f, 1.0f, 0.0},
                        {"sin x on [0, 2 pi]", sine, 0.0f, two_pi, 1.0 - std::cos(double(two_pi))}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        integ_estimate_t e;
        EXPECT_EQ(integrate_tol(r.f, nullptr, r.a, r.b, 0.0f, 1e-3f, 0, &e), INTEG_OK);
        EXPECT_LE(std::fabs(double(e.value) - r.exact), double(e.error));
        if (r.f != zero_fn) {
            EXPECT_EQ(integrate_tol(r.f, nullptr, r.a, r.b, 0.0f, 1e-9f, 0, &e), INTEG_TOL_NOT_MET);
        }
    }
    integ_estimate_t e;
    EXPECT_EQ(integrate_tol(nan_fn, nullptr, 0.0f, 1.0f, 0.0f, 1e-3f, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_LE(e.evaluations, 60u);
    EXPECT_TRUE(std::isnan(e.value));
    EXPECT_EQ(e.error, kInf);
}

// f is never called at a or b: not where a node would round onto a bound,
// not on the battery; an interval with no float strictly inside gets no
// call at all ("not met", 0 +- inf), one with a single float inside is
// sampled there only.
struct bounded {
    integrand_f f;
    void *ctx;
    float a, b;
    int at_bound;
};

float bounded_value(float x, void *ctx)
{
    bounded *w = static_cast<bounded *>(ctx);
    w->at_bound += x == w->a || x == w->b;
    return w->f(x, w->ctx);
}

float cos_sin(float x, void *) { return float(std::cos(1024.0 * std::sin(double(x)))); }

TEST(Tolerance, NeverCalledAtABound)
{
    bounded w{cos_sin, nullptr, 0.0f, 3.14159265f, 0};
    integ_estimate_t e;
    (void)integrate_tol(bounded_value, &w, w.a, w.b, 0.0f, 1e-3f, 0, &e);
    EXPECT_EQ(w.at_bound, 0);
    real_fn near_one{1.0, -0.1, 0, 0, 0.0f, 1.0f, 0};
    (void)integrate_tol(real_value, &near_one, 0.0f, 1.0f, 0.0f, 1e-3f, 0, &e);
    EXPECT_EQ(near_one.calls_at_bound, 0);
    for (const auto &c : battery::kFixed) {
        bounded v{c.f, nullptr, c.a, c.b, 0};
        for (const float tol : kTolerances) {
            (void)integrate_tol(bounded_value, &v, c.a, c.b, 0.0f, tol, 0, &e);
        }
        EXPECT_EQ(v.at_bound, 0) << c.name;
    }
    for (const auto &fam : battery::kFamilies) {
        for (int k = 0; k < 100; ++k) {
            float lambda = battery::lambda(k);
            bounded v{fam.f, &lambda, 0.0f, 1.0f, 0};
            (void)integrate_tol(bounded_value, &v, 0.0f, 1.0f, 0.0f, 1e-6f, 0, &e);
            EXPECT_EQ(v.at_bound, 0) << fam.name << " at " << lambda;
        }
    }
    const float one_up = std::nextafter(1.0f, 2.0f), two_up = std::nextafter(one_up, 2.0f);
    counted c{0.3f, 0};
    EXPECT_EQ(integrate_tol(counting_step, &c, 1.0f, one_up, 0.0f, 1e-3f, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(c.calls, 0u);
    EXPECT_EQ(e.value, 0.0f);
    EXPECT_EQ(e.error, kInf);
    bounded v{battery::exp_x, nullptr, 1.0f, two_up, 0};
    (void)integrate_tol(bounded_value, &v, 1.0f, two_up, 0.0f, 1e-3f, 0, &e);
    EXPECT_EQ(v.at_bound, 0);
    EXPECT_GT(e.evaluations, 0u);
}

} // namespace
