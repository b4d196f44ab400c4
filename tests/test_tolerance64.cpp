// integrate64_tol and its _points form on the binary64 battery: the error
// never lies and INTEG_OK never overclaims, at every tolerance and through
// both integrand kinds with the same bits; what double can reach is
// reached; below that the answer is "not met" soon; l1 estimates the
// integral of |f|; and the breakpoints are refused before any call when
// they are not interior points given once, and accepted in any order.

#include "battery64.h"
#include "integrate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using battery64::kCount;
using battery64::kL1;
using battery64::kProblems;
using battery64::problem;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bits(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Half an ulp of the integral: how far the exact integral may lie from the
// double the table holds.
double half_ulp(double v)
{
    const double m = std::fabs(v);
    return 0.5 * (std::nextafter(m, kInf) - m);
}

// The integrand of a problem, counting its calls and those at an abscissa
// it must never be called at (a bound, or a point given).
struct counted {
    const problem *p;
    battery64::formula_fn f;
    const double *excluded;
    uint32_t excluded_count;
    uint64_t calls;
    uint64_t at_excluded;
    uint64_t bad_batches; // a batch of 0 or more than INTEG_BATCH_MAX points
};

void note(counted &c, double x)
{
    ++c.calls;
    if (x == c.p->a || x == c.p->b) {
        ++c.at_excluded;
    }
    for (uint32_t i = 0; i < c.excluded_count; ++i) {
        c.at_excluded += x == c.excluded[i] ? 1 : 0;
    }
}

double scalar(double x, void *ctx)
{
    counted &c = *static_cast<counted *>(ctx);
    note(c, x);
    return c.f(c.p->params, x);
}

void batch(const double *x, double *fx, uint32_t n, void *ctx)
{
    counted &c = *static_cast<counted *>(ctx);
    c.bad_batches += n < 1 || n > INTEG_BATCH_MAX ? 1 : 0;
    for (uint32_t i = 0; i < n; ++i) {
        note(c, x[i]);
        fx[i] = c.f(c.p->params, x[i]);
    }
}

// One problem at one tolerance, through integrate64_tol and
// integrate64_tol_batch (or their _points forms with the problem's points).
struct run {
    integ_status_t status;
    integ_estimate64_t e;
    std::string contract; // what broke the contract of a call, if anything
};

run integrate_both(const problem &p, double rel_tol, bool with_points, const double *points = nullptr)
{
    const double *given = with_points ? (points != nullptr ? points : p.points) : nullptr;
    const uint32_t count = with_points ? p.count : 0;
    counted s{&p, battery64::resolve(p.formula), given, count, 0, 0, 0};
    counted t = s;
    integ_estimate64_t es{}, et{};
    integ_status_t ss, st;
    if (with_points) {
        ss = integrate64_tol_points(scalar, &s, p.a, p.b, given, count, 0.0, rel_tol, 0, &es);
        st = integrate64_tol_points_batch(batch, &t, p.a, p.b, given, count, 0.0, rel_tol, 0, &et);
    } else {
        ss = integrate64_tol(scalar, &s, p.a, p.b, 0.0, rel_tol, 0, &es);
        st = integrate64_tol_batch(batch, &t, p.a, p.b, 0.0, rel_tol, 0, &et);
    }
    run r{ss, es, ""};
    char buf[400];
    if (ss != st || bits(es.value) != bits(et.value) || bits(es.error) != bits(et.error) ||
        bits(es.l1) != bits(et.l1) || es.evaluations != et.evaluations) {
        std::snprintf(buf, sizeof buf,
                      "scalar and batch differ: status %d/%d, value %a/%a, error %a/%a, l1 %a/%a, "
                      "evaluations %llu/%llu; ",
                      int(ss), int(st), es.value, et.value, es.error, et.error, es.l1, et.l1,
                      (unsigned long long)es.evaluations, (unsigned long long)et.evaluations);
        r.contract += buf;
    }
    if (es.evaluations != s.calls || et.evaluations != t.calls ||
        es.evaluations > INTEG_TOL_DEFAULT_EVALUATIONS) {
        std::snprintf(buf, sizeof buf, "evaluations %llu, calls %llu (batch %llu, points %llu); ",
                      (unsigned long long)es.evaluations, (unsigned long long)s.calls,
                      (unsigned long long)et.evaluations, (unsigned long long)t.calls);
        r.contract += buf;
    }
    if (s.at_excluded + t.at_excluded != 0) {
        std::snprintf(buf, sizeof buf, "%llu calls at a bound or a given point; ",
                      (unsigned long long)(s.at_excluded + t.at_excluded));
        r.contract += buf;
    }
    if (t.bad_batches != 0) {
        r.contract += "a batch of 0 or more than INTEG_BATCH_MAX points; ";
    }
    return r;
}

// The runs are shared by the tests below (each is made once, on first use).
const run &get(size_t i, double rel_tol, bool with_points)
{
    static std::map<std::tuple<size_t, double, bool>, run> memo;
    const auto key = std::make_tuple(i, rel_tol, with_points);
    auto it = memo.find(key);
    if (it == memo.end()) {
        it = memo.emplace(key, integrate_both(kProblems[i], rel_tol, with_points)).first;
    }
    return it->second;
}

std::string describe(size_t i, bool with_points)
{
    const problem &p = kProblems[i];
    char buf[300];
    std::snprintf(buf, sizeof buf, "#%zu %s %s(%.17g, %.17g, %.3g, %.3g) on [%.17g, %.17g]%s", i, p.klass,
                  p.formula, p.params[0], p.params[1], p.params[2], p.params[3], p.a, p.b,
                  with_points ? " with its points" : "");
    return buf;
}

std::string numbers(size_t i, double rel_tol, const run &r)
{
    const problem &p = kProblems[i];
    char buf[300];
    std::snprintf(buf, sizeof buf,
                  "at %g: status %d, value %.17g, error %.3g, true error %.3g (integral %.17g), "
                  "%llu evaluations",
                  rel_tol, int(r.status), r.e.value, r.e.error, std::fabs(r.e.value - p.integral),
                  p.integral, (unsigned long long)r.e.evaluations);
    return buf;
}

// What is wrong with a run, or "": the contract of the call (the same bits
// through both kinds, the count, no call at a bound or a point), an error
// that does not cover the true one, and an INTEG_OK whose value is not
// within the tolerance.
//
// The table holds the exact integral rounded to double, so each comparison
// allows half its ulp.  OK means error <= rel_tol |value|, which is up to
// rel_tol (1 + rel_tol) |integral|.  A zero or cancelling integral is also
// OK with |value| <= error: then the contract bounds the true error by
// rel_tol times the integral of |f| (kL1), plus four subnormals per unit of
// b - a (on a finite range).
std::string fault(size_t i, double rel_tol, bool with_points, const run &r)
{
    const problem &p = kProblems[i];
    const double true_error = std::fabs(r.e.value - p.integral);
    const double slack = half_ulp(p.integral);
    std::string why = r.contract;
    if (r.status != INTEG_OK && r.status != INTEG_TOL_NOT_MET) {
        why += "refused; ";
    } else {
        if (!(true_error <= r.e.error + slack)) {
            why += "dishonest: the true error exceeds the error; ";
        }
        if (r.status == INTEG_OK) {
            double allowed = rel_tol * (1.0 + rel_tol) * std::fabs(p.integral) + slack;
            if (std::fabs(r.e.value) <= r.e.error) {
                const double width = p.b - p.a, floor = std::isfinite(width) ? 4 * 0x1p-1074 * width : 0.0;
                allowed = std::max(allowed, rel_tol * kL1[i] + floor + slack);
            }
            if (!(true_error <= allowed)) {
                why += "false success: OK beyond the tolerance; ";
            }
            if (!std::isfinite(r.e.value) || !std::isfinite(r.e.error)) {
                why += "OK with a value or error not finite; ";
            }
        }
    }
    return why.empty() ? why : describe(i, with_points) + " " + numbers(i, rel_tol, r) + ": " + why;
}

// Reports the faults found, the first few in full, and how many.
void report(const char *what, const std::vector<std::string> &faults)
{
    if (faults.empty()) {
        return;
    }
    std::string text;
    for (size_t k = 0; k < faults.size() && k < 40; ++k) {
        text += faults[k] + "\n";
    }
    ADD_FAILURE() << what << ": " << faults.size() << " runs\n" << text;
}

const double kTolerances[] = {1e-3, 1e-6, 1e-8, 1e-10, 1e-12, 1e-13};

// Every problem at every tolerance, and with its points where it has some:
// no dishonest error, no false success, the same bits through both kinds.
TEST(Tolerance64, BatteryIsHonestThroughBothEntryPoints)
{
    std::vector<std::string> faults;
    for (size_t i = 0; i < kCount; ++i) {
        ASSERT_NE(battery64::resolve(kProblems[i].formula), nullptr) << kProblems[i].formula;
        for (const double tol : kTolerances) {
            for (const bool with_points : {false, true}) {
                if (with_points && kProblems[i].count == 0) {
                    continue;
                }
                const std::string why = fault(i, tol, with_points, get(i, tol, with_points));
                if (!why.empty()) {
                    faults.push_back(why);
                }
            }
        }
    }
    report("faults", faults);
}

bool named(const problem &p, const char *klass, const char *formula)
{
    return std::strcmp(p.klass, klass) == 0 && (formula == nullptr || std::strcmp(p.formula, formula) == 0);
}

// What double can reach, met (INTEG_OK) at that tolerance: every case of a
// goal, or all but at most `misses` of a family (at random positions, some
// land where the doubles around c leave an unresolvable step, kink or mass).
// The step and kink families hold their fixed case too (at 0.3 and 1/3):
// 101 cases, of which 5 may miss.
struct goal {
    const char *what;
    bool (*selects)(const problem &p);
    bool with_points;
    double tol;
    int misses;
};

const goal kGoals[] = {
    {"smooth integrands to 1e-13", [](const problem &p) { return named(p, "smooth", nullptr); }, false, 1e-13, 0},
    {"x^-1/2, log x and x^-0.9 at the bound 0 to 1e-10",
     [](const problem &p) {
         return named(p, "end-singular", nullptr) && p.params[0] == 0.0 && p.a == 0.0 &&
                (std::strcmp(p.formula, "power-half") == 0 || std::strcmp(p.formula, "log") == 0 ||
                 (std::strcmp(p.formula, "power") == 0 && p.params[1] == -0.9));
     },
     false, 1e-10, 0},
    {"steps to 1e-8 without points", [](const problem &p) { return named(p, "step", "step"); }, false, 1e-8, 5},
    {"kinks to 1e-8 without points", [](const problem &p) { return named(p, "kink", "kink"); }, false, 1e-8, 5},
    {"|x - c|^(1/2) to 1e-8 without points", [](const problem &p) { return named(p, "power", "power+half"); },
     false, 1e-8, 5},
    {"|x - c|^(-1/2) to 1e-7 without points", [](const problem &p) { return named(p, "power", "power-half"); },
     false, 1e-7, 5},
    {"steps to 1e-12 with c given", [](const problem &p) { return named(p, "step", "step"); }, true, 1e-12, 0},
    {"kinks to 1e-12 with c given", [](const problem &p) { return named(p, "kink", "kink"); }, true, 1e-12, 0},
    {"|x - c|^(1/2) to 1e-12 with c given", [](const problem &p) { return named(p, "power", "power+half"); },
     true, 1e-12, 0},
    {"infinite ranges to 1e-12", [](const problem &p) { return named(p, "infinite", nullptr); }, false, 1e-12, 0},
};

TEST(Tolerance64, ReachesWhatDoubleCan)
{
    for (const goal &g : kGoals) {
        SCOPED_TRACE(g.what);
        int cases = 0;
        std::vector<std::string> missed, faults;
        for (size_t i = 0; i < kCount; ++i) {
            if (!g.selects(kProblems[i])) {
                continue;
            }
            ++cases;
            const run &r = get(i, g.tol, g.with_points);
            const std::string why = fault(i, g.tol, g.with_points, r);
            if (!why.empty()) {
                faults.push_back(why);
            }
            if (r.status != INTEG_OK) {
                missed.push_back(describe(i, g.with_points) + " " + numbers(i, g.tol, r));
            }
        }
        EXPECT_GT(cases, 0) << "no problem selected";
        report("faults", faults);
        if (int(missed.size()) > g.misses) {
            report((std::string("not met (") + std::to_string(g.misses) + " of " + std::to_string(cases) +
                    " allowed)")
                       .c_str(),
                   missed);
        }
    }
}

// Where 1e-13 is not met, the driver stops within 4 times the evaluations
// 1e-12 took; so it does at 1e-16, below double's reach, on the classic
// integrals.
TEST(Tolerance64, NoRunawayBelowReach)
{
    std::vector<std::string> faults;
    const auto check = [&](size_t i, double tol, bool with_points) {
        const run &fine = get(i, 1e-12, with_points);
        const run &below = get(i, tol, with_points);
        if (below.status == INTEG_TOL_NOT_MET && below.e.evaluations > 4 * fine.e.evaluations) {
            faults.push_back(describe(i, with_points) + " " + numbers(i, tol, below) + ", 1e-12 took " +
                             std::to_string(fine.e.evaluations));
        }
        const std::string why = fault(i, tol, with_points, below);
        if (!why.empty()) {
            faults.push_back(why);
        }
    };
    for (size_t i = 0; i < kCount; ++i) {
        const problem &p = kProblems[i];
        const bool classic = named(p, "smooth", nullptr) || named(p, "end-singular", nullptr) ||
                             named(p, "infinite", nullptr) || named(p, "oscillatory", nullptr);
        for (const bool with_points : {false, true}) {
            if (with_points && kProblems[i].count == 0) {
                continue;
            }
            check(i, 1e-13, with_points);
            if (classic && !with_points) {
                check(i, 1e-16, with_points);
            }
        }
    }
    report("runaway or faults", faults);
}

// l1 estimates the integral of |f| (kL1).  Where f keeps one sign that is
// |integral|, and l1 is within the error of it (and the sums' rounding).
// Where f changes sign, |f| has a kink at each zero that the panels, placed
// for f, do not resolve as finely: there it is an estimate to 1%, enough to
// tell the cancellation value / l1.
TEST(Tolerance64, L1EstimatesTheIntegralOfAbsF)
{
    std::vector<std::string> faults;
    int sign_changing = 0;
    for (size_t i = 0; i < kCount; ++i) {
        const problem &p = kProblems[i];
        const run &r = get(i, 1e-10, false);
        if (r.status != INTEG_OK) {
            continue;
        }
        const bool one_sign = kL1[i] == std::fabs(p.integral);
        sign_changing += one_sign ? 0 : 1;
        const double allowed = one_sign ? r.e.error + 0x1p-50 * kL1[i] : 0.01 * kL1[i];
        if (!(std::fabs(r.e.l1 - kL1[i]) <= allowed)) {
            char buf[200];
            std::snprintf(buf, sizeof buf, ": l1 %.17g, the integral of |f| %.17g, allowed %.3g", r.e.l1, kL1[i],
                          allowed);
            faults.push_back(describe(i, false) + " " + numbers(i, 1e-10, r) + buf);
        }
    }
    EXPECT_GE(sign_changing, 4); // sin, x sin(100x), cos(50x), the cubics: all met at 1e-10
    report("l1 off", faults);
    // sin over [0, 2 pi]: a zero integral, with 4 as the integral of |sin|.
    for (size_t i = 0; i < kCount; ++i) {
        if (named(kProblems[i], "oscillatory", "sin")) {
            EXPECT_NEAR(get(i, 1e-10, false).e.l1, 4.0, 0.04);
        }
    }
}

// An integrand that must never be called.
double never(double, void *ctx)
{
    ++*static_cast<int *>(ctx);
    return 0.0;
}

void never_batch(const double *, double *fx, uint32_t n, void *ctx)
{
    *static_cast<int *>(ctx) += int(n);
    std::fill(fx, fx + n, 0.0);
}

// The breakpoints are refused (INTEG_ERR_BAD_ARGS, nothing written, f never
// called, either kind) unless each lies strictly inside the range, once,
// not NaN, and there are at most INTEG_TOL_MAX_POINTS of them.
TEST(Tolerance64, PointsRefusedBeforeAnyCall)
{
    std::vector<double> many(INTEG_TOL_MAX_POINTS + 1);
    for (size_t k = 0; k < many.size(); ++k) {
        many[k] = double(k + 1) / double(many.size() + 1); // distinct, inside (0, 1)
    }
    const double nan_point[] = {0.5, kNaN}, at_a[] = {0.0}, at_b[] = {1.0}, below_a[] = {-0.5},
                 beyond_b[] = {1.5}, twice[] = {0.25, 0.5, 0.25}, infinite[] = {kInf},
                 minus_infinite[] = {-kInf}, outside_half_line[] = {-1.0};
    struct refusal {
        const char *what;
        double a, b;
        const double *points;
        uint32_t count;
    };
    const refusal cases[] = {
        {"points null with count 1", 0.0, 1.0, nullptr, 1},
        {"count above INTEG_TOL_MAX_POINTS", 0.0, 1.0, many.data(), INTEG_TOL_MAX_POINTS + 1},
        {"a NaN point", 0.0, 1.0, nan_point, 2},
        {"a point at a", 0.0, 1.0, at_a, 1},
        {"a point at b", 0.0, 1.0, at_b, 1},
        {"a point below a", 0.0, 1.0, below_a, 1},
        {"a point beyond b", 0.0, 1.0, beyond_b, 1},
        {"a point given twice", 0.0, 1.0, twice, 3},
        {"+inf on [0, inf)", 0.0, kInf, infinite, 1},
        {"-inf on the line", -kInf, kInf, minus_infinite, 1},
        {"-1 on [0, inf)", 0.0, kInf, outside_half_line, 1},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        integ_estimate64_t e{-7.25, -7.25, -7.25, 77};
        const integ_estimate64_t before = e;
        EXPECT_EQ(integrate64_tol_points(never, &calls, c.a, c.b, c.points, c.count, 0.0, 1e-6, 0, &e),
                  INTEG_ERR_BAD_ARGS);
        EXPECT_EQ(integrate64_tol_points_batch(never_batch, &calls, c.a, c.b, c.points, c.count, 0.0, 1e-6, 0,
                                               &e),
                  INTEG_ERR_BAD_ARGS);
        EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
        EXPECT_EQ(calls, 0);
    }
    // The most points there may be are accepted; no points at all (null, 0)
    // is integrate64_tol.
    const problem &p = kProblems[0];
    counted most{&p, battery64::resolve(p.formula), many.data(), INTEG_TOL_MAX_POINTS, 0, 0, 0};
    integ_estimate64_t e, plain;
    EXPECT_EQ(integrate64_tol_points(scalar, &most, 0.0, 1.0, many.data(), INTEG_TOL_MAX_POINTS, 0.0, 1e-6, 0, &e),
              INTEG_OK);
    EXPECT_GT(most.calls, 0u);
    EXPECT_EQ(most.at_excluded, 0u);
    counted s{&p, battery64::resolve(p.formula), nullptr, 0, 0, 0, 0}, t = s;
    ASSERT_GE(integrate64_tol_points(scalar, &s, p.a, p.b, nullptr, 0, 0.0, 1e-9, 0, &e), 0);
    ASSERT_GE(integrate64_tol(scalar, &t, p.a, p.b, 0.0, 1e-9, 0, &plain), 0);
    EXPECT_EQ(std::memcmp(&e, &plain, sizeof e), 0);
}

// Points in any order give the bits of the sorted points: the two-point
// problems reversed, and four steps in all 24 orders.
struct staircase {
    double at[4];
};

double stairs(double x, void *ctx)
{
    const staircase &s = *static_cast<const staircase *>(ctx);
    double v = 0.0;
    for (const double c : s.at) {
        v += x < c ? 0.0 : 1.0;
    }
    return v;
}

TEST(Tolerance64, PointsInAnyOrder)
{
    for (size_t i = 0; i < kCount; ++i) {
        const problem &p = kProblems[i];
        if (p.count != 2) {
            continue;
        }
        SCOPED_TRACE(describe(i, true));
        const double reversed[2] = {p.points[1], p.points[0]};
        const run &sorted = get(i, 1e-10, true);
        const run other = integrate_both(p, 1e-10, true, reversed);
        EXPECT_EQ(other.contract, "");
        EXPECT_EQ(other.status, sorted.status);
        EXPECT_EQ(std::memcmp(&other.e, &sorted.e, sizeof other.e), 0);
    }
    staircase s{{0.1, 0.35, 0.6, 0.85}}; // its integral: the sum of 1 - c, 2.1
    double order[4] = {0.1, 0.35, 0.6, 0.85};
    integ_estimate64_t first;
    ASSERT_EQ(integrate64_tol_points(stairs, &s, 0.0, 1.0, order, 4, 0.0, 1e-12, 0, &first), INTEG_OK);
    EXPECT_LE(std::fabs(first.value - 2.1), first.error);
    int orders = 0;
    while (std::next_permutation(order, order + 4)) {
        integ_estimate64_t e;
        ASSERT_EQ(integrate64_tol_points(stairs, &s, 0.0, 1.0, order, 4, 0.0, 1e-12, 0, &e), INTEG_OK);
        EXPECT_EQ(std::memcmp(&e, &first, sizeof e), 0) << order[0] << " " << order[1] << " " << order[2];
        ++orders;
    }
    EXPECT_EQ(orders, 23);
}

// The ends of the range, where the map's x' or the roundings' squares would
// leave it: each case with its closed form.  A range reaching -DBL_MAX keeps
// an error that covers the half of e^-x^2 its samples cannot reach (it is
// no zero integral); a tiny constant over the whole line has its integral;
// integrals up to DBL_MAX can be met, and one beyond it is +inf with an
// infinite error; neighbouring breakpoints lose only the piece between
// them; an integrand infinite everywhere gives +inf.
double constant(double, void *ctx) { return *static_cast<const double *>(ctx); }
double gauss(double x, void *) { return std::exp(-x * x); }
double scaled_exp(double x, void *ctx) { return *static_cast<const double *>(ctx) * std::exp(-x); }
double scaled_cauchy(double x, void *ctx) { return *static_cast<const double *>(ctx) / (1.0 + x * x); }
// 1 + sin(1000 x) + H exp(-((x - 0.572123) / 1e-5)^2): a spike whose values
// pass 2^896 only after thousands of evaluations.
double wave_and_spike(double x, void *ctx)
{
    const double d = (x - 0.572123) / 1e-5;
    return 1.0 + std::sin(1000.0 * x) + *static_cast<const double *>(ctx) * std::exp(-d * d);
}
double inverse_sqrt(double x, void *) { return 1.0 / std::sqrt(x); }
double tiny_exponential(double x, void *) { return 1e100 * std::exp(x / 1e-315); }
// A below c, -A from there on.
struct signed_step {
    double A, c;
};
double step_sign(double x, void *ctx)
{
    const signed_step &s = *static_cast<const signed_step *>(ctx);
    return x < s.c ? s.A : -s.A;
}
double rising_line(double x, void *ctx) { return 1.0 + x / *static_cast<const double *>(ctx); }
// c below 1e-300, 1/c from there on.
double tall_then_flat(double x, void *ctx)
{
    const double c = *static_cast<const double *>(ctx);
    return x < 1e-300 ? c : 1.0 / c;
}
// c below 300 subnormals, 3c from there on.
double subnormal_step(double x, void *ctx)
{
    const double c = *static_cast<const double *>(ctx);
    return x < 300 * std::numeric_limits<double>::denorm_min() ? c : 3.0 * c;
}
double scaled_pole(double x, void *ctx) { return *static_cast<const double *>(ctx) / std::sqrt(std::fabs(x - 0.4321)); }
double exp_of_x(double x, void *) { return std::exp(x); }
// 1 + H exp(-((x - 0.3217) / 1e-3)^2): the first samples see the baseline
// and the peak's far tail, 1e200 beside values near 1e300 found later.
double one_and_peak(double x, void *ctx)
{
    const double d = (x - 0.3217) / 1e-3;
    return 1.0 + *static_cast<const double *>(ctx) * std::exp(-d * d);
}

// c on (lo, hi), 0 elsewhere; x; |x|.
struct box {
    double c, lo, hi;
};
double in_box(double x, void *ctx)
{
    const box &b = *static_cast<const box *>(ctx);
    return x > b.lo && x < b.hi ? b.c : 0.0;
}
double identity(double x, void *) { return x; }
double magnitude(double x, void *) { return std::fabs(x); }

TEST(Tolerance64, ExtremeRanges)
{
    const double max = std::numeric_limits<double>::max(), inf = std::numeric_limits<double>::infinity();
    struct row {
        const char *what;
        integrand64_f f;
        double c, a, b;
        double points[2];
        uint32_t count;
        double integral; // closed form
        bool met;        // INTEG_OK expected
    };
    const double next_half = std::nextafter(0.5, 1.0), tiny = std::numeric_limits<double>::denorm_min();
    const row rows[] = {
        {"e^-x^2 on [-DBL_MAX, inf)", gauss, 0.0, -max, inf, {}, 0, std::sqrt(M_PI), false},
        {"1e-300 on [-DBL_MAX, DBL_MAX]", constant, 1e-300, -max, max, {}, 0, 2.0 * (max * 1e-300), true},
        {"1e-300 on [0, DBL_MAX]", constant, 1e-300, 0.0, max, {}, 0, max * 1e-300, true},
        {"1e300 on [0, 1]", constant, 1e300, 0.0, 1.0, {}, 0, 1e300, true},
        {"1e300 on [0, 1e-5]", constant, 1e300, 0.0, 1e-5, {}, 0, 1e295, true},
        {"e^x on [0, 1], breakpoints 0.5 and the next double", exp_of_x, 0.0, 0.0, 1.0, {0.5, next_half}, 2,
         std::expm1(1.0), false},
        // A width of 1000 subnormals, exactly 1000 * 2^-1074: x' would be
        // subnormal too, and lose its digits.
        {"1e300 on [0, 1000 subnormals]", constant, 1e300, 0.0, 1000 * tiny, {}, 0, 1e300 * (1000 * tiny), true},
        // A step there: its charges in x, in x''s scale too (c 300 + 3c 700
        // subnormals).
        {"1e300 to 3e300 at 300 subnormals on [0, 1000 subnormals]", subnormal_step, 1e300, 0.0, 1000 * tiny, {},
         0, 1e300 * (2400 * tiny), false},
        // Values near the largest double: g's slope in t, and the map's
        // rounding of abscissae near it, beyond the range unless formed
        // with care (an infinite or NaN variance).
        {"1 on [0, DBL_MAX / 2]", constant, 1.0, 0.0, max / 2, {}, 0, max / 2, true},
        {"0.25 on [-DBL_MAX, DBL_MAX]", constant, 0.25, -max, max, {}, 0, 0.5 * max, true},
        // Values whose charges (the fits' extrapolations, a peak's mass)
        // would overflow: the values in a scale of their own.
        {"8e307 on [0, 1]", constant, 8e307, 0.0, 1.0, {}, 0, 8e307, true},
        {"DBL_MAX on [0, 1]", constant, max, 0.0, 1.0, {}, 0, max, true},
        {"1e306 e^-x on [0, inf)", scaled_exp, 1e306, 0.0, inf, {}, 0, 1e306, true},
        {"1e305 / (1 + x^2) on [0, inf)", scaled_cauchy, 1e305, 0.0, inf, {}, 0, 1e305 * (M_PI / 2), true},
        // Slopes beyond the range between neighbouring samples (1e110 some
        // 1e-220 apart; 1 over a subnormal width): the abscissae's rounding
        // charged without forming them.  Closed forms 2 sqrt(b) and 1.5 b.
        {"x^-1/2 on [0, 1e-220]", inverse_sqrt, 0.0, 0.0, 1e-220, {}, 0, 2e-110, true},
        {"1 + x / 1e-310 on [0, 1e-310]", rising_line, 1e-310, 0.0, 1e-310, {}, 0, double(1.5L * 1e-310), true},
        // Abscissae half a subnormal off their points: charged a whole one
        // (half of one is no double).  Closed form 1e100 b (e - 1).
        {"1e100 exp(x / 1e-315) on [0, 1e-315]", tiny_exponential, 0.0, 0.0, 1e-315, {}, 0,
         double(1e100L * (long double)1e-315 * (std::exp(1.0L) - 1.0L)), false},
        // Values of 1e300 over a width of 1e-300 and of 1e-300 over 1e300,
        // a piece each: masses of 1, which no scale is needed for (nor must
        // lose).  Closed form c p + (b - p) / c, in long double.
        {"1e300 below 1e-300, 1e-300 above, on [0, 1e300]", tall_then_flat, 1e300, 0.0, 1e300, {1e-300}, 1,
         double((long double)1e300 * (long double)1e-300 + ((long double)1e300 - (long double)1e-300) / 1e300L),
         true},
        // Closed form 1 + (1 - cos 1000) / 1000 + H w sqrt(pi) / 2 (erf((1 -
        // x0) / w) + erf(x0 / w)), the background below H's ulp.
        {"1 + sin(1000 x) + 1e300 exp(-((x - 0.572123)/1e-5)^2) on [0, 1]", wave_and_spike, 1e300, 0.0, 1.0, {}, 0,
         double(1e300L * 1e-5L * std::sqrt((long double)M_PI) / 2 *
                (std::erf((1.0L - 0.572123L) / 1e-5L) + std::erf(0.572123L / 1e-5L))),
         true},
        // Each panel's roundings in a scale of their own: in one scale for
        // the call, the peak's squared roundings overflow.
        {"1 + 1e300 exp(-((x - 0.3217)/1e-3)^2) on [0, 1]", one_and_peak, 1e300, 0.0, 1.0, {}, 0,
         double(1.0L + 1e300L * 1e-3L * std::sqrt((long double)M_PI) / 2 *
                           (std::erf((1.0L - 0.3217L) / 1e-3L) + std::erf(0.3217L / 1e-3L))),
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        integ_estimate64_t e;
        double c = r.c;
        const integ_status_t status =
            integrate64_tol_points(r.f, &c, r.a, r.b, r.points, r.count, 0.0, 1e-10, 0, &e);
        EXPECT_EQ(status, r.met ? INTEG_OK : INTEG_TOL_NOT_MET);
        EXPECT_LE(std::fabs(e.value - r.integral), e.error) << e.value << " " << e.error;
        if (r.met) {
            EXPECT_LE(std::fabs(e.value - r.integral), 1e-10 * r.integral);
        }
    }
    // The pieces beside the unsampled one still give their value.
    integ_estimate64_t e;
    const double adjacent[2] = {0.5, next_half};
    ASSERT_EQ(integrate64_tol_points(exp_of_x, nullptr, 0.0, 1.0, adjacent, 2, 0.0, 1e-10, 0, &e),
              INTEG_TOL_NOT_MET);
    EXPECT_NEAR(e.value, std::expm1(1.0), 1e-12);
    double infinite = inf;
    ASSERT_EQ(integrate64_tol(constant, &infinite, 0.0, 1.0, 0.0, 1e-10, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(e.value, inf);
    // 1.7e308 pi / 2 is beyond DBL_MAX: the sum, finite in the values'
    // scale, is not, and no finite error covers it.
    double beyond = 1.7e308;
    ASSERT_EQ(integrate64_tol(scaled_cauchy, &beyond, 0.0, inf, 0.0, 1e-10, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(e.value, inf);
    EXPECT_EQ(e.error, inf);
    // 1e262 |x - 0.4321|^-1/2 passes the values' scale (2^896) only within
    // 4e-40 of its pole, after many splits: the run in the new scale spends
    // what the first left of the budget.  Closed form 2e262 (sqrt(0.4321) +
    // sqrt(0.5679)).
    // A step between subnormal samples: the rule's partition point, a sum
    // of subnormals, rounds by a subnormal a term, which its reach covers.
    // Closed form A (2c - b).
    signed_step step{8.625733467405588e266, 8.3872691872694e-311};
    const double b = 3.3549076749077e-310;
    integrate64_tol(step_sign, &step, 0.0, b, 0.0, 1e-13, 0, &e);
    EXPECT_LE(std::fabs(double((long double)step.A * (2.0L * step.c - b)) - e.value), e.error);
    // The scale's change costs no evaluation: a budget of one pass meets.
    double large = 1e300;
    ASSERT_EQ(integrate64_tol(constant, &large, 0.0, 1.0, 0.0, 1e-10, 30, &e), INTEG_OK);
    EXPECT_EQ(e.evaluations, 30u);
    EXPECT_LE(std::fabs(e.value - 1e300), e.error);
    double pole = 1e262;
    EXPECT_EQ(integrate64_tol(scaled_pole, &pole, 0.0, 1.0, 0.0, 1e-8, 3000, &e), INTEG_TOL_NOT_MET);
    EXPECT_LE(e.evaluations, 3000u);
    EXPECT_LE(std::fabs(e.value - 2e262 * (std::sqrt(0.4321) + std::sqrt(0.5679))), e.error);
    // Masses whose product f x' itself overflows (1e298 on a range of 2^36:
    // 1e309): they call for the values' scale too.  The integrand scaled by
    // 8 in x from a range of 2^33, where no scale is needed, scales its
    // result exactly (value, error and evaluations), as powers of two do.
    box tall[2] = {{1e298, 0.4123 * 0x1p33, 0.6123 * 0x1p33}, {1e298, 0.4123 * 0x1p36, 0.6123 * 0x1p36}};
    integ_estimate64_t scaled[2];
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(integrate64_tol(in_box, &tall[k], 0.0, k == 0 ? 0x1p33 : 0x1p36, 0.0, 1e-10, 0, &scaled[k]),
                  INTEG_OK);
    }
    EXPECT_EQ(scaled[1].value, 8.0 * scaled[0].value);
    EXPECT_EQ(scaled[1].error, 8.0 * scaled[0].error);
    EXPECT_EQ(scaled[1].evaluations, scaled[0].evaluations);
    // x on [-1e200, 1e200]: |f| integrates to 1e400, which l1 says, and
    // the cancellation's rounding, as large, no finite error covers: given
    // up at once rather than after the whole budget.  Where the values' own
    // masses are infinite (|x| on [-DBL_MAX, DBL_MAX]), l1 is infinite too.
    EXPECT_EQ(integrate64_tol(identity, nullptr, -1e200, 1e200, 0.0, 1e-10, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(e.l1, inf);
    EXPECT_EQ(e.error, inf);
    EXPECT_LE(e.evaluations, 300u);
    EXPECT_EQ(integrate64_tol(magnitude, nullptr, -max, max, 0.0, 1e-10, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(e.value, inf);
    EXPECT_EQ(e.l1, inf);
    // Masses f x' beyond 2^1984, past the values' smallest scale (x near
    // 1e300 times an x' near 1e300): no split brings them into the range,
    // so the call gives up with an infinite error rather than spend the
    // budget (it took 960 to all 15,000 evaluations).  Closed forms
    // (b^2 - a^2) / 2: 0, 5e599, -1.6e616 and 0, the zeros cancellations
    // that round by far more than DBL_MAX.
    const struct {
        double a, b;
    } beyond_scale[] = {{-1e300, 1e300}, {0.0, 1e300}, {-max, 0.0}, {-max, max}};
    for (const auto &r : beyond_scale) {
        SCOPED_TRACE(r.a);
        SCOPED_TRACE(r.b);
        EXPECT_EQ(integrate64_tol(identity, nullptr, r.a, r.b, 0.0, 1e-10, 0, &e), INTEG_TOL_NOT_MET);
        EXPECT_EQ(e.error, inf);
        EXPECT_LE(e.evaluations, 300u);
    }
}

// A step from 1 to r at c near a bound, on a slope s x: the first samples
// see a rise toward the bound too steep to integrate, which halves resolve
// as a jump.  Met honestly in binary64; in binary32 honest (next to 1 the
// float spacing, 6e-8, stops it short of 1e-5 on the larger steps).  Closed
// form c + r (1 - c) + s / 2 (c in the format's own value).
struct bound_step {
    double c, r, s;
};
double bound_step_at(double x, void *ctx)
{
    const bound_step &b = *static_cast<const bound_step *>(ctx);
    return (x < b.c ? 1.0 : b.r) + b.s * x;
}
float bound_step_at_float(float x, void *ctx)
{
    const bound_step &b = *static_cast<const bound_step *>(ctx);
    return (x < float(b.c) ? 1.0f : float(b.r)) + float(b.s) * x;
}

TEST(Tolerance64, StepsNearABound)
{
    const bound_step rows[] = {
        {0.9999, 1e3, 0.0}, {0.9999, 1e5, 0.0}, {0.9999, 1e8, 0.0}, {0.9999, -1e3, -0.5},
        {0.999, 1e6, 1.0},  {1e-4, 1e5, 0.0},   {3e-3, -1e6, 1.0},
    };
    for (const bound_step &r : rows) {
        SCOPED_TRACE(testing::Message() << "step to " << r.r << " at " << r.c << ", slope " << r.s);
        integ_estimate64_t e;
        ASSERT_EQ(integrate64_tol(bound_step_at, const_cast<bound_step *>(&r), 0.0, 1.0, 0.0, 1e-9, 0, &e), INTEG_OK);
        const double exact = r.c + r.r * (1.0 - r.c) + r.s / 2;
        EXPECT_LE(std::fabs(e.value - exact), e.error);
        EXPECT_LE(std::fabs(e.value - exact), 1e-9 * std::fabs(exact));
        integ_estimate_t ef;
        const integ_status_t status =
            integrate_tol(bound_step_at_float, const_cast<bound_step *>(&r), 0.0f, 1.0f, 0.0f, 1e-5f, 0, &ef);
        const double cf = double(float(r.c)), exact_float = cf + r.r * (1.0 - cf) + r.s / 2;
        EXPECT_LE(std::fabs(double(ef.value) - exact_float), double(ef.error));
        if (status == INTEG_OK) {
            EXPECT_LE(std::fabs(double(ef.value) - exact_float), 1e-5 * std::fabs(exact_float));
        }
    }
}

// e^(-d / w), d the distance from a bound, with w below the first sample's
// distance (about 1.4e-5): the first samples see a rise too steep for any
// power, and a 0 beyond it, which halves resolve.  Closed form w (1 -
// e^(-1/w)), that is w.  And 1 + 1e-6 / d at b = 1, d = 1 - x, divergent:
// in double's last spacings before 1 the background still hides the
// power's exponent, -1, to within 0.025, which counts as divergent.
struct layer {
    double w;
    int side; // 0: at a, 1: at b
};
double boundary_layer(double x, void *ctx)
{
    const layer &l = *static_cast<const layer *>(ctx);
    return std::exp(-(l.side == 0 ? x : 1.0 - x) / l.w);
}
double divergent_on_one(double x, void *) { return 1.0 + 1e-6 / (1.0 - x); }

// 1 + C / (b - x) on a support of width w before b, 1 elsewhere:
// divergent.  The first samples see a rise that stops short (the
// background beyond the support), which is split; the halves' samples,
// the background still bending their pair, do not show the exponent -1.
// The rise stays open until they do: an infinite error at every budget
// that allows two panels (one panel alone cannot show the rise).
struct hidden_pole {
    double C, w, b;
};
double hidden_pole_at(double x, void *ctx)
{
    const hidden_pole &h = *static_cast<const hidden_pole *>(ctx);
    return 1.0 + (x > h.b - h.w ? h.C / (h.b - x) : 0.0);
}
float hidden_pole_at_float(float x, void *ctx)
{
    const hidden_pole &h = *static_cast<const hidden_pole *>(ctx);
    return float(1.0 + (double(x) > h.b - h.w ? h.C / (h.b - double(x)) : 0.0));
}

TEST(Tolerance64, DivergenceBehindABackground)
{
    const hidden_pole wide{0.0008296665259557709, 2.0 - 1.999845509334288, 2.0};
    const hidden_pole narrow{0.0029018658966452147, -0.5 + 0.5008360743522644, -0.5};
    for (const uint64_t budget : {60u, 90u, 120u, 300u, 0u}) {
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        integ_estimate64_t e;
        EXPECT_EQ(integrate64_tol(hidden_pole_at, const_cast<hidden_pole *>(&wide), -1.0, 2.0, 0.0, 0.01, budget, &e),
                  INTEG_TOL_NOT_MET);
        EXPECT_EQ(e.error, std::numeric_limits<double>::infinity());
        integ_estimate_t ef;
        EXPECT_EQ(integrate_tol(hidden_pole_at_float, const_cast<hidden_pole *>(&narrow), -3.0f, -0.5f, 0.0f, 0.01f,
                                uint32_t(budget), &ef),
                  INTEG_TOL_NOT_MET);
        EXPECT_EQ(ef.error, std::numeric_limits<float>::infinity());
    }
}

TEST(Tolerance64, BoundaryLayersAndDivergence)
{
    for (const layer l : {layer{3e-6, 0}, layer{3e-6, 1}, layer{1e-6, 0}, layer{1e-6, 1}}) {
        SCOPED_TRACE(testing::Message() << "w " << l.w << " at side " << l.side);
        integ_estimate64_t e;
        EXPECT_EQ(integrate64_tol(boundary_layer, const_cast<layer *>(&l), 0.0, 1.0, 0.0, 1e-10, 0, &e), INTEG_OK);
        EXPECT_LE(std::fabs(e.value - l.w), 1e-10 * l.w);
        EXPECT_LE(std::fabs(e.value - l.w), e.error);
    }
    integ_estimate64_t e;
    EXPECT_EQ(integrate64_tol(divergent_on_one, nullptr, 0.0, 1.0, 0.0, 1e-8, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(e.error, std::numeric_limits<double>::infinity());
}

// A Gaussian of width w centred on a breakpoint c: the narrower piece's
// samples reach its half, the wider piece's see only zeros.  A rise toward
// a breakpoint is taken for the singularity the point announces, and the
// call ends honestly; resolved as a peak on the narrow side, the other half
// would go unseen and be claimed met.  Closed form w sqrt(pi) / 2 (erf((1 -
// c) / w) + erf(c / w)).
double gaussian_at(double x, void *ctx)
{
    const double *cw = static_cast<const double *>(ctx);
    const double d = (x - cw[0]) / cw[1];
    return std::exp(-d * d);
}

TEST(Tolerance64, NarrowPeakOnABreakpoint)
{
    for (const auto &cw : {std::array<double, 2>{0.176128, 1.43e-7}, std::array<double, 2>{0.128727, 4.23e-7},
                           std::array<double, 2>{0.206048, 2.52e-7}}) {
        SCOPED_TRACE(testing::Message() << "c " << cw[0] << ", w " << cw[1]);
        integ_estimate64_t e;
        integrate64_tol_points(gaussian_at, const_cast<double *>(cw.data()), 0.0, 1.0, &cw[0], 1, 0.0, 1e-7, 0, &e);
        const double exact = cw[1] * std::sqrt(M_PI) / 2 * (std::erf((1 - cw[0]) / cw[1]) + std::erf(cw[0] / cw[1]));
        EXPECT_LE(std::fabs(e.value - exact), e.error);
    }
}

// Cases near the rules above, each met (references: closed forms, checked
// with mpmath at 40 digits): a box that starts at a breakpoint (a rise
// from 0 there is the box's edge, not a singularity); a Gaussian layer at b
// whose nearest pair's power lies between -1 and -0.975 (split, as any rise
// counted divergent is); an integrable power ending at the image of a
// dyadic t, on an oscillating background (no infinite charge at the seam);
// a one-sided power ending at a breakpoint, a step beyond it.
double box_from_point(double x, void *) { return x > 0.5 && x < 0.5001 ? 1.0 : 0.0; }
double layer_at_one(double x, void *)
{
    const double d = (1.0 - x) / 5.528603519850569e-5;
    return 1.0 - 27.995939964636737 * std::exp(-d * d);
}
double power_on_waves(double x, void *)
{
    const double c = 0.59326171875;
    return 1.1700546981317543 * std::sin(100.0 * x) + (x < c ? 5.2144156109950295 * std::pow(c - x, -0.40572974457373834) : 0.0);
}
const double kPowerEnd = 0.829449784341129;
double power_to_point(double x, void *)
{
    return x > 0.8292715981936488 && x < kPowerEnd ? 0.5231834270359049 * std::pow(kPowerEnd - x, -0.4161761589344477)
           : x >= kPowerEnd                        ? -0.243652278529957
                                                    : 0.0;
}

// A log centred on a breakpoint, and a Lorentzian just beside one: the
// nearest pair's power toward the point lies between -1 and -0.975, which
// at a breakpoint is split toward, not counted divergent.
double log_at_point(double x, void *) { return 1.0 + 0.10415259348668486 * std::log(std::fabs(x - 0.84375)); }
double lorentzian_by_point(double x, void *)
{
    const double u = (x - 0.49997698969258897) / 3.433985776128614e-5;
    return 1.0 / (1.0 + u * u);
}

// A pole 1e-7 beyond a = 0: its samples fit a power just short of -1,
// counted divergent, which halves resolve.  Closed form log((1 + 1e-7) /
// 1e-7).  And 1 + 1/(x - 1/2) right of a breakpoint at 1/2: divergent,
// though the background lifts the samples' power above -1 at first.
double pole_beyond(double x, void *) { return 1.0 / (x + 1e-7); }
double pole_at_point(double x, void *) { return 1.0 + (x > 0.5 ? 1.0 / (x - 0.5) : 0.0); }
double power_at_zero(double x, void *) { return std::pow(x, -0.99); }

TEST(Tolerance64, PolesBesideABound)
{
    integ_estimate64_t e;
    EXPECT_EQ(integrate64_tol(pole_beyond, nullptr, 0.0, 1.0, 0.0, 1e-6, 0, &e), INTEG_OK);
    const double exact = std::log1p(1e7);
    EXPECT_LE(std::fabs(e.value - exact), e.error);
    EXPECT_LE(std::fabs(e.value - exact), 1e-6 * exact);
    const double half = 0.5;
    EXPECT_EQ(integrate64_tol_points(pole_at_point, nullptr, 0.0, 1.0, &half, 1, 0.0, 1e-6, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(e.error, std::numeric_limits<double>::infinity());
    // x^-0.99 at 0, counted divergent: the splits toward 0 that look for a
    // pole beyond it stop 2^-40 from it, long before the budget's end.
    EXPECT_EQ(integrate64_tol(power_at_zero, nullptr, 0.0, 1.0, 0.0, 1e-8, 0, &e), INTEG_TOL_NOT_MET);
    EXPECT_EQ(e.error, std::numeric_limits<double>::infinity());
    EXPECT_LE(e.evaluations, 1000u);
}

TEST(Tolerance64, FeaturesAtBoundsAndBreakpoints)
{
    const double box_end = 0.5001, q = 1.0 - 0.4161761589344477;
    const struct {
        const char *what;
        integrand64_f f;
        double b, point, tol, exact;
    } rows[] = {
        {"a box from a breakpoint", box_from_point, 1.0, 0.5, 1e-8, box_end - 0.5},
        {"a Gaussian layer at b", layer_at_one, 1.0, 0.0, 1e-4, 0.99862831168153856454},
        {"a power ending at a seam, on waves", power_on_waves, 1.0, 0.0, 1e-6, 6.4354276785881975213},
        {"a power ending at a breakpoint", power_to_point, 1.0, kPowerEnd, 1e-4,
         0.5231834270359049 * std::pow(kPowerEnd - 0.8292715981936488, q) / q - 0.243652278529957 * (1.0 - kPowerEnd)},
        {"a log centred on a breakpoint", log_at_point, 1.0, 0.84375, 1e-6, 0.85070778984587686068},
        {"a Lorentzian beside a breakpoint", lorentzian_by_point, 1.0, 0.5, 1e-6, 1.0787712796484813709e-4},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        integ_estimate64_t e;
        EXPECT_EQ(integrate64_tol_points(r.f, nullptr, 0.0, r.b, &r.point, r.point > 0.0 ? 1 : 0, 0.0, r.tol, 0, &e),
                  INTEG_OK);
        EXPECT_LE(std::fabs(e.value - r.exact), e.error);
        EXPECT_LE(std::fabs(e.value - r.exact), r.tol * std::fabs(r.exact));
    }
}

// (c - x)^-1/2 left of c and 0 right of it: the samples next to c rise
// toward the gap that holds c from one side only.  At these c and
// tolerances the gap was charged as a step, half the power's mass there,
// and success was claimed with twice the tolerance's error.  Closed form
// 2 sqrt(c).
double left_of_pole(double x, void *ctx)
{
    const double d = *static_cast<const double *>(ctx) - x;
    return d > 0.0 ? 1.0 / std::sqrt(d) : 0.0;
}

TEST(Tolerance64, OneSidedSingularity)
{
    const struct {
        double c, tol;
    } rows[] = {{0.15201439201039077, 1.73e-4}, {0.82662464428972937, 1.41e-5}, {0.25487904115639987, 1.17e-4},
                {0.29740735272220437, 1.72e-6}, {0.41124785582122586, 3.92e-4}, {0.53731407832615807, 9.08e-5},
                {0.48226202760902787, 8.43e-6}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "c " << r.c << ", tolerance " << r.tol);
        double c = r.c;
        integ_estimate64_t e;
        const integ_status_t status = integrate64_tol(left_of_pole, &c, 0.0, 1.0, 0.0, r.tol, 0, &e);
        const double exact = 2.0 * std::sqrt(r.c);
        EXPECT_LE(std::fabs(e.value - exact), e.error);
        if (status == INTEG_OK) {
            EXPECT_LE(std::fabs(e.value - exact), r.tol * exact);
        }
    }
}

// A one-sided power on a level, f = B + (c - x)^-p left of c (side -1)
// or B + (x - c)^-p right of it (side 1), B beyond, c not a breakpoint: in
// binary64 the last float spacings next to c (where t's grid is finer than
// x's near a bound, over several panels of one float each), in binary32 a
// gap inside a panel or a seam's gap above the float grid, whose power the
// level hides from |f|.  Each was charged as a step: "met" with an error
// short of the truth, or "not met" with an error short of it.  The float
// integrand is the double's value at the float abscissa, rounded.  Closed
// form B (b - a) + (c - a)^(1 - p) / (1 - p) (side -1) or (b - c)^(1 - p)
// / (1 - p) (side 1), in long double.
struct level_power {
    double c, p, B;
    int side;
};
double level_power_at(double x, void *ctx)
{
    const level_power &r = *static_cast<const level_power *>(ctx);
    const double d = r.side < 0 ? r.c - x : x - r.c;
    return d > 0.0 ? r.B + std::pow(d, -r.p) : r.B;
}
float level_power_at_float(float x, void *ctx) { return float(level_power_at(double(x), ctx)); }

TEST(Tolerance64, OneSidedPowerOnALevel)
{
    const struct {
        level_power f;
        double b, tol;
        bool binary32;
        double a = 0.0;
    } rows[] = {
        {{0.7600242562522803, 0.977, 0.0, -1}, 1.0, 1e-8, false},   // the last spacing inside a panel
        {{0.9996884731959038, 0.99, 0.0, 1}, 1.0, 1e-8, false},     // panels of one float near b
        {{0.9983853192379535, 0.9, 76.6, 1}, 1.0, 1e-8, false},
        {{27.11602928629363, 0.95, 76.6, -1}, 100.0, 1e-3, true},  // the last spacing, claimed met
        {{18.340085142206842, 0.95, 76.6, -1}, 100.0, 1e-3, true}, // a wide gap in a panel, met at 120
        {{50.17964472901387, 0.95, 76.6, -1}, 100.0, 1e-3, true},  // a seam's wide gap
        {{28.723287261013063, 0.99, 76.6, 1}, 100.0, 1e-3, true},
        {{0.46490143608012313, 0.9, 1.0, 1}, 1.0, 1e-3, true},
        // On the grid, where the level lifts |f|'s power toward -1 less
        // steep than f - level's: the mass judged on f - level too.
        {{66.69923803445418, 0.977, 76.6, -1}, 100.0, 1e-3, true},
        {{75.44853736241642, 0.977, 76.6, -1}, 100.0, 1e-3, true},
        // Near b, where panels of one float run on past c: the far side's
        // second value lies more than four panels out.
        {{1.99999440828617, 0.75, 0.0, -1}, 2.0, 1e-4, false, -1.0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << (r.binary32 ? "binary32" : "binary64") << " c " << r.f.c << ", p "
                                        << r.f.p << ", B " << r.f.B << ", side " << r.f.side);
        const long double q = 1.0L - r.f.p, reach = r.f.side < 0 ? (long double)r.f.c - r.a : r.b - r.f.c;
        const long double exact = (long double)r.f.B * (r.b - r.a) + std::pow(reach, q) / q;
        long double value, error;
        integ_status_t status;
        if (r.binary32) {
            integ_estimate_t e;
            status = integrate_tol(level_power_at_float, const_cast<level_power *>(&r.f), float(r.a), float(r.b), 0.0f,
                                   float(r.tol), 0, &e);
            value = e.value;
            error = e.error;
        } else {
            integ_estimate64_t e;
            status = integrate64_tol(level_power_at, const_cast<level_power *>(&r.f), r.a, r.b, 0.0, r.tol, 0, &e);
            value = e.value;
            error = e.error;
        }
        EXPECT_LE(std::fabs(value - exact), error) << double(value) << " " << double(error);
        if (status == INTEG_OK) {
            EXPECT_LE(std::fabs(value - exact), r.tol * std::fabs(exact));
        }
    }
}

// Features beside the panels' boundaries (and one first seen by its far
// tail alone): a Gaussian's tail crossing the
// seam at x = 1/2 or x = x(1/4) = 0.15625 (its mass in the gap between the
// two panels' samples was excused by the narrow side's misfit), and a step
// whose gap lies away from the rule's partition point (the rule's error
// there exceeds the gap's width).  Each is honest, and met only where its
// error truly meets the tolerance.  Closed forms: w sqrt(pi)/2 (erf((1 -
// c)/w) + erf(c/w)); A (c - a) + B (b - c), in long double.
struct feature {
    double c, w, a, b, A, B; // w > 0: a Gaussian on [0, 1]; w == 0: a step from A to B on [a, b]
};
double feature_value(double x, void *ctx)
{
    const feature &f = *static_cast<const feature *>(ctx);
    if (f.w > 0.0) {
        const double d = (x - f.c) / f.w;
        return std::exp(-d * d);
    }
    return x < f.c ? f.A : f.B;
}

TEST(Tolerance64, FeaturesBesideSeams)
{
    struct row {
        feature f;
        double rel_tol;
    };
    const row rows[] = {
        {{0.49349322312121813, 0.00185, 0.0, 1.0, 0.0, 0.0}, 8.68194e-8},
        {{0.15593164518615882, 8.9580058624974049e-05, 0.0, 1.0, 0.0, 0.0}, 1.35361e-11},
        {{0.49928683023526094, 0.0003075972204441143, 0.0, 1.0, 0.0, 0.0}, 2.45788e-6},
        {{0.50124017216511607, 0.00041636897998327397, 0.0, 1.0, 0.0, 0.0}, 2.12e-9},
        // The first samples see only its far tail (1e-185): the roundings'
        // scale must not follow them up.
        {{0.32027891883106641, 0.0012922684296305827, 0.0, 1.0, 0.0, 0.0}, 4.45442e-13},
        {{-298.13612540579015, 0.0, -298.15610475837968, -298.03116868286543, 0.58597657492143629,
          -0.43465315601541765},
         6.55437e-13},
        {{-0.0968819672851957, 0.0, -0.099556172029989703, -0.096433004335273312, 2.5925305198418469,
          -4.2097372921523375},
         6.15137e-13},
    };
    for (const row &r : rows) {
        feature f = r.f;
        SCOPED_TRACE(std::to_string(f.c) + (f.w > 0.0 ? " gaussian" : " step"));
        long double exact;
        if (f.w > 0.0) {
            exact = (long double)f.w * std::sqrt((long double)M_PI) / 2 *
                    (std::erf((1.0L - f.c) / f.w) + std::erf((long double)f.c / f.w));
        } else {
            exact = (long double)f.A * ((long double)f.c - f.a) + (long double)f.B * ((long double)f.b - f.c);
        }
        integ_estimate64_t e;
        const integ_status_t status = integrate64_tol(feature_value, &f, f.a, f.b, 0.0, r.rel_tol, 0, &e);
        const long double true_error = std::fabs((long double)e.value - exact);
        EXPECT_LE(true_error, (long double)e.error) << e.value << " " << e.error;
        if (status == INTEG_OK) {
            EXPECT_LE(true_error, r.rel_tol * std::fabs(exact));
        }
    }
}

}  // namespace
