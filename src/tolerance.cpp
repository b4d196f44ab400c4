// integrate_tol: globally adaptive Gauss-Kronrod quadrature with an error
// estimate meant never to lie.
//
// The integral over [a, b] becomes one over t in [0, 1]: x = x(t) with
// s = phi(t) = t^2 (3 - 2t), whose derivative 6 t (1 - t) vanishes at both
// ends, so the points cluster there (an end-point singularity like x^-1/2
// becomes smooth, and the gap between a bound and the nearest point shrinks
// with the square of the panel's width); an infinite range is mapped onto
// s in (0, 1) first.  g(t) = f(x(t)) x'(t) is integrated over panels of
// t, each with the 15-point Kronrod rule K and its embedded 7-point Gauss
// rule G.
//
// A panel's error has four parts, all added:
//   - truncation: the larger of |K - G| and the panel's width times D7, the
//     largest miss of the polynomial through the seven Gauss values at the
//     eight other points.  No discontinuity can make D7 small: a step or a
//     kink between the points shows in the fit, unlike |K - G|, which a step
//     at the wrong place can zero.  Where the fit error falls from D3 (a
//     quadratic through three Gauss values, at the twelve others) to D7, the
//     function is resolved and the estimate is scaled by that ratio;
//   - the integrand's own rounding: 2^-22 of the panel's integral of |g|;
//   - the abscissae's rounding to float: the slope between neighbouring
//     points times half an ulp of each abscissa;
//   - for a panel the float grid cannot split (its abscissae collide):
//     twice its width times its largest |g|, what may hide between them.
// Between neighbouring panels lies a gap that no point samples; the two
// panels' Gauss polynomials, extrapolated to their common end, must agree,
// and their difference times the gap is added (a step in the gap shows
// there).
//
// The panel with the largest reducible error (truncation and seams) is split
// while that exceeds its unavoidable part, the budget allows and a panel is
// free; the sums are binary64 in the panels' order, so the bits are fixed.

#include "integrate.h"
#include "rules.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// The 15-point Kronrod nodes on [-1, 1] in increasing order, their weights,
// and the weights of the 7-point Gauss rule at the odd positions (nodes 1,
// 3, ..., 13).  Checked by the tests: the Kronrod rule is exact for
// polynomials of degree 22, the Gauss rule for degree 13.
constexpr int kPoints = 15;
constexpr double kNode[kPoints] = {
    -0.991455371120812639206854697526329, -0.949107912342758524526189684047851,
    -0.864864423359769072789712788640926, -0.741531185599394439863864773280788,
    -0.586087235467691130294144845693013, -0.405845151377397166906606412076961,
    -0.207784955007898467600689403773245, 0.0,
    0.207784955007898467600689403773245,  0.405845151377397166906606412076961,
    0.586087235467691130294144845693013,  0.741531185599394439863864773280788,
    0.864864423359769072789712788640926,  0.949107912342758524526189684047851,
    0.991455371120812639206854697526329};
constexpr double kKronrod[kPoints] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714,
    0.204432940075298892414161999234649, 0.190350578064785409913256402421014,
    0.169004726639267902826583426598550, 0.140653259715525918745189590510238,
    0.104790010322250183839876322541518, 0.063092092629978553290700663189204,
    0.022935322010529224963732008058970};
constexpr double kGauss[7] = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327,
    0.381830050505118944950369775488975, 0.279705391489276667901467771423780,
    0.129484966168869693270611432679082};

constexpr double kDeviations = 3.0; // the roundings: 3 root-sum-squares of their bounds, about 5 standard deviations
constexpr double kNoiseShare = 0.125; // split no panel whose truncation is below this share of its noise
constexpr double kStopShare = 1.0 / 32; // stop once the reducible error is below this share of the error
constexpr double kValueFloor = 0x1p-26;
constexpr double kPeak = 10.0; // the charge next to a peak on the float grid, in its largest value // a systematic part of the values' rounding, relative to |g|

// A polynomial fit: the Lagrange weights that carry the values at C of the
// nodes (from) to R points, and the largest sum of |weights| (plus start).
// Computed from the nodes in binary64, the same on every build.
template <int C, int R>
struct fit {
    int from[C];
    double w[R][C];
    double spread;

    // At the nodes points[r], or at the abscissae x[r].
    fit(const int (&nodes)[C], const int (&points)[R], double start)
    {
        double x[R];
        for (int r = 0; r < R; ++r) {
            x[r] = kNode[points[r]];
        }
        weigh(nodes, x, start);
    }
    fit(const int (&nodes)[C], const double (&x)[R], double start) { weigh(nodes, x, start); }

    void weigh(const int (&nodes)[C], const double *x, double start)
    {
        spread = 0.0;
        for (int j = 0; j < C; ++j) {
            from[j] = nodes[j];
        }
        for (int r = 0; r < R; ++r) {
            double sum = start;
            for (int j = 0; j < C; ++j) {
                double l = 1.0;
                for (int m = 0; m < C; ++m) {
                    if (m != j) {
                        l = l * ((x[r] - kNode[from[m]]) / (kNode[from[j]] - kNode[from[m]]));
                    }
                }
                w[r][j] = l;
                sum = sum + std::fabs(l);
            }
            spread = sum > spread ? sum : spread;
        }
    }

    // The fit's value at point r, from the values g at the nodes.
    double at(int r, const double *g) const
    {
        double v = 0.0;
        for (int j = 0; j < C; ++j) {
            v = v + w[r][j] * g[from[j]];
        }
        return v;
    }

    // Its largest miss at the points r, nodes points[r].
    double miss(const double *g, const int (&points)[R]) const
    {
        double d = 0.0;
        for (int r = 0; r < R; ++r) {
            const double m = std::fabs(at(r, g) - g[points[r]]);
            d = m > d ? m : d;
        }
        return d;
    }
};

// The node sets of the fits: the Gauss nodes and the Kronrod-only ones; the
// quadratic's three and the other twelve; a third fit's eleven (the Gauss
// nodes and four Kronrod ones) and the four it is checked at.
constexpr int kGaussNodes[7] = {1, 3, 5, 7, 9, 11, 13};
constexpr int kKronrodOnly[8] = {0, 2, 4, 6, 8, 10, 12, 14};
constexpr int kQuadratic[3] = {1, 7, 13};
constexpr int kBesideQuadratic[12] = {0, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14};
constexpr int kEleven[11] = {0, 1, 3, 4, 5, 7, 9, 10, 11, 13, 14};
constexpr int kFour[4] = {2, 6, 8, 12};
constexpr double kEnds[2] = {-1.0, 1.0};

// The fits a panel is judged by: the polynomial through the Gauss values at
// the eight Kronrod-only nodes (its spread: 1 + the largest sum of |weights|,
// its reach of one rounding) and at -1 and +1 (the seams), the quadratic at
// the other twelve, and the eleven-point one at the other four.
struct fits {
    fit<7, 8> gauss;
    fit<7, 2> gauss_end; // spread: the largest sum of |weights| of an extrapolation to an end
    fit<3, 12> quadratic;
    fit<11, 4> eleven;
    fits()
        : gauss(kGaussNodes, kKronrodOnly, 1.0), gauss_end(kGaussNodes, kEnds, 0.0),
          quadratic(kQuadratic, kBesideQuadratic, 1.0), eleven(kEleven, kFour, 1.0)
    {
    }
};

// x(t) and x'(t) for the interval's kind.  s = phi(t) and 1 - s are both
// formed from t directly, so neither end loses precision.
struct mapping {
    enum kind_t { finite, upper_infinite, lower_infinite, both_infinite } kind;
    double a, b; // the finite bounds (as binary64)
    // A half line whose finite bound lies beyond the origin: [a, 0] and
    // [0, inf) (or (-inf, 0] and [0, b]) on the two halves of t, so that the
    // infinite part keeps its unit scale at the origin.
    bool split;

    void at(double t, double &x, double &dx) const
    {
        if (!split) {
            at(kind, a, b, t, x, dx);
        } else if (t <= 0.5) { // 2t and 2t - 1 are exact
            at(kind == upper_infinite ? finite : lower_infinite, a, 0.0, 2.0 * t, x, dx);
            dx = 2.0 * dx;
        } else {
            at(kind == upper_infinite ? upper_infinite : finite, 0.0, b, 2.0 * t - 1.0, x, dx);
            dx = 2.0 * dx;
        }
    }

    static void at(kind_t kind, double a, double b, double t, double &x, double &dx)
    {
        const double s = t * t * (3.0 - 2.0 * t);
        const double u = 1.0 - t;
        const double sc = u * u * (1.0 + 2.0 * t); // 1 - s
        const double ds = 6.0 * t * u;
        if (kind == finite) {
            x = t <= 0.5 ? a + (b - a) * s : b - (b - a) * sc;
            dx = (b - a) * ds;
        } else if (kind == upper_infinite) { // x = a + s / (1 - s)
            x = a + s / sc;
            dx = ds / (sc * sc);
        } else if (kind == lower_infinite) { // x = b - (1 - s) / s
            x = b - sc / s;
            dx = ds / (s * s);
        } else { // x = (2s - 1) / (4 s (1 - s))
            x = (s - sc) / (4.0 * s * sc);
            dx = ds * (2.0 * s * s - 2.0 * s + 1.0) / (4.0 * s * s * sc * sc);
        }
    }
};

float to_float(double x)
{
    const double limit = 3.4028234663852886e38;
    return float(x > limit ? limit : x < -limit ? -limit : x);
}

// The spacing of floats at |x|.
double ulp(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    u &= 0x7fffffffu;
    if (u >= 0x7f7fffffu) {
        return 0x1p104;
    }
    float up;
    const uint32_t next = u + 1;
    std::memcpy(&up, &next, sizeof up);
    float here;
    std::memcpy(&here, &u, sizeof here);
    return double(up) - double(here);
}

bool finite(double v) { return v - v == 0.0; }

// A square root no smaller than sqrt(v), v >= 0, without the C library (an
// unoptimised build would call it): Newton's iteration from above, which
// stays above the root, and a last nudge up for its rounding.
double root_above(double v)
{
    if (!(v > 0.0) || !finite(v)) {
        return v > 0.0 ? v : 0.0;
    }
    // A power of two at or above the root: half the exponent, rounded up.
    int e = 0;
    double m = v;
    while (m >= 2.0) {
        m = m * 0.25;
        e += 1;
    }
    while (m < 0.5) {
        m = m * 4.0;
        e -= 1;
    }
    double r = 2.0; // >= sqrt(m) for m < 2
    for (int k = 0; k < 6; ++k) {
        r = 0.5 * (r + m / r);
    }
    r = r * (1.0 + 0x1p-50);
    for (; e > 0; --e) {
        r = r * 2.0;
    }
    for (; e < 0; ++e) {
        r = r * 0.5;
    }
    return r;
}

// What one value of the integrand may be off by: 2 ulp, and no less than
// the smallest subnormal (below the normal range the spacing is fixed).
double value_rounding(float v)
{
    const double r = 0x1p-23 * std::fabs(double(v));
    return r > 0x1p-149 ? r : 0x1p-149;
}

// A panel of t in [lo, hi] with its rule values and error parts.
struct panel {
    double lo, hi;
    double value;     // K
    double trunc;     // reducible: the truncation estimate
    double fixed;     // unavoidable: a systematic floor (and, when final, what may hide)
    double variance;  // the square of the values' and abscissae's independent roundings
    double point_noise; // the largest rounding of one g
    double miss;        // D7
    double edge[2];   // the Gauss polynomial at lo and at hi, for the seams
    bool final;       // the float grid cannot split it
};

// The points of a panel: abscissae and weights, in node order.
struct points {
    float x[kPoints];
    double dx[kPoints];
};

void place(const mapping &map, double lo, double hi, points &p)
{
    const double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo);
    for (int i = 0; i < kPoints; ++i) {
        double x, dx;
        map.at(mid + half * kNode[i], x, dx);
        p.x[i] = to_float(x);
        p.dx[i] = dx;
    }
}

// The panel's estimates from the values at its points.
panel assess(const fits &fit, double lo, double hi, const points &p, const float *values)
{
    const double half = 0.5 * (hi - lo);
    double g[kPoints];
    float fx[kPoints];
    bool ok = true;
    for (int i = 0; i < kPoints; ++i) {
        fx[i] = values[i];
        g[i] = fx[i] == 0.0f ? 0.0 : double(fx[i]) * p.dx[i]; // 0 even where x' overflowed
        ok = ok && finite(g[i]);
    }
    panel r{lo, hi, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, {0.0, 0.0}, false};
    // On the float grid: points that met, or that lie within a few float
    // spacings of each other; halves would see little more.
    bool near_grid = half < 0x1p-60;
    for (int i = 1; i < kPoints; ++i) {
        near_grid = near_grid || std::fabs(double(p.x[i]) - double(p.x[i - 1])) <= 4.0 * ulp(p.x[i]);
        r.final = r.final || p.x[i] == p.x[i - 1];
    }
    r.final = r.final || half < 0x1p-60;

    // A NaN or infinite value: split the panel while that can isolate it.
    // On the float grid it is a singular point of the float integrand: it
    // counts as 0, and the intervals to its neighbours are charged below.
    bool singular[kPoints] = {};
    if (!ok) {
        if (!near_grid) {
            double k = 0.0;
            for (int i = 0; i < kPoints; ++i) {
                k = k + kKronrod[i] * g[i];
            }
            r.value = half * k; // NaN or infinite, as the values are
            r.trunc = HUGE_VAL;
            return r;
        }
        for (int i = 0; i < kPoints; ++i) {
            if (!finite(g[i])) {
                singular[i] = true;
                g[i] = 0.0;
                fx[i] = 0.0f;
            }
        }
        r.final = true;
    }

    double k = 0.0, gs = 0.0, magnitude = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        k = k + kKronrod[i] * g[i];
        magnitude = magnitude + kKronrod[i] * std::fabs(g[i]);
    }
    for (int j = 0; j < 7; ++j) {
        gs = gs + kGauss[j] * g[2 * j + 1];
    }
    r.value = half * k;

    // The rounding of each value and of each abscissa: independent from
    // point to point, so they add as variances.  A value is taken to be
    // within 2 ulp (2^-23 |f|) of the function at its float abscissa; an
    // abscissa is within half an ulp of its point, which moves the value by
    // the local slope times that: the steeper of the slopes to the two
    // neighbours, which bracket it where f is monotone and convex or concave.
    double variance = 0.0, value_max = 0.0, grid_max = 0.0; // the largest rounding of one g, of each kind
    for (int i = 0; i < kPoints; ++i) {
        double slope = HUGE_VAL;
        for (const int step : {-1, 1}) {
            int j = i + step; // the nearest point on this side at another abscissa
            while (j >= 0 && j < kPoints && p.x[j] == p.x[i]) {
                j += step;
            }
            if (j < 0 || j >= kPoints) {
                continue;
            }
            const double s = std::fabs(double(fx[j]) - double(fx[i])) / std::fabs(double(p.x[j]) - double(p.x[i]));
            slope = slope < HUGE_VAL && slope > s ? slope : s;
        }
        slope = slope < HUGE_VAL ? slope : 0.0;
        const double weight = half * kKronrod[i] * std::fabs(p.dx[i]);
        const double value_error = weight * value_rounding(fx[i]);
        const double abscissa_error = weight * slope * 0.5 * ulp(p.x[i]);
        variance = variance + (value_error * value_error + abscissa_error * abscissa_error);
        const double dx = std::fabs(p.dx[i]);
        const double value_noise = dx * value_rounding(fx[i]);
        const double grid_noise = dx * slope * 0.5 * ulp(p.x[i]);
        value_max = value_noise > value_max ? value_noise : value_max;
        grid_max = grid_noise > grid_max ? grid_noise : grid_max;
    }
    const double noise = value_max + grid_max;
    // The fits: D7 from the Gauss polynomial, D3 from the quadratic.
    const double d7 = fit.gauss.miss(g, kKronrodOnly), d3 = fit.quadratic.miss(g, kBesideQuadratic);
    r.edge[0] = fit.gauss_end.at(0, g);
    r.edge[1] = fit.gauss_end.at(1, g);
    const double gk = half * std::fabs(k - gs);
    const double fit7 = 2.0 * half * d7;
    double trunc = gk > fit7 ? gk : fit7;
    // The fit misses by no more than the roundings explain: resolved.
    // The miss of the degree-10 fit through eleven of the points: where the
    // misses keep falling geometrically from degree 2 to 6 to 10, the
    // function is resolved; a kink or a cusp stops the fall (at the level of
    // its own error) even where the smooth part dominates D3.
    const double d11 = fit.eleven.miss(g, kFour);
    if (d7 <= fit.gauss.spread * noise) {
        trunc = 0.0;
    } else if (d7 <= d3 * 0x1p-6 && d11 <= 8.0 * d7 * (d7 / d3) + fit.eleven.spread * noise) {
        const double ratio = d7 / d3; // resolved: the miss fell by 2^6 from degree 2 to 6, and on
        trunc = trunc * (ratio * ratio);
    }
    r.trunc = trunc;

    r.variance = variance;
    r.fixed = half * kValueFloor * magnitude;
    if (r.final) { // never split again: its truncation becomes unavoidable
        r.fixed = r.fixed + r.trunc;
        r.trunc = 0.0;
    }
    // Between neighbouring points within a few float spacings of each other
    // the function may do what no sample shows, and halves would see little
    // more.  Where |g| rises towards the pair from both sides, a peak or a
    // singularity may sit between them: charge kPeak times the larger |g|
    // over their interval.  Next to |x - c|^p, at distances d1 <= d2, the
    // mass (d1^(1+p) + d2^(1+p)) / (1 + p) is at most that for
    // kPeak >= 1 / (1 + p): kPeak = 10 covers p >= -0.9.  Elsewhere the
    // function passes from one value to the other (a step, say): charge
    // their difference.
    // A singular point: the charge of a peak towards each neighbour (and to
    // the panel's end where it has none).
    for (int i = 0; i < kPoints; ++i) {
        if (!singular[i]) {
            continue;
        }
        for (const int j : {i - 1, i + 1}) {
            const bool inside = j >= 0 && j < kPoints;
            const double width = inside ? std::fabs(kNode[j] - kNode[i]) : 1.0 + kNode[0];
            const int nb = inside ? j : i - (j - i);
            r.fixed = r.fixed + (singular[nb] ? HUGE_VAL : kPeak * std::fabs(g[nb]) * half * width);
        }
    }
    // (Points at one float are one sample: between them only the function's
    // value changes, through x'.)
    for (int i = 1; i < kPoints; ++i) {
        const double run = std::fabs(double(p.x[i]) - double(p.x[i - 1]));
        if (run <= 4.0 * ulp(p.x[i])) {
            const double gl = std::fabs(g[i - 1]), gr = std::fabs(g[i]);
            int l = i - 2, m = i + 1; // the nearest points at other abscissae
            while (l >= 0 && p.x[l] == p.x[i - 1]) {
                --l;
            }
            while (m < kPoints && p.x[m] == p.x[i]) {
                ++m;
            }
            // (judged on f itself: x' would tilt a plateau)
            const bool rises_left = l < 0 || std::fabs(fx[i - 1]) > std::fabs(fx[l]);
            const bool rises_right = m >= kPoints || std::fabs(fx[i]) > std::fabs(fx[m]);
            const bool peak = run > 0.0 && rises_left && rises_right;
            // (At a panel's end the rise is assumed, not seen: the smaller
            // charge, which covers |x - c|^-1/2.)
            const double factor = l >= 0 && m < kPoints ? kPeak : 2.0;
            const double charge = peak ? factor * (gl > gr ? gl : gr) : std::fabs(g[i] - g[i - 1]);
            r.fixed = r.fixed + charge * half * (kNode[i] - kNode[i - 1]);
        }
    }
    r.point_noise = noise;
    r.miss = d7;
    return r;
}

// The error of the seam between neighbouring panels p and q (p left of q):
// the gap between p's last point and q's first, times how much their Gauss
// polynomials disagree at the common end.
double seam(const fits &fit, const panel &p, const panel &q)
{
    const double gap = (p.hi - p.lo) * 0.5 * (1.0 + kNode[0]) + (q.hi - q.lo) * 0.5 * (1.0 + kNode[0]);
    const double jump = std::fabs(p.edge[1] - q.edge[0]);
    // What the roundings and the fits' own misses could make the two
    // extrapolations differ by.  A step smaller than that in the gap costs at
    // most its size times the gap, far below what each panel's fit miss
    // already charges (twice its width times D7).
    const double noise = fit.gauss_end.spread * (p.point_noise + q.point_noise + p.miss + q.miss);
    if (!finite(jump)) {
        return HUGE_VAL;
    }
    return jump > noise ? (jump - noise) * gap : 0.0;
}

// Rounds a non-negative binary64 up to a float that is at least as large.
float round_up(double v)
{
    if (!(v <= 3.4028234663852886e38)) {
        return HUGE_VALF;
    }
    float r = float(v);
    if (double(r) < v) { // the next float up: v > 0 and r < FLT_MAX here
        uint32_t u;
        std::memcpy(&u, &r, sizeof u);
        u = r == 0.0f ? 1u : u + 1u;
        std::memcpy(&r, &u, sizeof r);
    }
    return r;
}

template <class F>
integ_status_t drive(const F &f, float a, float b, float abs_tol, float rel_tol,
                     uint32_t max_evaluations, integ_estimate_t *out)
{
    if (f.fn == nullptr || out == nullptr || std::isnan(a) || std::isnan(b) ||
        !(abs_tol >= 0.0f && abs_tol <= 3.4028234663852886e38f) ||
        !(rel_tol >= 0.0f && rel_tol <= 3.4028234663852886e38f)) {
        return INTEG_ERR_BAD_ARGS;
    }
    if (a == b) {
        *out = integ_estimate_t{0.0f, 0.0f, 0};
        return INTEG_OK;
    }
    const bool reversed = a > b;
    const float lo = reversed ? b : a, hi = reversed ? a : b;
    mapping map{mapping::finite, double(lo), double(hi), false};
    if (std::isinf(lo) && std::isinf(hi)) {
        map.kind = mapping::both_infinite;
    } else if (std::isinf(hi)) {
        map.kind = mapping::upper_infinite;
        map.split = lo < 0.0f;
    } else if (std::isinf(lo)) {
        map.kind = mapping::lower_infinite;
        map.split = hi > 0.0f;
    }
    const uint32_t budget = max_evaluations == 0 ? INTEG_TOL_DEFAULT_EVALUATIONS : max_evaluations;
    const fits fit;

    panel panels[INTEG_TOL_MAX_PANELS];
    int count = 0;
    uint32_t evaluations = 0;
    // Evaluates the panels [t0, t1] and [t1, t2] (or [t0, t1] alone) in one
    // batch and stores them at panels[at] and panels[at + 1].
    points pts[2];
    float fx[2 * kPoints];
    float xs[2 * kPoints];
    const auto evaluate = [&](int halves, const double *t, panel *dest) {
        for (int h = 0; h < halves; ++h) {
            place(map, t[h], t[h + 1], pts[h]);
            std::memcpy(xs + h * kPoints, pts[h].x, sizeof pts[h].x);
        }
        f(xs, fx, uint32_t(halves * kPoints));
        evaluations += uint32_t(halves * kPoints);
        for (int h = 0; h < halves; ++h) {
            dest[h] = assess(fit, t[h], t[h + 1], pts[h], fx + h * kPoints);
        }
    };
    if (budget >= 2 * kPoints) {
        const double t[3] = {0.0, 0.5, 1.0};
        evaluate(2, t, panels);
        count = 2;
    } else if (budget >= uint32_t(kPoints)) {
        const double t[2] = {0.0, 1.0};
        evaluate(1, t, panels);
        count = 1;
    }

    double total = 0.0, error = count == 0 ? HUGE_VAL : 0.0;
    integ_status_t status = INTEG_TOL_NOT_MET;
    for (;;) {
        total = 0.0;
        double err = 0.0, magnitude = 0.0, variance = 0.0, reducible = 0.0;
        int worst = -1;
        double worst_score = 0.0;
        for (int i = 0; i < count; ++i) {
            const panel &p = panels[i];
            total = total + p.value;
            magnitude = magnitude + std::fabs(p.value);
            const double left = i > 0 ? seam(fit, panels[i - 1], p) : 0.0;
            const double right = i + 1 < count ? seam(fit, p, panels[i + 1]) : 0.0;
            err = err + (p.trunc + p.fixed) + right;
            variance = variance + p.variance;
            // Worth splitting while the truncation and seams exceed the
            // panel's own rounding.
            const double score = p.trunc + 0.5 * (left + right);
            const double spread = kDeviations * root_above(p.variance);
            // What a fit miss within the roundings would charge, in part.
            const double fit_noise = kNoiseShare * (p.hi - p.lo) * fit.gauss.spread * p.point_noise;
            const double noise = p.fixed + (fit_noise > spread ? fit_noise : spread);
            if (!p.final && !(score <= noise)) {
                reducible = reducible + score;
                if (worst < 0 || !(score <= worst_score)) {
                    worst = i;
                    worst_score = score;
                }
            }
        }
        if (count == 0) {
            break;
        }
        // The independent roundings, at kDeviations of their combined
        // spread; the binary64 sums' own rounding, far below the rest.
        err = err + kDeviations * root_above(variance) + magnitude * 0x1p-50;
        error = err;
        // Met: as the caller will see it, the float error against the
        // tolerance at the float value.
        const float value = float(total);
        const double target_abs = double(abs_tol), target_rel = double(rel_tol) * std::fabs(double(value));
        const double target = target_abs > target_rel ? target_abs : target_rel;
        const double reported = double(round_up(err + std::fabs(double(value) - total)));
        if (finite(double(value)) && finite(reported) && reported <= target) {
            status = INTEG_OK;
            break;
        }
        // Stop where splitting cannot pay: the budget or the panels are
        // spent, no panel's truncation exceeds its rounding, or those that
        // do are together a small part of what the error is anyway.
        if (worst < 0 || count == INTEG_TOL_MAX_PANELS || budget - evaluations < uint32_t(2 * kPoints) ||
            (finite(err) && reducible <= kStopShare * err)) {
            break;
        }
        // Split the worst panel in two: its left half in its place, its right
        // half after it.
        const panel p = panels[worst];
        const double t[3] = {p.lo, 0.5 * (p.lo + p.hi), p.hi};
        std::memmove(&panels[worst + 2], &panels[worst + 1], sizeof(panel) * size_t(count - worst - 1));
        evaluate(2, t, &panels[worst]);
        ++count;
    }
    const float value = float(total);
    const double rounding = std::fabs(double(value) - total);
    integ_estimate_t r;
    r.value = reversed ? -value : value;
    r.error = round_up(error + rounding);
    r.evaluations = evaluations;
    *out = r;
    return status;
}

} // namespace

integ_status_t integrate_tol(integrand_f f, void *ctx, float a, float b, float abs_tol,
                             float rel_tol, uint32_t max_evaluations, integ_estimate_t *out)
{
    return drive(integ_detail::scalar_integrand{f, ctx}, a, b, abs_tol, rel_tol, max_evaluations, out);
}

integ_status_t integrate_tol_batch(integrand_batch_f f, void *ctx, float a, float b,
                                   float abs_tol, float rel_tol, uint32_t max_evaluations,
                                   integ_estimate_t *out)
{
    return drive(integ_detail::batch_integrand{f, ctx}, a, b, abs_tol, rel_tol, max_evaluations, out);
}
