// integrate_tol's heuristics one by one, on small fixtures: the rule's
// exactness, the power-law masses, the gaps on the float grid, growth
// toward a bound, the evidence a parent's samples leave in its halves, the
// stopping criteria, and the placing of the nodes inside (a, b).

#include "tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace integ_detail::tol;

const double kInf = std::numeric_limits<double>::infinity();

// The 15-point Kronrod rule integrates x^k over [-1, 1] exactly (2/(k+1) for
// even k, 0 for odd) up to degree 23, the embedded 7-point Gauss rule up to
// 13; one degree more misses (by far more than the tables' rounding).
TEST(ToleranceParts, GaussKronrodExactness)
{
    for (int k = 0; k <= 24; ++k) {
        SCOPED_TRACE("degree " + std::to_string(k));
        double kr = 0.0, ga = 0.0;
        for (int i = 0; i < kPoints; ++i) {
            kr += kKronrod[i] * std::pow(kNode[i], k);
        }
        for (int j = 0; j < 7; ++j) {
            ga += kGauss[j] * std::pow(kNode[2 * j + 1], k);
        }
        const double exact = k % 2 == 0 ? 2.0 / (k + 1) : 0.0;
        if (k <= 23) {
            EXPECT_NEAR(kr, exact, 1e-15);
        } else {
            EXPECT_GT(std::fabs(kr - exact), 1e-9);
        }
        if (k <= 13) {
            EXPECT_NEAR(ga, exact, 1e-15);
        } else if (k == 14) {
            EXPECT_GT(std::fabs(ga - exact), 1e-6);
        }
    }
}

// The power law through two samples: the exponent, and the mass between the
// singular point and the nearer sample against the closed form
// C d0^(1+p) / (1 + p); growth like 1/d or faster has no finite mass.
TEST(ToleranceParts, PowerLawMasses)
{
    struct row {
        double p, d0, d1;
    };
    const row rows[] = {{-0.5, 1e-7, 3e-7}, {-0.95, 1e-3, 2e-3}, {-0.1, 2.0, 5.0}, {0.5, 1e-5, 1e-4}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.p);
        const double f0 = std::pow(r.d0, r.p), f1 = std::pow(r.d1, r.p);
        EXPECT_NEAR(power_exponent(r.d0, f0, r.d1, f1), r.p, 1e-12);
        const double exact = std::pow(r.d0, 1.0 + r.p) / (1.0 + r.p);
        const double mass = power_mass(r.d0, f0, r.d1, f1);
        EXPECT_GE(mass, exact); // the rounding margin only adds
        EXPECT_LE(mass, exact * (1.0 + 1e-4));
    }
    for (const double p : {-1.0, -1.5}) {
        EXPECT_EQ(power_mass(1e-6, std::pow(1e-6, p), 2e-6, std::pow(2e-6, p)), kInf) << p;
    }
}

// A gap between neighbouring floats: a step is charged its height times the
// gap; a singularity |x - c|^p straddled by the samples is charged at least
// its mass in the gap (closed form), whatever c; 1/|x - c| is not
// integrable; a smooth maximum costs its value times the gap, within 10%.
TEST(ToleranceParts, HiddenGaps)
{
    const double u = 0x1p-23; // the float spacing in [1, 2)
    EXPECT_DOUBLE_EQ(hidden_gap(1.0, 0.0, 1.0 + u, 0.0, 1.0 + 2 * u, 3.0, 1.0 + 3 * u, 3.0), 3.0 * u);
    for (const double p : {-0.3, -0.5, -0.9, -0.95}) {
        for (const double where : {0.1, 0.5, 0.8}) {
            SCOPED_TRACE("p " + std::to_string(p) + " at " + std::to_string(where));
            const double xl1 = 1.0, xl = 1.0 + u, xr = 1.0 + 2 * u, xr1 = 1.0 + 3 * u, c = xl + where * u;
            const auto f = [&](double x) { return std::pow(std::fabs(x - c), p); };
            const double inside = (std::pow(c - xl, 1 + p) + std::pow(xr - c, 1 + p)) / (1 + p);
            EXPECT_GE(hidden_gap(xl1, f(xl1), xl, f(xl), xr, f(xr), xr1, f(xr1)), inside);
        }
    }
    const auto pole = [](double x) { return 1.0 / std::fabs(x - (1.0 + 1.5 * 0x1p-23)); };
    EXPECT_EQ(hidden_gap(1.0, pole(1.0), 1.0 + u, pole(1.0 + u), 1.0 + 2 * u, pole(1.0 + 2 * u), 1.0 + 3 * u,
                         pole(1.0 + 3 * u)),
              kInf);
    const auto bump = [](double x) { return 2.0 - (x - 1.5) * (x - 1.5); };
    const double smooth = hidden_gap(1.0, bump(1.0), 1.4, bump(1.4), 1.6, bump(1.6), 2.0, bump(2.0));
    EXPECT_GT(smooth, 0.2 * 1.99);
    EXPECT_LT(smooth, 0.2 * 1.99 * 1.1); // the power fitted to a smooth flank is small
}

// A gap wider than the grid: a singularity |x - c|^p there, anywhere in it,
// is charged at least the excess of its mass over the nearest values held
// constant, sum f d (-p) / (1 + p) with d the distance from the nearest
// sample to c (closed form); smooth peaks, whose growth flattens toward the
// top, nothing.  In both formats' rules (the rounding slack differs).
template <class T>
void singular_gaps()
{
    const double xl[3] = {0.4, 0.3, 0.1}, xr[3] = {0.6, 0.7, 0.9}; // nearest first
    for (const double p : {-0.2, -0.5, -0.9}) {
        for (const double c : {0.41, 0.45, 0.5, 0.57, 0.599}) {
            SCOPED_TRACE("p " + std::to_string(p) + " at " + std::to_string(c));
            double fl[3], fr[3];
            for (int k = 0; k < 3; ++k) {
                fl[k] = std::pow(c - xl[k], p);
                fr[k] = std::pow(xr[k] - c, p);
            }
            const double excess = (fl[0] * (c - xl[0]) + fr[0] * (xr[0] - c)) * (-p) / (1.0 + p);
            EXPECT_GE(singular_gap<T>(xl, fl, xr, fr), excess * (1.0 - 1e-9));
        }
    }
    struct peak {
        const char *what;
        double (*f)(double);
    };
    const peak peaks[] = {
        {"exp(-(x - 0.5)^2 / 0.01)", [](double x) { return std::exp(-(x - 0.5) * (x - 0.5) / 0.01); }},
        {"exp(-(x - 0.45)^2 / 0.1)", [](double x) { return std::exp(-(x - 0.45) * (x - 0.45) / 0.1); }},
        {"1 / (0.05 + (x - 0.52)^2)", [](double x) { return 1.0 / (0.05 + (x - 0.52) * (x - 0.52)); }},
        {"cos(3 (x - 0.5))", [](double x) { return std::cos(3.0 * (x - 0.5)); }},
    };
    for (const peak &k : peaks) {
        double fl[3], fr[3];
        for (int i = 0; i < 3; ++i) {
            fl[i] = k.f(xl[i]);
            fr[i] = k.f(xr[i]);
        }
        EXPECT_EQ(singular_gap<T>(xl, fl, xr, fr), 0.0) << k.what;
    }
}
TEST(ToleranceParts, SingularGaps)
{
    singular_gaps<float>();
    singular_gaps<double>();
}

// A panel whose samples sit on consecutive floats around a step is charged
// the step's height times the gap it lies in; without the step, nothing.
TEST(ToleranceParts, StepBetweenTwoNodesIsCharged)
{
    samples s{};
    float f[kPoints];
    bool singular[kPoints] = {};
    for (int i = 0; i < kPoints; ++i) {
        s.x[i] = 1.0f + float(i) * 0x1p-23f;
        f[i] = 1.0f;
    }
    EXPECT_EQ(gap_charge(s, f, singular), 0.0);
    for (int i = 8; i < kPoints; ++i) {
        f[i] = 5.0f;
    }
    EXPECT_DOUBLE_EQ(gap_charge(s, f, singular), 4.0 * 0x1p-23);
    // A NaN on the grid: the mass of a singularity there is charged toward
    // both neighbours, finite where the neighbours stay bounded.
    singular[8] = true; // as assess leaves it: 0, and marked
    f[8] = 0.0f;
    const double around = gap_charge(s, f, singular);
    EXPECT_GT(around, 2.0 * 0x1p-23);
    EXPECT_LT(around, kInf);
}

// Growth toward a bound.  In t, the rule's own error on the power g grows
// by is charged (reducible): at least the true error of the end panel's
// rule on |x - a|^-0.7 (closed form x^0.3 / 0.3), and not ten times more;
// 1/x has no finite error; a smooth function (g falls toward the bound)
// none.  In x, the unsampled last float spacing before b holds the mass
// u^0.3 / 0.3 of (1 - x)^-0.7, charged as it is; once final, all of the
// mass from the nearest sample on; one float alone is charged for a growth
// it cannot show.
TEST(ToleranceParts, GrowthTowardABound)
{
    const mapping map{mapping::finite, 0.0, 1.0, false};
    samples s;
    place(map, 0.0, 1.0 / 64, s);
    float f[kPoints];
    double g[kPoints];
    const auto values = [&](double (*fn)(double)) {
        for (int i = 0; i < kPoints; ++i) {
            f[i] = float(fn(double(s.x[i])));
            g[i] = double(f[i]) * s.dx[i];
        }
    };
    values([](double x) { return std::pow(x, -0.7); });
    double k = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        k += kKronrod[i] * g[i];
    }
    double xe, dxe;
    map.at(1.0 / 64, xe, dxe);
    const double true_error = std::fabs(k / 128 - std::pow(xe, 0.3) / 0.3);
    const double charged = rule_tail(s, g, 0);
    EXPECT_GE(charged, true_error);
    EXPECT_LE(charged, 10 * true_error);
    values([](double x) { return 1.0 / x; });
    EXPECT_EQ(rule_tail(s, g, 0), kInf);
    values([](double x) { return std::exp(-x); });
    EXPECT_EQ(rule_tail(s, g, 0), 0.0);

    samples e;
    place(map, 1.0 - 1.0 / 64, 1.0, e);
    for (int i = 0; i < kPoints; ++i) {
        f[i] = float(std::pow(1.0 - double(e.x[i]), -0.7));
    }
    const double u = 0x1p-24; // the float spacing below 1
    EXPECT_NEAR(bound_tail(e, f, 1, 1.0, false), std::pow(u, 0.3) / 0.3, 1e-3 * std::pow(u, 0.3));
    const double d0 = 1.0 - double(e.x[kPoints - 1]);
    EXPECT_NEAR(bound_tail(e, f, 1, 1.0, true), std::pow(d0, 0.3) / 0.3, 1e-3 * std::pow(d0, 0.3));
    for (int i = 0; i < kPoints; ++i) {
        f[i] = float(std::exp(double(e.x[i])));
    }
    EXPECT_EQ(bound_tail(e, f, 1, 1.0, false), 0.0);
    // A power within 0.025 of -1 counts as divergent (its estimate from two
    // samples cannot tell it from 1/x); one 0.04 short of it has its mass.
    for (int i = 0; i < kPoints; ++i) {
        f[i] = float(std::pow(1.0 - double(e.x[i]), -0.98));
    }
    EXPECT_EQ(bound_tail(e, f, 1, 1.0, false), kInf);
    for (int i = 0; i < kPoints; ++i) {
        f[i] = float(std::pow(1.0 - double(e.x[i]), -0.96));
    }
    EXPECT_NEAR(bound_tail(e, f, 1, 1.0, false), std::pow(u, 0.04) / 0.04, 1e-2 * std::pow(u, 0.04) / 0.04);
    samples one{};
    for (float &x : one.x) {
        x = 1.0f - u;
    }
    for (float &v : f) {
        v = 2.0f;
    }
    EXPECT_DOUBLE_EQ(bound_tail(one, f, 1, 1.0, true), 20.0 * 2.0 * u);
}

// A rise too steep to integrate toward b, between the two nearest samples:
// a jump there stops short of the farther pair (halves can tell it from a
// divergence); a power |1 - x|^-p goes on through all three (p = 1: no
// finite charge, and none reducible); a smooth function has no such rise.
// The end panel [1 - 1/64, 1] of [0, 1]: its samples, the midpoint of
// the two nearest b, and a function fn(x, between) at the samples.
struct end_panel {
    samples e;
    double between;
    float f[kPoints];
    end_panel()
    {
        place(mapping{mapping::finite, 0.0, 1.0, false}, 1.0 - 1.0 / 64, 1.0, e);
        between = 0.5 * (double(e.x[kPoints - 1]) + double(e.x[kPoints - 2]));
    }
    void fill(double (*fn)(double x, double between))
    {
        for (int i = 0; i < kPoints; ++i) {
            f[i] = float(fn(double(e.x[i]), between));
        }
    }
};

TEST(ToleranceParts, RiseThatStopsShortOfTheFartherPair)
{
    end_panel p;
    struct row {
        const char *what;
        double (*fn)(double x, double between);
        bool infinite, stops_short;
    } rows[] = {
        {"a jump from 1 to 1000 between the two nearest", [](double x, double c) { return x < c ? 1.0 : 1000.0; },
         true, true},
        {"the jump on a slope", [](double x, double c) { return (x < c ? 1.0 : 1000.0) + x; }, true, true},
        {"a jump from 0", [](double x, double c) { return x < c ? 0.0 : 1.0; }, true, true}, // no power rises from 0
        {"(1 - x)^-1", [](double x, double) { return 1.0 / (1.0 - x); }, true, false},
        {"(1 - x)^-2", [](double x, double) { return 1.0 / ((1.0 - x) * (1.0 - x)); }, true, false},
        // e^(-(1 - x) / w), 0 at the farther sample: no power reaches 0.
        {"a decay from the bound far narrower than the samples' distances",
         [](double x, double c) { return std::exp(-(1.0 - x) / (2.0 * (1.0 - c) / 60.0)); }, true, true},
        {"e^x", [](double x, double) { return std::exp(x); }, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        p.fill(r.fn);
        EXPECT_EQ(bound_tail(p.e, p.f, 1, 1.0, false) == kInf, r.infinite);
        EXPECT_EQ(rise_stops_short(p.e, p.f, 1, 1.0), r.stops_short);
    }
}

// One power through the three samples nearest b: (1 - x)^-0.5 alone holds
// it; 1 + (1 - x)^-0.5 / 1000 does not while the background bends the farther
// pair, nor does (1 - x)^-1 (divergent), nor a jump between the nearest.
TEST(ToleranceParts, OnePowerThroughTheNearest)
{
    end_panel p;
    const struct {
        const char *what;
        double (*fn)(double x, double between);
        bool holds;
    } rows[] = {
        {"(1 - x)^-0.5", [](double x, double) { return 1.0 / std::sqrt(1.0 - x); }, true},
        {"1 + (1 - x)^-0.5 / 1000", [](double x, double) { return 1.0 + 0.001 / std::sqrt(1.0 - x); }, false},
        {"(1 - x)^-1", [](double x, double) { return 1.0 / (1.0 - x); }, false},
        {"a jump from 1 to 1000", [](double x, double c) { return x < c ? 1.0 : 1000.0; }, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        p.fill(r.fn);
        EXPECT_EQ(power_holds(p.e, p.f, 1, 1.0), r.holds);
    }
}

// A one-sided singularity in a seam's gap, f = |x - c|^-p on the side the
// samples are on and anything beyond: with c at the gap's far end, the
// step's charge f0 d0 and the excess together are the power's mass over
// the gap, d0^(1 - p) / (1 - p) (closed form), from either side; p = 1 has
// none finite; a power whose singularity sits near the nearest sample is
// charged its own exponent over the gap; a linear rise is a step's, within
// a hundredth; a fall none.
TEST(ToleranceParts, OneSidedSingularityInAGap)
{
    const double c = 0.5, dist[3] = {1e-3, 3e-3, 7e-3};
    for (const int side : {-1, 1}) {
        double x[6] = {}, f[6] = {};
        const auto fill = [&](double (*fn)(double d)) {
            for (int k = 0; k < 3; ++k) {
                x[k] = c + side * dist[k];
                f[k] = fn(dist[k]);
            }
        };
        for (const double p : {0.3, 0.5, 0.8}) {
            static double power;
            power = p;
            fill([](double d) { return std::pow(d, -power); });
            const double total = f[0] * dist[0] + one_sided_excess<float>(x, f, 3, c);
            const double mass = std::pow(dist[0], 1.0 - p) / (1.0 - p);
            EXPECT_GE(total, mass) << "p " << p << " side " << side;
            EXPECT_LE(total, mass * (1.0 + 1e-4)) << "p " << p << " side " << side; // float's slack
            EXPECT_EQ(one_sided_excess<float>(x, f, 2, c), 0.0); // two samples show no power
        }
        fill([](double d) { return 1.0 / d; });
        EXPECT_EQ(one_sided_excess<float>(x, f, 3, c), kInf);
        // |x - c'|^-0.4 with c' a millionth of the gap from the nearest
        // sample: with c at the far end no integrable power fits; placed
        // where both pairs fit, the power is -0.4, charged over the gap.
        static double placed;
        placed = c + side * (1.0 - 1e-6) * dist[0];
        for (int k = 0; k < 3; ++k) {
            f[k] = std::pow(std::fabs(x[k] - placed), -0.4);
        }
        EXPECT_NEAR(one_sided_excess<float>(x, f, 3, c), f[0] * dist[0] * (0.4 / 0.6), 1e-4 * f[0] * dist[0]);
        fill([](double d) { return 2.0 - d; });
        EXPECT_LE(one_sided_excess<float>(x, f, 3, c), 0.01 * f[0] * dist[0]);
        fill([](double d) { return 1.0 + d; });
        EXPECT_EQ(one_sided_excess<float>(x, f, 3, c), 0.0);
    }
}

// A gap on the float grid with a power rising toward it from one side,
// c at the far end (x[0] one unit u from it): the step's charge f0 u and
// one_sided_gap are the power's mass over the gap, u^(1 - p) / (1 - p)
// (closed form), with a flat 0 beyond; nothing where the rise is flatter
// than kSteepOneSided (in the nearer pair, or in the farther: sqrt|x - z|
// rising away from a zero z between the second and third samples), where
// the far side rises too (hidden_gap's), where its nearest value lies above
// the rise's (no stop at the gap), and where it shows one sample.  On a level 76.6, one_sided_on_level charges the same mass
// (step and excess, float's slack); nothing where the level beyond moves by
// 1e-5 or the differences are the values' roundings.
TEST(ToleranceParts, OneSidedPowerAtAGap)
{
    const double u = 0x1p-20, c = 1.0;
    const double zeros[6] = {0.0, 0.0, 0.0}, level[6] = {76.6, 76.6, 76.6};
    for (const int side : {-1, 1}) {
        double x[6] = {}, o[6] = {};
        for (int k = 0; k < 3; ++k) {
            x[k] = c - side * (k + 1) * u; // the rising side, nearest first
            o[k] = c + side * k * u;       // beyond: its nearest at c
        }
        const auto power = [&](double p, double background, double (&f)[6]) {
            for (int k = 0; k < 3; ++k) {
                f[k] = background + std::pow((k + 1) * u, -p);
            }
        };
        struct row {
            const char *what;
            double p;
            const double *beyond;
            int m;
            bool charged;
        };
        const double rising[6] = {3.0, 2.0, 1.0}, above[6] = {1e9, 1e9, 1e9};
        // (p < 0: the values' own, nearest first, with farther pair -0.9 and
        // nearer -0.47, a rise that weakens at the gap without flattening.)
        const double weakening[3] = {1.5 * std::pow(2.0, 0.47), 1.5, std::pow(2.0 / 3.0, 0.9) * 1.5};
        const row rows[] = {
            {"p 0.95, 0 beyond", 0.95, zeros, 3, true},
            {"p 0.6, 0 beyond", 0.6, zeros, 3, true},
            {"p 0.3: flatter than kSteepOneSided", 0.3, zeros, 3, false},
            {"the far side rises too", 0.95, rising, 3, false},
            {"the far side above the rise", 0.95, above, 3, false},
            {"one sample beyond", 0.95, zeros, 1, false},
            {"the nearer pair flatter than kSteepOneSided", -1.0, zeros, 3, false},
        };
        for (const row &r : rows) {
            SCOPED_TRACE(testing::Message() << r.what << ", side " << side);
            double f[6] = {}, g[6] = {};
            if (r.p > 0.0) {
                power(r.p, 0.0, f);
            } else {
                std::memcpy(f, weakening, sizeof weakening);
            }
            std::memcpy(g, r.beyond, sizeof g);
            const double charge = one_sided_gap<float>(x, f, 3, o, g, r.m);
            if (r.charged) {
                const double mass = std::pow(u, 1.0 - r.p) / (1.0 - r.p);
                EXPECT_GE(f[0] * u + charge, mass);
                EXPECT_LE(f[0] * u + charge, mass * (1.0 + 1e-4));
            } else {
                EXPECT_EQ(charge, 0.0);
            }
        }
        // sqrt|x - z| at the floats the battery's |x - 0.854101837|^1/2
        // sampled, z between the second and third: nearer pair -0.72,
        // farther -0.37 with c at the far end; 0 beyond.
        double f[6] = {};
        {
            const double z = 0.854101837, far = 0.854104042;
            double xs[6] = {0.854103208, 0.854102314, 0.854101479}, beyond[6] = {far, far + 1e-6, far + 2e-6};
            for (int k = 0; k < 3; ++k) {
                f[k] = std::sqrt(std::fabs(xs[k] - z));
            }
            EXPECT_EQ(one_sided_gap<float>(xs, f, 3, beyond, zeros, 3), 0.0);
        }

        // On a level: the same mass, from the differences.
        power(0.95, 76.6, f);
        const double mass = std::pow(u, 0.05) / 0.05;
        const double charge = one_sided_on_level<float>(x, f, 3, o, level, 3);
        EXPECT_GE(charge, mass * (1.0 - 1e-3));
        EXPECT_LE(charge, mass * (1.0 + 1e-3));
        const double moved[6] = {76.6, 76.6 * (1.0 + 1e-5), 76.6};
        EXPECT_EQ(one_sided_on_level<float>(x, f, 3, o, moved, 3), 0.0);
        // (Differences of 4, 2 and 1.5 roundings, whose pairs fit -1 and -0.7.)
        const double noise[6] = {76.6 * (1.0 + 4 * 0x1p-23), 76.6 * (1.0 + 2 * 0x1p-23), 76.6 * (1.0 + 1.5 * 0x1p-23)};
        EXPECT_EQ(one_sided_on_level<float>(x, noise, 3, o, level, 3), 0.0);
    }
}

// The evidence of the parent: a narrow peak that the parent's centre node
// saw and that falls between its halves' nodes.  Judged on its own samples
// the half sees nothing; with the parent's samples it is charged (at least
// the peak's mass in t) and keeps the sample as a witness for its own
// halves.
TEST(ToleranceParts, PeakSeenByTheParentIsChargedInTheHalf)
{
    const mapping map{mapping::finite, 0.0, 1.0, false};
    const fits fit;
    samples parent;
    place(map, 0.25, 0.75, parent);
    const double c = double(parent.x[7]), w = 1e-4; // the parent's centre node, at x = 0.5
    const auto peak = [&](float x) { return float(100.0 * std::exp(-std::pow((double(x) - c) / w, 2))); };
    float fp[kPoints];
    witness seen[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        fp[i] = peak(parent.x[i]);
        seen[i] = witness{0.5 + 0.25 * kNode[i], double(fp[i]) * parent.dx[i], 0.0, parent.x[i]};
    }
    ASSERT_GT(fp[7], 99.0f);
    samples half;
    place(map, 0.25, 0.5, half);
    float fh[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        fh[i] = peak(half.x[i]);
        ASSERT_LT(fh[i], 1e-6f) << "the half's nodes must straddle the peak";
    }
    const panel blind = assess(fit, map, half, fh, nullptr, 0);
    EXPECT_LT(blind.trunc + blind.fixed, 1e-6);
    const panel told = assess(fit, map, half, fh, seen, 8); // the parent's nodes 0..7 lie in the left half
    const double mass = 100.0 * w * std::sqrt(3.141592653589793); // in x; x' = 1.5 at t = 0.5
    EXPECT_GE(told.trunc, mass);
    ASSERT_GE(told.witnesses, 1);
    EXPECT_EQ(told.seen[0].t, 0.5);
}

// The abscissae's rounding moves a value by the local slope times half an
// ulp: a steep smooth slope counts, a jump between two samples (a step, far
// steeper than the slopes beside it) does not.
TEST(ToleranceParts, AJumpIsNoAbscissaRounding)
{
    samples s{};
    float f[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        s.x[i] = 1.0f + float(i) * 0x1p-10f;
        s.dx[i] = 1.0;
        f[i] = float(i) * 1e-3f;
    }
    const double smooth = rounding(s, f, 1.0).noise;
    EXPECT_GE(smooth, 1e-3 / 0x1p-10 * 0.5 * 0x1p-23); // the slope times half an ulp
    for (int i = 8; i < kPoints; ++i) {
        f[i] += 100.0f;
    }
    const double step = rounding(s, f, 1.0).noise;
    EXPECT_LT(step, 2 * smooth + 100.0 * 0x1p-22); // the step's own slope is left out
}

// A constant the integrand rounds the same way at every point: the error
// keeps half an ulp of the integral of |f| as a floor (a correctly rounded
// integrand may be off by that much everywhere, in one direction).
TEST(ToleranceParts, OneSidedRoundingIsAFloor)
{
    const mapping map{mapping::finite, 0.0, 1.0, false};
    const fits fit;
    samples s;
    place(map, 0.0, 0.5, s);
    float f[kPoints];
    for (float &v : f) {
        v = 1.0f;
    }
    const panel p = assess(fit, map, s, f, nullptr, 0);
    EXPECT_NEAR(p.l1, 0.5, 1e-12);
    EXPECT_GE(p.fixed, 0.5 * 0x1p-24);
}

// The nodes stay strictly inside (a, b), even where the map puts them
// within half a spacing of a bound or on it.
TEST(ToleranceParts, NodesNeverOnABound)
{
    const float bounds[][2] = {{0.0f, 1.0f}, {1.0f, 1.0f + 64 * 0x1p-23f}, {-3.0f, 0x1.921fb4p+1f}};
    for (const auto &ab : bounds) {
        const mapping map{mapping::finite, double(ab[0]), double(ab[1]), false};
        for (const double width : {0.5, 1.0 / 1024, 1e-9}) {
            samples s;
            place(map, 0.0, width, s);
            samples e;
            place(map, 1.0 - width, 1.0, e);
            for (int i = 0; i < kPoints; ++i) {
                EXPECT_GT(s.x[i], ab[0]);
                EXPECT_LT(e.x[i], ab[1]);
            }
        }
    }
}

// Met: the tolerance as the caller sees it; and a zero integral, met when
// its error is rounding alone and within rel_tol of the integral of |f|.
TEST(ToleranceParts, MetAndZeroIntegrals)
{
    struct row {
        const char *what;
        float value;
        double error, reducible, l1;
        float abs_tol, rel_tol;
        bool met;
    };
    const row rows[] = {
        {"relative", 2.0f, 1e-6, 0.0, 2.0, 0.0f, 1e-6f, true},
        {"relative, missed", 2.0f, 3e-6, 0.0, 2.0, 0.0f, 1e-6f, false},
        {"absolute", 2.0f, 3e-6, 0.0, 2.0, 4e-6f, 0.0f, true},
        {"zero, rounding alone", 1e-9f, 2e-7, 0.0, 4.0, 0.0f, 1e-3f, true},
        {"zero, but reducible", 1e-9f, 2e-7, 1e-7, 4.0, 0.0f, 1e-3f, false},
        {"zero, tighter than its rounding", 1e-9f, 2e-7, 0.0, 4.0, 0.0f, 1e-9f, false},
        {"not zero within its error", 1e-6f, 2e-7, 0.0, 4.0, 0.0f, 1e-3f, false},
        {"zero, no relative tolerance", 0.0f, 2e-7, 0.0, 4.0, 0.0f, 0.0f, false},
        {"the zero function", 0.0f, 0x1p-149, 0.0, 0.0, 0.0f, 1e-3f, true},
        {"an infinite error", 0.0f, kInf, 0.0, 4.0, 0.0f, 1e-3f, false},
    };
    for (const row &r : rows) {
        EXPECT_EQ(met(r.value, r.error, r.reducible, r.l1, 1.0, r.abs_tol, r.rel_tol), r.met) << r.what;
    }
}

} // namespace
