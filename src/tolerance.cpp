// integrate_tol: globally adaptive Gauss-Kronrod quadrature over t in
// [0, 1] (tolerance.h: the map to x and each heuristic's contract), with an
// error estimate built from what the samples show.
//
// A panel's error has these parts, all added:
//   - truncation (reducible): the larger of |K - G| and the panel's width
//     times D7, scaled down where the fits' misses fall geometrically;
//   - evidence (reducible): the parent's samples that fall in the panel must
//     be predicted by its interpolant, or their miss is charged, so a
//     feature a sample saw stays charged until it is resolved;
//   - a sample standing alone above its neighbours (reducible);
//   - at the ends of [0, 1]: the rule's own error on the power g grows by
//     (reducible), the unsampled last float spacing before a finite bound,
//     what lies beyond the last reachable sample of an infinite range;
//   - the roundings: of each value (2 ulp, independent, and a one-sided
//     half ulp), of each abscissa, and a fit miss within them;
//   - the gaps between neighbouring samples: on the float grid a step or
//     the mass of a straddled singularity, above it a singularity's excess.
// Between neighbouring panels the seams add what the gap between their
// samples may hide.  The panel most worth splitting is split until the
// error is met or splitting cannot pay; the sums are binary64 in the
// panels' order, so the bits are fixed by the source.

#include "tolerance.h"

#include "rules.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

namespace integ_detail {
namespace tol {

namespace {

constexpr double kHuge = HUGE_VAL;
constexpr double kTSpacings = 8.0; // a panel this many spacings of t wide is t's last


bool finite(double v) { return v - v == 0.0; }
double larger(double a, double b) { return a > b ? a : b; }

// x in T, clamped to its finite range.
template <class T>
T to_format(double x)
{
    constexpr double top = facts<T>::largest;
    return T(x > top ? top : x < -top ? -top : x);
}

// The next value of T above (below) a finite or infinite x; x not NaN.
template <class T>
T next_up(T x)
{
    using bits_t = typename format<T>::bits_t;
    if (x == T(HUGE_VAL)) {
        return x;
    }
    if (x == T(0)) {
        return from_bits<T>(bits_t(1));
    }
    const bits_t u = bits<T>(x);
    return from_bits<T>(x > T(0) ? bits_t(u + 1u) : bits_t(u - 1u));
}
template <class T>
T next_down(T x) { return -next_up(-x); }

// The spacing of T at |x|; at the largest finite value, that of the
// exponent above it.
template <class T>
double ulp(T x)
{
    using bits_t = typename format<T>::bits_t;
    const bits_t u = bits<T>(x) & ~traits<T>::sign_mask;
    if (u >= bits<T>(T(facts<T>::largest))) {
        return power2(format<T>::max_exponent - format<T>::precision);
    }
    return double(from_bits<T>(bits_t(u + 1u))) - double(from_bits<T>(u));
}

// The natural logarithm of a positive finite v without the C library: the
// exponent times ln 2, and 2 atanh((m - 1)/(m + 1)) for the mantissa m in
// [sqrt(1/2), sqrt(2)), to about 1e-16.
double log_of(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    int e = int((u >> 52) & 0x7ffu);
    if (e == 0) { // subnormal
        v = v * 0x1p54;
        std::memcpy(&u, &v, sizeof u);
        e = int((u >> 52) & 0x7ffu) - 54;
    }
    e -= 1023;
    u = (u & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
    double m;
    std::memcpy(&m, &u, sizeof m);
    if (m > 1.4142135623730951) {
        m = m * 0.5;
        e += 1;
    }
    const double z = (m - 1.0) / (m + 1.0), z2 = z * z; // |z| <= 0.1716
    // 1/k for odd k, as the division rounds it (a table: no division left
    // in the loop).
    constexpr double kInverse[12] = {1.0,      1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11,
                                     1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23};
    double sum = 0.0;
    for (int k = 11; k >= 0; --k) {
        sum = sum * z2 + kInverse[k];
    }
    return 2.0 * z * sum + e * 0.6931471805599453;
}

// e^v without the C library: 2^k e^r with |r| <= ln(2)/2, r's series to
// 17 terms (about 1e-16), 0 and +inf beyond the binary64 range.
double exp_of(double v)
{
    if (!(v > -745.0)) {
        return v == v ? 0.0 : v;
    }
    if (v > 709.0) {
        return kHuge;
    }
    const double k = double(int64_t(v * 1.4426950408889634 + (v < 0.0 ? -0.5 : 0.5)));
    const double r = (v - k * 0.693147180369123816490) - k * 1.90821492927058770002e-10;
    double sum = 1.0;
    for (int n = 17; n >= 1; --n) {
        sum = 1.0 + sum * r / n;
    }
    int e = int(k);
    for (; e > 0; --e) {
        sum = sum * 2.0;
    }
    for (; e < 0; ++e) {
        sum = sum * 0.5;
    }
    return sum;
}

// A square root no smaller than sqrt(v), v >= 0, without the C library (an
// unoptimised build would call it): Newton's iteration from above, which
// stays above the root, and a last nudge up for its rounding.
double root_above(double v)
{
    if (!(v > 0.0) || !finite(v)) {
        return v > 0.0 || v != v ? HUGE_VAL : 0.0; // NaN: a variance lost to inf * 0, as good as infinite
    }
    // v = m 4^e with m in [0.5, 2): e is half v's binary exponent, rounded
    // up, and every scaling by a power of two here is exact.
    uint64_t u = bits(v);
    int exponent = int(u >> 52) - 1023;
    if (exponent == -1023) { // subnormal
        u = bits(v * 0x1p54);
        exponent = int(u >> 52) - 1023 - 54;
    }
    const int e = exponent >= 0 ? (exponent + 1) / 2 : -(-exponent / 2);
    const double m = (v * power2(-e)) * power2(-e);
    double r = 2.0; // >= sqrt(m) for m < 2
    for (int k = 0; k < 6; ++k) {
        r = 0.5 * (r + m / r);
    }
    r = r * (1.0 + 0x1p-50);
    return r * power2(e);
}

// Rounds a non-negative binary64 up to a T that is at least as large.
template <class T>
T round_up(double v)
{
    if (!(v <= facts<T>::largest)) {
        return T(HUGE_VAL);
    }
    const T r = T(v);
    return double(r) < v ? next_up(r) : r;
}

// The nearest sample at another abscissa than sample i, stepping by step
// (+1 or -1) from j; -1 where there is none.
template <class T>
int other_abscissa(const T *x, int i, int j, int step)
{
    while (j >= 0 && j < kPoints && x[j] == x[i]) {
        j += step;
    }
    return j >= 0 && j < kPoints ? j : -1;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sums of the rule and of the panels: binary64 for binary32 values,
// whose rounding lies far below theirs; double-double (TwoSum) for
// binary64, so that no sum's rounding grows with the panels' count.
template <class T>
struct wide_sum;
template <>
struct wide_sum<float> {
    double hi = 0.0;
    static constexpr double lo = 0.0;
    void add(double v) { hi = hi + v; }
    void add_low(double) {}
    // The value in T, and how far it lies from the sum.
    float rounded() const { return float(hi); }
    double off(float v) const { return std::fabs(double(v) - hi); }
};
template <>
struct wide_sum<double> {
    double hi = 0.0, lo = 0.0;
    void add(double v)
    {
        const dd s = two_sum(hi, v);
        hi = s.hi;
        lo = lo + s.lo;
    }
    void add_low(double v) { lo = lo + v; }
    // (An infinite hi leaves a NaN in lo.)
    double rounded() const { return finite(hi) ? hi + lo : hi; }
    double off(double v) const { return finite(hi) ? std::fabs((hi - v) + lo) : 0.0; }
};

} // namespace

// ---- fits

template <int C, int R>
double fit<C, R>::at(int r, const double *g) const
{
    double v = 0.0;
    for (int j = 0; j < C; ++j) {
        v = v + w[r][j] * g[from[j]];
    }
    return v;
}

template <int C, int R>
double fit<C, R>::miss(const double *g, const int (&points)[R]) const
{
    double d = 0.0;
    for (int r = 0; r < R; ++r) {
        d = larger(std::fabs(at(r, g) - g[points[r]]), d);
    }
    return d;
}

// The fits the panels are judged by, for the tests too.
template struct fit<7, 8>;
template struct fit<7, 2>;
template struct fit<3, 12>;
template struct fit<11, 4>;

namespace {
constexpr fits kFits{};
} // namespace

double fits::through_all(double u, const double *g, double &spread) const
{
    // (The weights first, independent of each other, then the sums in
    // order: the divisions may run side by side.)
    double w[kPoints];
    for (int j = 0; j < kPoints; ++j) {
        w[j] = barycentric[j] / (u - kNode[j]);
    }
    double num = 0.0, den = 0.0, abs_den = 0.0;
    for (int j = 0; j < kPoints; ++j) {
        num = num + w[j] * g[j];
        den = den + w[j];
        abs_den = abs_den + std::fabs(w[j]);
    }
    // At a node, u - kNode[j] is 0 (doubles differ by a nonzero amount
    // unless equal) and its weight infinite: den is not finite.  Only then
    // is u looked for among the nodes.
    if (!finite(den)) {
        for (int j = 0; j < kPoints; ++j) {
            if (u == kNode[j]) {
                spread = 1.0;
                return g[j];
            }
        }
    }
    spread = abs_den / std::fabs(den);
    return num / den;
}

// ---- the change of variables

namespace {
// Returns whether x is the finite map rounded once (precise: s and 1 - s,
// b - a and their product in double-double, so that x lies within half an
// ulp, and 2^-100 of |x - a| or |x - b|, of the exact map; b - a up to
// 2^995, the range of the exact product).  Otherwise x takes up to about
// ten roundings of its distance from the formula's anchor.
bool map_at(mapping::kind_t kind, double a, double b, double t, bool precise, double dx_scale, double &x,
            double &dx)
{
    const double s = t * t * (3.0 - 2.0 * t);
    const double u = 1.0 - t;
    const double sc = u * u * (1.0 + 2.0 * t); // 1 - s
    const double ds = 6.0 * t * u;
    if (kind == mapping::finite && precise && std::fabs(b - a) <= 0x1p995) {
        const dd w = two_sum(b, -a);
        if (t <= 0.5) {
            const dd sd = dd_mul(two_prod(t, t), two_sum(3.0, -2.0 * t));
            x = dd_add(a, dd_mul(w, sd)).hi;
        } else { // u is exact here
            const dd sd = dd_mul(two_prod(u, u), two_sum(1.0, 2.0 * t));
            const dd m = dd_mul(w, sd);
            x = dd_add(b, dd{-m.hi, -m.lo}).hi;
        }
        dx = ((b - a) * dx_scale) * ds;
        return true;
    }
    if (kind == mapping::finite) {
        x = t <= 0.5 ? a + (b - a) * s : b - (b - a) * sc;
        dx = (b - a) * ds;
    } else if (kind == mapping::upper_infinite) { // x = a + s / (1 - s)
        x = a + s / sc;
        dx = ds / (sc * sc);
    } else if (kind == mapping::lower_infinite) { // x = b - (1 - s) / s
        x = b - sc / s;
        dx = ds / (s * s);
    } else { // x = (2s - 1) / (4 s (1 - s))
        x = (s - sc) / (4.0 * s * sc);
        dx = ds * (2.0 * s * s - 2.0 * s + 1.0) / (4.0 * s * s * sc * sc);
    }
    return false;
}
} // namespace

bool mapping::at(double t, double &x, double &dx) const
{
    if (!split) {
        return map_at(kind, a, b, t, precise, dx_scale, x, dx);
    }
    bool once;
    if (t <= 0.5) { // 2t and 2t - 1 are exact
        once = map_at(kind == upper_infinite ? finite : lower_infinite, a, 0.0, 2.0 * t, precise, dx_scale, x, dx);
    } else {
        once = map_at(kind == upper_infinite ? upper_infinite : finite, 0.0, b, 2.0 * t - 1.0, precise, dx_scale, x,
                      dx);
    }
    dx = 2.0 * dx;
    return once;
}

bool mapping::finite_end(int side) const
{
    return kind == finite || (side == 0 ? kind == upper_infinite : kind == lower_infinite);
}

// A node that rounds onto a finite bound (or beyond it) moves to the
// nearest float inside: f is never called at a or b.
// The map's own rounding of x is charged as a shift (facts<T>::map): its
// distance from the nearest anchor of the formulas (a bound, or the origin
// of a split half line) and its magnitude.
template <class T>
void place(const mapping &map, double lo, double hi, basic_samples<T> &s)
{
    s.lo = lo;
    s.hi = hi;
    bool at_last_t = false; // (s.at_last_t once the nodes are placed)
    const double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo);
    s.dx_scale = map.dx_scale;
    s.x_lo = 0.0;
    if (facts<T>::t_grid) {
        double dx_lo;
        map.at(lo, s.x_lo, dx_lo);
    }
    // A panel a few spacings of t wide: halves would add few new abscissae.
    s.t_met = hi - lo <= kTSpacings * ulp<double>(mid);
    const T a = T(map.a), b = T(map.b);
    for (int i = 0; i < kPoints; ++i) {
        // Near t = 1 the doubles are 2^-53 apart: a node that rounds onto
        // 1 takes the last one below (x' is finite there).
        const double t = mid + half * kNode[i];
        double x, dx;
        const bool once = map.at(t < 1.0 ? t : 1.0 - 0x1p-53, x, dx);
        at_last_t = at_last_t || !(t < 1.0);
        T xf = to_format<T>(x);
        if (map.finite_end(0) && xf <= a) {
            xf = next_up(a);
        }
        if (map.finite_end(1) && xf >= b) {
            xf = next_down(b);
        }
        s.x[i] = xf;
        s.dx[i] = dx;
        s.shift[i] = std::fabs(double(xf) - x);
        if (facts<T>::map > 0.0 && !once) {
            double anchor = map.split ? std::fabs(x) : kHuge;
            anchor = map.finite_end(0) && std::fabs(x - map.a) < anchor ? std::fabs(x - map.a) : anchor;
            anchor = map.finite_end(1) && std::fabs(x - map.b) < anchor ? std::fabs(x - map.b) : anchor;
            anchor = anchor < kHuge ? anchor : larger(std::fabs(x), 1.0); // (2s - 1) / (4s(1 - s)): scale 1
            s.shift[i] = s.shift[i] + (facts<T>::map * 10.0) * anchor + facts<T>::map * std::fabs(x); // (no overflow)
        }
    }
    s.at_last_t = at_last_t;
}

// ---- the parts of a panel's error

namespace {
// How far g moves where each node is t rounded to a double: the steeper
// slope of g in t to a neighbour times half the spacing of t, the largest,
// and the sum of their squares weighted by the rule and times factor
// (half the panel's width and the variances' scale).
struct t_noise_t {
    double largest, variance;
};
template <class T>
t_noise_t t_noise(const basic_samples<T> &s, const double *g, double factor)
{
    const double mid = 0.5 * (s.lo + s.hi), half = 0.5 * (s.hi - s.lo);
    double t[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        t[i] = mid + half * kNode[i];
    }
    t_noise_t r{0.0, 0.0};
    for (int i = 0; i < kPoints; ++i) {
        // (The spacing's share of the distance first: g's slope in t may
        // overflow where g nears the largest double.)
        const double spacing = 0.5 * ulp<double>(t[i] < 1.0 ? t[i] : 1.0 - 0x1p-53);
        double moved = 0.0;
        for (const int j : {i - 1, i + 1}) {
            if (j >= 0 && j < kPoints && t[j] != t[i]) {
                moved = larger(std::fabs(g[j] - g[i]) * (spacing / std::fabs(t[j] - t[i])), moved);
            }
        }
        r.largest = larger(moved, r.largest);
        const double e = kKronrod[i] * moved * factor; // scaled before it is squared
        r.variance = r.variance + e * e;
    }
    return r;
}
} // namespace

template <class T>
grid_t on_grid(const basic_samples<T> &s)
{
    const bool tiny = 0.5 * (s.hi - s.lo) < facts<T>::narrowest || s.at_last_t || (facts<T>::t_grid && s.t_met);
    grid_t r{tiny, tiny, true};
    bool met = false, close = true;
    for (int i = 1; i < kPoints; ++i) {
        const double run = std::fabs(double(s.x[i]) - double(s.x[i - 1]));
        r.near = r.near || run <= kGridSpacings * ulp(s.x[i]);
        met = met || s.x[i] == s.x[i - 1];
        close = close && run <= kGridSpacings * ulp(s.x[i]);
        r.covered = r.covered && run <= kGapSpacings * ulp(s.x[i]);
    }
    // Points that met where others are still far apart: halves would still
    // bring those closer.  Where t's grid is the values' (binary64), points
    // meet where the nodes cluster long before halves stop bringing the
    // others closer: only t's own last spacings are final.
    r.final = r.final || (met && close && !facts<T>::t_grid);
    return r;
}

template <class T>
double value_rounding(T v)
{
    const double r = facts<T>::rounding * std::fabs(double(v));
    return r > facts<T>::floor ? r : facts<T>::floor;
}

// A value is taken within 2 ulp of the function at its float abscissa; an
// abscissa lies half an ulp (or its shift, if larger) from its point, which
// moves the value by the local slope times that: the steeper of the slopes
// to the two neighbours, which bracket it where f is monotone and convex or
// concave; but not a slope kSpike times steeper than those on both sides of
// it, a jump (a step between the two samples), which no rounding of an
// abscissa explains.
template <class T>
rounding_t rounding(const basic_samples<T> &s, const T *f, double half, double scale)
{
    // The slopes to the nearest other abscissa on each side (-1: none).
    double left[kPoints], right[kPoints];
    int before[kPoints], after[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        before[i] = other_abscissa(s.x, i, i - 1, -1);
        after[i] = other_abscissa(s.x, i, i + 1, 1);
        const auto slope = [&](int j) {
            return j < 0 ? -1.0
                         : std::fabs(double(f[j]) - double(f[i])) / std::fabs(double(s.x[j]) - double(s.x[i]));
        };
        left[i] = slope(before[i]);
        right[i] = slope(after[i]);
    }
    // The pair (j, m), j left of m, of slope d: a jump?
    const auto jump = [&](int j, int m, double d) {
        return before[j] >= 0 && after[m] >= 0 && d > kSpike * left[j] && d > kSpike * right[m];
    };
    rounding_t r{0.0, 0.0};
    double value_max = 0.0, grid_max = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const bool lj = before[i] >= 0 && jump(before[i], i, left[i]);
        const bool rj = after[i] >= 0 && jump(i, after[i], right[i]);
        double slope = 0.0;
        if (lj && rj) {
            slope = left[i] < right[i] ? left[i] : right[i];
        } else {
            slope = larger(lj ? 0.0 : left[i], rj ? 0.0 : right[i]);
        }
        // (Half a spacing of the smallest subnormals is no double: the whole
        // spacing stands for it.)
        const double spacing = ulp(s.x[i]);
        const double moved = larger(spacing > 0x1p-1074 ? 0.5 * spacing : spacing, s.shift[i]);
        const double weight = half * kKronrod[i] * std::fabs(s.dx[i]);
        const double value_error = weight * value_rounding(f[i]) * scale;
        double abscissa_error, grid;
        if (finite(slope)) {
            abscissa_error = weight * slope * moved * scale;
            grid = std::fabs(s.dx[i]) * slope * moved;
        } else {
            // A slope beyond the range (values of 1e100 some 1e-220 apart,
            // say): the move times the value's change over the distance,
            // chosen as the slope was.
            const auto moved_value = [&](int j) {
                return j < 0 ? 0.0
                             : std::fabs(double(f[j]) - double(f[i])) *
                                   (moved / std::fabs(double(s.x[j]) - double(s.x[i])));
            };
            const double l = moved_value(before[i]), m = moved_value(after[i]);
            const double shifted = lj && rj ? (left[i] < right[i] ? l : m) : larger(lj ? 0.0 : l, rj ? 0.0 : m);
            abscissa_error = weight * shifted * scale;
            grid = std::fabs(s.dx[i]) * shifted;
        }
        r.variance = r.variance + (value_error * value_error + abscissa_error * abscissa_error);
        value_max = larger(std::fabs(s.dx[i]) * value_rounding(f[i]), value_max);
        grid_max = larger(grid, grid_max);
    }
    r.noise = value_max + grid_max;
    return r;
}

truncation_t truncation(const fits &fit, const double *g, double half, double noise)
{
    double k = 0.0, gs = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        k = k + kKronrod[i] * g[i];
    }
    for (int j = 0; j < 7; ++j) {
        gs = gs + kGauss[j] * g[2 * j + 1];
    }
    const double d7 = fit.gauss.miss(g, kKronrodOnly), d3 = fit.quadratic.miss(g, kBesideQuadratic);
    const double d11 = fit.eleven.miss(g, kFour);
    const double width_miss = 2.0 * half * d7;
    truncation_t r{larger(half * std::fabs(k - gs), width_miss), 0.0, d7, true};
    if (d7 <= fit.gauss.spread * noise) {
        // Within what the roundings explain: nothing to resolve by
        // splitting, but a wave a few ulp high looks the same, so its miss
        // stays charged.
        r.reducible = 0.0;
        r.floor = width_miss;
    } else if (d7 <= d3 * kResolvedFall && d11 <= 8.0 * d7 * (d7 / d3) + fit.eleven.spread * noise) {
        // Resolved: the misses fell by kResolvedFall from degree 2 to 6 and
        // go on falling to degree 10 (a kink or a cusp stops that fall, at
        // the level of its own error, even where the smooth part dominates
        // D3).  The estimate falls on by the two falls seen.
        r.reducible = r.reducible * ((d7 / d3) * (d11 > 0.0 ? d11 / d7 : d7 / d3));
    } else {
        r.resolved = false;
    }
    return r;
}

double isolated_spike(const double *g)
{
    double spike = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const double v = std::fabs(g[i]);
        const double left = i > 0 ? std::fabs(g[i - 1]) : 0.0, right = i + 1 < kPoints ? std::fabs(g[i + 1]) : 0.0;
        if (v > kSpike * left && v > kSpike * right) {
            spike = larger(v, spike);
        }
    }
    return spike;
}

double power_exponent(double d0, double f0, double d1, double f1)
{
    return log_of(f0 / f1) / log_of(d0 / d1);
}

template <class T>
double rounding_slack(double near, double far) { return facts<T>::slack / log_of(far / near); }

template <class T>
double power_mass(double d0, double f0, double d1, double f1)
{
    const double p = power_exponent(d0, f0, d1, f1) - rounding_slack<T>(d0, d1);
    return p > -1.0 ? f0 * d0 / (1.0 + p) : kHuge;
}

namespace {
// The mass beside a sample of value f whose far side is unseen: kPeak f d.
double unseen_side(double d, double f) { return kPeak * f * d; }

// Where |f| rises toward the gap from both sides, the one singularity
// |x - c|^p that both sides' pairs fit, c in the gap: the left pair's
// exponent grows in magnitude as c moves right, the right pair's shrinks,
// so they meet once (bisection).  p is lowered by what the values' rounding
// allows.  The bracket [lo, hi] it ends with bounds the common exponent from below
// by the larger of the left pair's at hi and the right pair's at lo (each
// steeper there than where they meet), which is what is kept, so that a
// bracket too coarse for c (a gap far wider than one side's distances) errs
// on the steep side.
struct singularity {
    double lo, hi, p;
};
constexpr int kBisections = 48;
// The bisection's bracket after steps more halvings of [lo, hi] (each
// depends on the bracket alone, so that k steps and then m are k + m).
struct bracket {
    double lo, hi;
};
bracket bisect(double xl1, double fl1, double xl, double fl, double xr, double fr, double xr1, double fr1,
               bracket from, int steps)
{
    double lo = from.lo, hi = from.hi;
    // power_exponent's numerators, the same at every c.
    const double rise_left = log_of(fl / fl1), rise_right = log_of(fr / fr1);
    for (int k = 0; k < steps; ++k) {
        const double c = 0.5 * (lo + hi);
        if (!(c > lo && c < hi)) {
            break;
        }
        const double pl = rise_left / log_of((c - xl) / (c - xl1)), pr = rise_right / log_of((xr - c) / (xr1 - c));
        if (pl < pr) { // the left pair's singularity is steeper: c lies further left
            hi = c;
        } else {
            lo = c;
        }
    }
    return bracket{lo, hi};
}
template <class T>
singularity straddle(double xl1, double fl1, double xl, double fl, double xr, double fr, double xr1, double fr1,
                     bracket from, int steps)
{
    const bracket b = bisect(xl1, fl1, xl, fl, xr, fr, xr1, fr1, from, steps);
    const double lo = b.lo, hi = b.hi;
    const double pl = hi < xr ? power_exponent(hi - xl, fl, hi - xl1, fl1) : -kHuge;
    const double pr = lo > xl ? power_exponent(xr - lo, fr, xr1 - lo, fr1) : -kHuge;
    return singularity{lo, hi, larger(pl, pr) - rounding_slack<T>(xr - xl, xr1 - xl1)};
}

// That singularity's masses on both sides of it (c anywhere in its
// bracket), or +inf where p <= -1.
template <class T>
double straddled(double xl1, double fl1, double xl, double fl, double xr, double fr, double xr1, double fr1)
{
    const singularity s = straddle<T>(xl1, fl1, xl, fl, xr, fr, xr1, fr1, bracket{xl, xr}, kBisections);
    return s.p > -1.0 ? (fl * (s.hi - xl) + fr * (xr - s.lo)) / (1.0 + s.p) : kHuge;
}

// The nearest samples at distinct abscissae from sample i on (stepping by
// step), up to N, with finite values; their count.
template <class T, int N>
int distinct_from(const T *x, const T *f, int i, int step, double (&xs)[N], double (&fs)[N])
{
    int n = 0;
    for (int j = i; j >= 0 && j < kPoints && n < N; j += step) {
        if (n > 0 && double(x[j]) == xs[n - 1]) {
            continue;
        }
        if (!finite(double(f[j]))) {
            break;
        }
        xs[n] = double(x[j]);
        fs[n] = std::fabs(double(f[j]));
        ++n;
    }
    return n;
}
// The same with the values' signs, passing over samples marked singular
// (singular null: none) and ending before a value that is not finite.
template <class T, int N>
int signed_from(const T *x, const T *f, const bool *singular, int i, int step, double (&xs)[N], double (&fs)[N])
{
    int n = 0;
    for (int j = i; j >= 0 && j < kPoints && n < N && finite(double(f[j])); j += step) {
        if ((singular == nullptr || !singular[j]) && (n == 0 || double(x[j]) != xs[n - 1])) {
            xs[n] = double(x[j]);
            fs[n++] = double(f[j]);
        }
    }
    return n;
}
// Whether two values agree within their rounding: a level.
template <class T>
bool level(double g0, double g1)
{
    return std::fabs(g0 - g1) <= facts<T>::rounding * larger(std::fabs(g0), std::fabs(g1));
}
// one_sided_on_level both ways across the gap between sample li of lx and
// sample ri of rx (each side's signed samples gathered outward from there),
// the larger: a level lies beyond one side at most.
template <class T>
double level_charge(const T *lx, const T *lf, const bool *lsingular, int li, const T *rx, const T *rf,
                    const bool *rsingular, int ri)
{
    double sx[6], sf[6], tx[6], tf[6];
    const int ns = signed_from(lx, lf, lsingular, li, -1, sx, sf);
    const int nt = signed_from(rx, rf, rsingular, ri, 1, tx, tf);
    return larger(one_sided_on_level<T>(sx, sf, ns, tx, tf, nt), one_sided_on_level<T>(tx, tf, nt, sx, sf, ns));
}
// Whether |f| rises from the sample at x1 (value f1; NaN: none) to f.
bool rises_to(double x1, double f1, double f)
{
    return x1 == x1 && std::fabs(f) > std::fabs(f1);
}
} // namespace

template <class T>
double hidden_gap(double xl1, double fl1, double xl, double fl, double xr, double fr, double xr1,
                  double fr1)
{
    const double gap = xr - xl;
    fl = std::fabs(fl);
    fr = std::fabs(fr);
    fl1 = std::fabs(fl1);
    fr1 = std::fabs(fr1);
    // A side with no farther sample shows no rise; one that rises from 0
    // rises by no power that can be fitted.
    const bool lseen = xl1 == xl1 && fl1 > 0.0, rseen = xr1 == xr1 && fr1 > 0.0;
    const bool rises_left = rises_to(xl1, fl1, fl), rises_right = rises_to(xr1, fr1, fr);
    if (!(gap > 0.0 && rises_left && rises_right)) {
        return std::fabs(fr - fl) * gap; // a step, say
    }
    if (lseen && rseen) {
        return straddled<T>(xl1, fl1, xl, fl, xr, fr, xr1, fr1);
    }
    return unseen_side(gap, fl) + unseen_side(gap, fr);
}

namespace {
constexpr int kEarlyBisections = 4;

// Whether log(v) is at least 2^-20 in magnitude: then the roundings of v's
// terms move it by less than about 2^-30 of itself.
bool well_conditioned(double v) { return std::fabs(log_of(v)) >= 0x1p-20; }

// power_exponent where both of its logarithms are well conditioned; NaN
// otherwise.
double well_conditioned_exponent(double d0, double f0, double d1, double f1)
{
    return well_conditioned(f0 / f1) && well_conditioned(d0 / d1) ? power_exponent(d0, f0, d1, f1) : kNaN;
}

// Whether the test of singular_gap fails whatever the bisection goes on to
// find in the bracket b: the common exponent it keeps is no flatter than
// the left nearer pair's at b.hi (unless b.hi is still the gap's end) nor
// than the right nearer pair's at b.lo (unless b.lo is); the farther
// pairs' at the final centre are no flatter than the left's at b.lo and the
// right's at b.hi (each pair's exponent is monotonic in c).  Where even
// those bounds, with a margin far above the roundings, show a flattening,
// the test would fail too.  (Each exponent's conditioning worsens as c
// moves away from its pair: it is checked where the bracket is farthest.)
template <class T>
bool flattening_shown(bracket b, const double (&xl)[3], const double (&fl)[3], const double (&xr)[3],
                      const double (&fr)[3])
{
    const double left = b.hi < xr[0] ? well_conditioned_exponent(b.hi - xl[0], fl[0], b.hi - xl[1], fl[1]) : -kHuge;
    const double right = b.lo > xl[0] ? well_conditioned_exponent(xr[0] - b.lo, fr[0], xr[1] - b.lo, fr[1]) : -kHuge;
    const double common = larger(left, right) - rounding_slack<T>(xr[0] - xl[0], xr[1] - xl[1]);
    const double left_far = 0.5 * well_conditioned_exponent(b.lo - xl[1], fl[1], b.lo - xl[2], fl[2]);
    const double right_far = 0.5 * well_conditioned_exponent(xr[1] - b.hi, fr[1], xr[2] - b.hi, fr[2]);
    if (!(left == left && right == right && common > -kHuge) || !well_conditioned((b.hi - xl[1]) / (b.hi - xl[2])) ||
        !well_conditioned((xr[1] - b.lo) / (xr[2] - b.lo))) {
        return false;
    }
    const double margin = 1e-7 * (1.0 + std::fabs(common));
    return common > left_far + margin || common > right_far + margin;
}
} // namespace

namespace {
// Whether |f| rises toward a gap through three samples (nearest first): the
// condition of any charge of singular_gap's.
bool rises_through(double nearest, double next, double farthest)
{
    return nearest > next && next > farthest && farthest > 0.0;
}
} // namespace

template <class T>
double singular_gap(const double (&xl)[3], const double (&fl)[3], const double (&xr)[3], const double (&fr)[3])
{
    if (!(rises_through(fl[0], fl[1], fl[2]) && rises_through(fr[0], fr[1], fr[2]))) {
        return 0.0;
    }
    // A quick refusal, before the bisection: the common exponent is no
    // steeper than the steeper of the nearer pairs' with c at the gap's far
    // end, and the farther pairs' are no flatter than with c at its near
    // end; where even those bounds show the flattening of a smooth peak
    // (with a margin far above their roundings), the test below fails too.
    const double near_end = 0.5 * (xl[0] + xr[0]);
    if (near_end > xl[0] && near_end < xr[0]) {
        const double steepest =
            (power_exponent(xr[0] - xl[0], fl[0], xr[0] - xl[1], fl[1]) <
                     power_exponent(xr[0] - xl[0], fr[0], xr[1] - xl[0], fr[1])
                 ? power_exponent(xr[0] - xl[0], fl[0], xr[0] - xl[1], fl[1])
                 : power_exponent(xr[0] - xl[0], fr[0], xr[1] - xl[0], fr[1])) -
            rounding_slack<T>(xr[0] - xl[0], xr[1] - xl[1]);
        const double margin = 1e-9 * (1.0 + std::fabs(steepest));
        const double left_far = 0.5 * power_exponent(xl[0] - xl[1], fl[1], xl[0] - xl[2], fl[2]);
        const double right_far = 0.5 * power_exponent(xr[1] - xr[0], fr[1], xr[2] - xr[0], fr[2]);
        if (steepest > left_far + margin || steepest > right_far + margin) {
            return 0.0;
        }
    }
    // The same refusal after a few halvings, on the bracket they leave
    // (flattening_shown); the bisection then goes on from there.
    const bracket early =
        bisect(xl[1], fl[1], xl[0], fl[0], xr[0], fr[0], xr[1], fr[1], bracket{xl[0], xr[0]}, kEarlyBisections);
    if (flattening_shown<T>(early, xl, fl, xr, fr)) {
        return 0.0;
    }
    const singularity s =
        straddle<T>(xl[1], fl[1], xl[0], fl[0], xr[0], fr[0], xr[1], fr[1], early, kBisections - kEarlyBisections);
    // A smooth peak's growth flattens toward its top: the nearer pair's
    // exponent is a fraction of the farther's.  A singularity's holds.
    const double c = 0.5 * (s.lo + s.hi);
    const double pl = power_exponent(c - xl[1], fl[1], c - xl[2], fl[2]);
    const double pr = power_exponent(xr[1] - c, fr[1], xr[2] - c, fr[2]);
    if (!(s.p <= 0.5 * pl && s.p <= 0.5 * pr)) {
        return 0.0;
    }
    return s.p > -1.0 ? (fl[0] * (s.hi - xl[0]) + fr[0] * (xr[0] - s.lo)) * (-s.p) / (1.0 + s.p) : kHuge;
}

namespace {
// The mass of a singularity at the float at (a singular sample, or a value
// an ancestor saw) toward the panel's nearest samples on each side,
// f d / (1 + p) with the power the two samples on that side fit (the other
// side's where one has a single sample, mirrored where one has none);
// +inf where a neighbour is singular too.
template <class T>
double singular_point(const T *x, const T *f, const bool *singular, T at)
{
    double d[2] = {0.0, 0.0}, v[2] = {kNaN, kNaN}, p[2] = {kNaN, kNaN};
    bool pole = false;
    for (int side = 0; side < 2; ++side) {
        const int step = side == 0 ? -1 : 1;
        int n1 = -1; // the last sample below at, or the first above
        for (int j = 0; j < kPoints; ++j) {
            if (side == 0 ? x[j] < at : (x[j] > at && n1 < 0)) {
                n1 = j;
            }
        }
        if (n1 < 0) {
            continue;
        }
        pole = pole || singular[n1];
        const int n2 = singular[n1] ? -1 : other_abscissa(x, n1, n1 + step, step);
        d[side] = std::fabs(double(x[n1]) - double(at));
        v[side] = std::fabs(double(f[n1]));
        if (n2 >= 0 && !singular[n2] && f[n2] != T(0) && v[side] > 0.0) {
            const double d2 = std::fabs(double(x[n2]) - double(at));
            p[side] = power_exponent(d[side], v[side], d2, std::fabs(double(f[n2]))) - rounding_slack<T>(d[side], d2);
        }
    }
    double charge = 0.0;
    for (int side = 0; side < 2; ++side) {
        const int other = 1 - side;
        if (!(v[side] == v[side])) { // no neighbour: mirror the other side
            d[side] = d[other];
            v[side] = v[other];
            p[side] = p[other];
        }
        const double q = p[side] == p[side] ? p[side] : p[other];
        const double mass = q == q ? (q > -1.0 ? v[side] * d[side] / (1.0 + q) : kHuge) : unseen_side(d[side], v[side]);
        charge = charge + (pole || !(v[side] == v[side]) ? kHuge : mass);
    }
    return charge;
}
} // namespace

template <class T>
double gap_charge(const basic_samples<T> &s, const T *f, const bool *singular)
{
    double charge = 0.0;
    // Where t's grid is the doubles', a step in a gap costs the rule the
    // distance from the step to the gap's partition point, the panel's
    // start plus the weights of the samples left of the gap, which may lie
    // outside the gap: the larger distance from it to the gap's ends is
    // charged at least.
    const double half = 0.5 * (s.hi - s.lo);
    double partition = s.x_lo;
    // (Points at one float are one sample: between them only x' changes.)
    for (int i = 1; i < kPoints; ++i) {
        if (facts<T>::t_grid) {
            partition = partition + kKronrod[i - 1] * half * std::fabs(s.dx[i - 1]) / s.dx_scale;
        }
        const double xl = double(s.x[i - 1]), xr = double(s.x[i]);
        if (xr == xl || singular[i - 1] || singular[i]) {
            continue;
        }
        const int l = other_abscissa(s.x, i - 1, i - 2, -1), m = other_abscissa(s.x, i, i + 1, 1);
        if (xr - xl > kGapSpacings * ulp(s.x[i])) { // above the grid: only a singularity's excess
            const bool rises = l >= 0 && m >= 0 && std::fabs(f[i - 1]) > std::fabs(f[l]) && std::fabs(f[i]) > std::fabs(f[m]);
            double lx[3], lf[3], rx[3], rf[3];
            if (rises && distinct_from(s.x, f, i - 1, -1, lx, lf) == 3 && distinct_from(s.x, f, i, 1, rx, rf) == 3) {
                charge = charge + singular_gap<T>(lx, lf, rx, rf);
            } else {
                // A level beyond the gap on one side, and on it a power
                // from the other (signed values: the level is subtracted).
                // (The two nearest first, l and m the second where it is not
                // singular: most gaps have no level.)
                const auto level_from = [&](int first, int second, int step) {
                    double ax[2], af[2];
                    return second >= 0 && (singular[second] ? signed_from(s.x, f, singular, first, step, ax, af) == 2 &&
                                                                  level<T>(af[0], af[1])
                                                            : level<T>(double(f[first]), double(f[second])));
                };
                if (level_from(i - 1, l, -1) || level_from(i, m, 1)) {
                    charge = charge + level_charge<T>(s.x, f, singular, i - 1, s.x, f, singular, i);
                }
            }
            continue;
        }
        const bool lseen = l >= 0 && !singular[l], mseen = m >= 0 && !singular[m];
        double hidden = hidden_gap<T>(lseen ? double(s.x[l]) : kNaN, lseen ? double(f[l]) : kNaN, xl,
                                      double(f[i - 1]), xr, double(f[i]), mseen ? double(s.x[m]) : kNaN,
                                      mseen ? double(f[m]) : kNaN);
        if (facts<T>::t_grid) {
            // (The partition point's sum rounds by up to a subnormal a term
            // where the abscissae are subnormal: kPoints of them more.)
            const double reach = larger(std::fabs(partition - xl), std::fabs(partition - xr)) + kPoints * 0x1p-1074;
            hidden = larger(hidden, std::fabs(double(f[i]) - double(f[i - 1])) * reach);
        }
        double lx[6], lf[6], rx[6], rf[6];
        const int nl = distinct_from(s.x, f, i - 1, -1, lx, lf), nr = distinct_from(s.x, f, i, 1, rx, rf);
        // A one-sided power's excess, on |f| and, where the far side is a
        // level, on f - level (step and excess together): a level lifts
        // |f|'s exponent, which next to -1 the mass feels in full.
        const double os = one_sided_gap<T>(lx, lf, nl, rx, rf, nr) + one_sided_gap<T>(rx, rf, nr, lx, lf, nl);
        charge = charge + larger(hidden + os, level_charge<T>(s.x, f, singular, i - 1, s.x, f, singular, i));
    }
    // A NaN or infinite value on the grid is a singular point of the float
    // integrand: it counts as 0, and the mass of a singularity there is
    // charged toward its neighbours.
    for (int i = 0; i < kPoints; ++i) {
        if (singular[i]) {
            charge = charge + singular_point(s.x, f, singular, s.x[i]);
        }
    }
    return charge;
}

template <class T>
double growth_power(const double (&d)[3], const double (&v)[3], int count)
{
    if (count < 2 || !(v[0] > v[1]) || v[1] == 0.0 || !finite(v[0])) {
        return kNaN; // not growing toward the end
    }
    const double p = power_exponent(d[0], v[0], d[1], v[1]);
    if (count == 3 && v[2] > 0.0 && p > 0.5 * power_exponent(d[1], v[1], d[2], v[2])) {
        return kNaN; // the growth flattens as the end nears: a smooth function's
    }
    return p - rounding_slack<T>(d[0], d[1]);
}

double power_rule_error(double q)
{
    if (!(q > -1.0)) {
        return kHuge;
    }
    double k = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        k = k + 0.5 * kKronrod[i] * exp_of(q * log_of(0.5 * (1.0 + kNode[i])));
    }
    return std::fabs(1.0 / (1.0 + q) - k);
}

template <class T>
double rule_tail(const basic_samples<T> &s, const double *g, int side)
{
    const double half = 0.5 * (s.hi - s.lo);
    double d[3], v[3];
    for (int k = 0; k < 3; ++k) {
        const int i = side == 0 ? k : kPoints - 1 - k;
        d[k] = half * (1.0 + kNode[k]); // the node's distance from the end
        v[k] = std::fabs(g[i]);
    }
    const double q = growth_power<T>(d, v, 3);
    if (!(q == q)) {
        return 0.0;
    }
    // g = C tau^q through the nearest node: C w^(1 + q) = g0 w (w / tau0)^q.
    if (!(q > -1.0 + kNearDivergent)) {
        return kHuge; // as good as 1/x: estimated from two nodes, q cannot tell them apart
    }
    const double w = s.hi - s.lo;
    const double e = power_rule_error(q);
    return e < kHuge ? e * v[0] * w * exp_of(q * log_of(w / d[0])) : kHuge;
}

namespace {
// The three samples nearest the bound at distinct abscissae, nearest first:
// their distances from it and |values|; their count.
template <class T>
int nearest_to(const basic_samples<T> &s, const T *f, int side, double bound, double (&d)[3], double (&v)[3])
{
    int count = 0;
    for (int k = 0; k < kPoints && count < 3; ++k) {
        const int i = side == 0 ? k : kPoints - 1 - k;
        const double distance = std::fabs(double(s.x[i]) - bound);
        if (count == 0 || distance != d[count - 1]) {
            d[count] = distance;
            v[count] = std::fabs(double(f[i]));
            ++count;
        }
    }
    return count;
}
} // namespace

template <class T>
double bound_tail(const basic_samples<T> &s, const T *f, int side, double bound, bool final, bool at_point)
{
    double d[3], v[3];
    const int count = nearest_to(s, f, side, bound, d, v);
    if (count == 1) {
        return v[0] > 0.0 && finite(v[0]) ? kPeak * v[0] * d[0] : 0.0; // a growth one sample cannot show
    }
    if (v[0] > 0.0 && finite(v[0]) && v[1] == 0.0 && !at_point) {
        return kHuge; // a rise from 0, by no power
    }
    const double p = growth_power<T>(d, v, count);
    if (!(p == p)) {
        return 0.0;
    }
    if (!(p > kDivergentPower)) {
        return kHuge;
    }
    // The last float spacing before the bound, u, is never sampled: the
    // power's mass there, C u^(1 + p) / (1 + p); all of it from the nearest
    // sample on where that is as close as any can come.
    const T nearest = side == 0 ? next_up(T(bound)) : next_down(T(bound));
    const double u = std::fabs(double(nearest) - bound);
    const double reach = final ? d[0] : u < d[0] ? u : d[0];
    return v[0] * d[0] * exp_of((1.0 + p) * log_of(reach / d[0])) / (1.0 + p);
}

template <class T>
bool rise_stops_short(const basic_samples<T> &s, const T *f, int side, double bound)
{
    double d[3], v[3];
    const int count = nearest_to(s, f, side, bound, d, v);
    // (A farther value of 0 after a nonzero one: no power reaches 0, and the
    // rise began between them, a jump from 0 or a faster growth; so too
    // where the second nearest is 0.)
    if (count < 3 || !(v[0] > 0.0) || !finite(v[0])) {
        return false;
    }
    return v[1] == 0.0 || (power_exponent(d[0], v[0], d[1], v[1]) <= kDivergentPower &&
                           (v[2] == 0.0 || power_exponent(d[1], v[1], d[2], v[2]) > -kShortRise));
}

template <class T>
bool near_divergent(const basic_samples<T> &s, const T *f, int side, double bound, double width)
{
    double d[3], v[3];
    const int count = nearest_to(s, f, side, bound, d, v);
    if (count < 2 || !(v[1] > 0.0) || !(d[0] > kNearestPole * width)) {
        return false;
    }
    const double p = growth_power<T>(d, v, count);
    return p > -1.0 && p <= kDivergentPower;
}

template <class T>
bool power_holds(const basic_samples<T> &s, const T *f, int side, double bound)
{
    double d[3], v[3];
    const int count = nearest_to(s, f, side, bound, d, v);
    if (count < 3 || !(v[2] > 0.0) || !finite(v[0])) {
        return false;
    }
    const double near = power_exponent(d[0], v[0], d[1], v[1]), far = power_exponent(d[1], v[1], d[2], v[2]);
    return near > kDivergentPower && std::fabs(near - far) <= kPowerHolds;
}

template <class T>
double stalled_growth(const basic_samples<T> &s, const T *f, int side, double bound)
{
    double d[3], v[3];
    const int count = nearest_to(s, f, side, bound, d, v);
    if (count < 3 || !(v[1] > v[2] && v[2] > 0.0) || !finite(v[0]) || !finite(v[1])) {
        return 0.0;
    }
    // The farther pair's power, measured from the nearest sample (the
    // singularity's far place in the gap between the two nearer ones).
    const double g1 = d[1] - d[0], g2 = d[2] - d[0];
    const double p = power_exponent(g1, v[1], g2, v[2]) - rounding_slack<T>(g1, g2);
    // The rise weakens toward the bound by more than a model of one power
    // at the bound allows: the nearer pair's power (from the bound) is
    // kStallDrop less steep than the farther pair's.
    const double near = v[0] > 0.0 ? power_exponent(d[0], v[0], d[1], v[1]) : 0.0;
    const double far = power_exponent(d[1], v[1], d[2], v[2]);
    if (!(p <= -kStallPower && far <= -kStallPower && near > far + kStallDrop)) {
        return 0.0; // no steep rise, or one that goes on to the bound (bound_tail's)
    }
    return p > -1.0 ? (v[0] + v[1]) * g1 / (1.0 + p) : kHuge;
}

template <class T>
double beyond_reach(const basic_samples<T> &s, const T *f, int side)
{
    double x[3], v[3];
    const int n = distinct_from(s.x, f, side == 0 ? 0 : kPoints - 1, side == 0 ? 1 : -1, x, v);
    if (n < 2 || v[0] == 0.0) {
        return n == 0 || v[0] == 0.0 ? 0.0 : kHuge;
    }
    const double x0 = std::fabs(x[0]), x1 = std::fabs(x[1]);
    const double p = power_exponent(x0, v[0], x1, v[1]) + rounding_slack<T>(x1, x0); // toward a slower decay
    return p < -1.0 ? v[0] * x0 / (-1.0 - p) : kHuge;
}

template <class T>
double evidence(const fits &fit, basic_panel<T> &p, const double *g, const basic_witness<T> *seen, int count,
                const grid_t &grid)
{
    const double mid = 0.5 * (p.lo + p.hi), half = 0.5 * (p.hi - p.lo);
    double worst = 0.0, on_grid = 0.0;
    double misses[kWitnesses];
    p.witnesses = 0;
    for (int c = 0; c < count; ++c) {
        double m;
        if (!finite(seen[c].g)) {
            bool sampled = false;
            for (int i = 0; i < kPoints; ++i) {
                sampled = sampled || p.x[i] == seen[c].x;
            }
            if (sampled) {
                continue; // the panel's own sample there says what it is
            }
            // Isolated once the floats next to it are sampled and finite:
            // then a singular point of the float integrand.
            bool below = false, above = false;
            for (int i = 0; i < kPoints; ++i) {
                below = below || (p.x[i] == next_down(seen[c].x) && finite(double(p.f[i])));
                above = above || (p.x[i] == next_up(seen[c].x) && finite(double(p.f[i])));
            }
            if (grid.near && below && above) {
                bool singular[kPoints];
                for (int i = 0; i < kPoints; ++i) {
                    singular[i] = !finite(double(p.f[i]));
                }
                on_grid = on_grid + singular_point(p.x, p.f, singular, seen[c].x) * p.x_scale;
                continue;
            }
            m = kHuge; // isolate it by splitting (or, once final, never isolated)
        } else if (grid.covered && facts<T>::t_grid) {
            // Every gap is charged on the grid for whatever hides in it.  (In
            // binary32 the witnesses stay charged: its results were fixed
            // before binary64 showed the double charge.)
            continue;
        } else {
            double u = (seen[c].t - mid) / half;
            u = u < -1.0 ? -1.0 : u > 1.0 ? 1.0 : u;
            double spread;
            const double v = fit.through_all(u, g, spread);
            m = std::fabs(v - seen[c].g) - (spread * p.point_noise + seen[c].noise);
            if (!(m > 0.0)) {
                continue; // predicted
            }
            // A witness the half sees less than a kSpike-th of stands alone,
            // as an isolated spike does: the tail of a peak that may be far
            // higher.
            m = std::fabs(v) * kSpike < std::fabs(seen[c].g) ? kPeak * m : m;
        }
        worst = larger(m, worst);
        // Keep the worst misses, largest first.
        int at = p.witnesses < kWitnesses ? p.witnesses++ : kWitnesses;
        while (at > 0 && misses[at - 1] < m) {
            if (at < kWitnesses) {
                misses[at] = misses[at - 1];
                p.seen[at] = p.seen[at - 1];
            }
            --at;
        }
        if (at < kWitnesses) {
            misses[at] = m;
            p.seen[at] = seen[c];
        }
    }
    return (worst < kHuge ? 2.0 * half * worst : kHuge) + on_grid;
}

namespace {
// What a panel owes the finite bound at its end side: bound_tail, reducible
// where halves can tell what the rise is (the panel is split for it) and
// unavoidable otherwise; and whether a rise stays open, as the parent's
// (was_open) does until the samples explain it.
struct bound_charge {
    double reducible, unavoidable;
    bool open;
};
template <class T>
bound_charge bound_charges(const mapping &map, const basic_samples<T> &s, const T *f, int side, bool final,
                           bool was_open)
{
    const double bound = side == 0 ? map.a : map.b;
    const double tail = bound_tail(s, f, side, bound, final, map.at_point[side]) * s.dx_scale;
    // (A rise that stops short is not split toward a breakpoint the caller
    // gave: it is taken for the singularity the point announces; resolved on
    // one side, a narrow peak there would say nothing of the other side's
    // half, which its samples may not reach.  A power just short of -1 is
    // split toward any bound: a pole just beyond it, 1/(x + 1e-7), flattens
    // in the halves; up to kNearestPole of the width.)
    const double width = finite(map.b - map.a) ? std::fabs(map.b - map.a) : 1.0;
    const bool halves_tell = tail == kHuge && !final &&
                             (near_divergent(s, f, side, bound, width) ||
                              (!map.at_point[side] && rise_stops_short(s, f, side, bound)));
    if (halves_tell) {
        return {tail, 0.0, true};
    }
    // A rise split for stays open, charged without bound, until the samples
    // explain it: no rise toward the bound left (a jump passed, a layer's
    // top reached), or one power through the three nearest (no background
    // hiding its exponent).  Whatever the budget, a divergence so hidden is
    // not charged a finite error.
    const bool open = was_open && tail > 0.0 && tail < kHuge && !power_holds(s, f, side, bound);
    return {open ? kHuge : 0.0, tail, open};
}
} // namespace

template <class T>
basic_panel<T> assess(const fits &fit, const mapping &map, const basic_samples<T> &s, const T *values,
                      const typename same<basic_witness<T>>::type *seen, int count, double scale, const bool *open)
{
    const double half = 0.5 * (s.hi - s.lo);
    basic_panel<T> r{};
    r.lo = s.lo;
    r.hi = s.hi;
    r.open[0] = open != nullptr && open[0];
    r.open[1] = open != nullptr && open[1];
    r.x_scale = s.dx_scale;
    std::memcpy(r.x, s.x, sizeof r.x);
    std::memcpy(r.dx, s.dx, sizeof r.dx);
    std::memcpy(r.f, values, sizeof r.f);
    double g[kPoints];
    T f[kPoints];
    bool singular[kPoints] = {};
    bool ok = true;
    for (int i = 0; i < kPoints; ++i) {
        f[i] = values[i];
        g[i] = f[i] == T(0) ? 0.0 : double(f[i]) * s.dx[i]; // 0 even where x' overflowed
        ok = ok && finite(g[i]);
    }
    const grid_t grid = on_grid(s);
    r.final = grid.final;

    // A NaN or infinite value: split the panel while that can isolate it;
    // the witnesses go to the halves unjudged.
    if (!ok) {
        // A finite value whose f x' overflows though x' is finite: the
        // values' scale is at its floor (a mass beyond 2^1984), and no split
        // brings it back into the range.
        bool beyond = false;
        for (int i = 0; i < kPoints; ++i) {
            beyond = beyond || (finite(double(f[i])) && finite(s.dx[i]) && !finite(g[i]));
        }
        // (Where t's grid is the values', near comes from the nodes'
        // clustering: the grid is reached once every gap is on it.)
        if (beyond || !grid.near || (facts<T>::t_grid && !grid.covered && !grid.final)) {
            double k = 0.0, l1 = 0.0;
            for (int i = 0; i < kPoints; ++i) {
                k = k + kKronrod[i] * g[i];
                l1 = l1 + kKronrod[i] * std::fabs(g[i]);
            }
            r.value = half * k; // NaN or infinite, as the values are
            r.l1 = half * l1;
            r.trunc = beyond ? 0.0 : kHuge;
            r.fixed = beyond ? kHuge : 0.0;
            r.final = r.final || beyond;
            r.witnesses = count < kWitnesses ? count : kWitnesses;
            std::memcpy(r.seen, seen, sizeof(basic_witness<T>) * size_t(r.witnesses));
            return r;
        }
        for (int i = 0; i < kPoints; ++i) {
            if (!finite(g[i])) {
                singular[i] = true;
                g[i] = 0.0;
                f[i] = T(0);
            }
        }
        r.final = true;
    }

    wide_sum<T> k;
    for (int i = 0; i < kPoints; ++i) {
        k.add(kKronrod[i] * g[i]);
        r.l1 = r.l1 + kKronrod[i] * std::fabs(g[i]);
        r.measure = r.measure + kKronrod[i] * std::fabs(s.dx[i]);
    }
    r.value = half * k.hi; // half is a power of two: exact in both parts
    r.value_lo = half * k.lo;
    r.l1 = half * r.l1;
    r.measure = half * r.measure;

    const rounding_t round = rounding(s, f, half, scale);
    r.variance = round.variance;
    r.scale = scale;
    // The fits' own sums round too (facts<T>::arithmetic of the largest |g|).
    double top = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        top = larger(std::fabs(g[i]), top);
    }
    r.point_noise = round.noise + facts<T>::arithmetic * top;
    if (facts<T>::t_grid) {
        // Each node is t rounded to a double, half a spacing of t off its
        // place in the rule: g moves by its slope in t times that, which the
        // fits see as noise and the sum as one more independent rounding.
        const t_noise_t moved = t_noise(s, g, half * scale);
        r.point_noise = r.point_noise + moved.largest;
        r.variance = r.variance + moved.variance;
    }
    r.spread = kDeviations * root_above(r.variance) / scale;
    const truncation_t trunc = truncation(fit, g, half, r.point_noise);
    r.miss = trunc.miss;
    r.edge[0] = fit.gauss_end.at(0, g);
    r.edge[1] = fit.gauss_end.at(1, g);
    // Where every gap is charged on the grid, those charges stand for the
    // fits' (a step's position is known to its gap, whatever D7 says).
    r.fixed = facts<T>::systematic * r.l1 + (grid.covered ? 0.0 : trunc.floor);
    r.trunc = (grid.covered ? 0.0 : trunc.reducible) + gap_charge(s, f, singular) * s.dx_scale;
    if (!trunc.resolved && !grid.covered) {
        // One sample standing far above its neighbours in a panel the fits
        // do not resolve: the tail of a peak that may be far higher between
        // them.
        r.trunc = larger(r.trunc, kPeak * 2.0 * half * isolated_spike(g));
    }
    // The ends of [0, 1]: the rule's own error on a power growing there
    // (reducible); before a finite bound the unsampled last float spacing,
    // beyond an infinite end what lies past the last reachable sample.
    for (const int side : {0, 1}) {
        if (side == 0 ? s.lo == 0.0 : s.hi == 1.0) {
            const bool end_reached = r.final || std::fabs(double(s.x[side == 0 ? 0 : kPoints - 1])) == facts<T>::largest;
            if (map.finite_end(side)) {
                const double bound = side == 0 ? map.a : map.b;
                r.trunc = r.trunc + rule_tail(s, g, side) + stalled_growth(s, f, side, bound) * s.dx_scale;
                const bound_charge c = bound_charges(map, s, f, side, r.final, open != nullptr && open[side]);
                r.trunc = r.trunc + c.reducible;
                r.fixed = r.fixed + c.unavoidable;
                r.open[side] = c.open;
            } else if (end_reached) {
                r.fixed = r.fixed + beyond_reach(s, f, side) * s.dx_scale;
            } else {
                r.trunc = r.trunc + rule_tail(s, g, side);
            }
        }
    }
    r.trunc = larger(r.trunc, evidence(fit, r, g, seen, count, grid));
    if (r.final) { // never split again: its truncation becomes unavoidable
        r.fixed = r.fixed + r.trunc;
        r.trunc = 0.0;
    }
    return r;
}

namespace {
// The exponent of the power |c - x|^p through three samples rising toward
// c (nearest first: x0 at distance d from c, the others beyond it), with c
// placed where the nearer and the farther pair fit one power, within
// (0, reach] of x0; p lowered by the values' rounding.  NaN where no place
// in reach fits both.
template <class T>
double placed_power(const double (&x)[6], const double (&v)[3], double reach)
{
    if (!(v[2] > 0.0) || !(reach > 0.0)) {
        return kNaN;
    }
    const double e1 = std::fabs(x[1] - x[0]), e2 = std::fabs(x[2] - x[0]);
    // Nearer pair's power less the farther pair's, with c at d from x0:
    // near 0 the nearer pair's flattens to 0, beyond the place it is the
    // steeper.
    const auto misfit = [&](double d) {
        return power_exponent(d, v[0], d + e1, v[1]) - power_exponent(d + e1, v[1], d + e2, v[2]);
    };
    if (!(misfit(reach) <= 0.0)) {
        return kNaN;
    }
    double lo = 0.0, hi = reach;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (misfit(mid) > 0.0 ? lo : hi) = mid;
    }
    return power_exponent(hi, v[0], hi + e1, v[1]) - rounding_slack<T>(hi, hi + e1);
}
} // namespace

template <class T>
double one_sided_excess(const double (&x)[6], const double (&f)[6], int n, double far)
{
    if (n < 3) {
        return 0.0;
    }
    double d[3], v[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = std::fabs(far - x[k]);
        v[k] = std::fabs(f[k]);
    }
    double q = growth_power<T>(d, v, 3);
    if (!(q == q)) {
        return 0.0;
    }
    if (!(q > -1.0)) {
        // With the singularity at the far end no integrable power fits: the
        // power both pairs fit, placed in the gap, if it is integrable, over
        // the whole gap (its place known no better than that).
        q = placed_power<T>(x, v, d[0]);
        if (!(q > -1.0)) {
            return kHuge;
        }
    }
    return v[0] * d[0] * (-q / (1.0 + q));
}

template <class T>
double one_sided_gap(const double (&x)[6], const double (&f)[6], int n, const double (&o)[6], const double (&g)[6],
                     int m)
{
    if (n < 3 || m < 2 || rises_to(o[1], g[1], g[0])) {
        return 0.0; // no power shown, a far side unseen, or a rise from both sides (hidden_gap's)
    }
    double d[3], v[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = std::fabs(o[0] - x[k]);
        v[k] = std::fabs(f[k]);
    }
    // The rise stops at the gap (the far side's nearest value is below the
    // rising side's), and both pairs are at least that steep: a singularity
    // in the gap makes each steeper still with c at the far end, where a
    // rise away from a zero beyond the samples (|x - z|^p, p > 0) flattens
    // in the farther pair.
    const bool steep = std::fabs(g[0]) < v[0] && v[0] > v[1] && v[1] > v[2] &&
                       growth_power<T>(d, v, 3) <= -kSteepOneSided &&
                       power_exponent(d[1], v[1], d[2], v[2]) <= -kSteepOneSided;
    return steep ? one_sided_excess<T>(x, f, n, o[0]) : 0.0;
}

template <class T>
double one_sided_on_level(const double (&x)[6], const double (&f)[6], int n, const double (&o)[6],
                          const double (&g)[6], int m)
{
    if (n < 3 || m < 2 || !level<T>(g[0], g[1])) {
        return 0.0; // no level beyond the gap
    }
    double w[6], level[6] = {};
    for (int k = 0; k < n; ++k) {
        w[k] = std::fabs(f[k] - g[0]);
    }
    // (Each difference well above the values' roundings, which a level
    // with noise on it would show.)
    if (!(w[2] > kLevelRoundings * facts<T>::rounding * larger(std::fabs(f[2]), std::fabs(g[0])))) {
        return 0.0;
    }
    const double excess = one_sided_gap<T>(x, w, n, o, level, m);
    return excess > 0.0 ? excess + w[0] * std::fabs(o[0] - x[0]) : 0.0;
}

template <class T>
double seam(const fits &fit, const basic_panel<T> &p, const basic_panel<T> &q, bool split, const beyond_t *left,
            const beyond_t *right, bool *reaches)
{
    if (reaches != nullptr) {
        *reaches = false;
    }
    const double gap = (p.hi - p.lo) * 0.5 * (1.0 + kNode[0]) + (q.hi - q.lo) * 0.5 * (1.0 + kNode[0]);
    const double jump = std::fabs(p.edge[1] - q.edge[0]);
    if (!finite(jump)) {
        return kHuge;
    }
    // What the roundings and the fits' own misses could make the two
    // extrapolations differ by.  A step smaller than that in the gap costs at
    // most its size times the gap, far below what each panel's fit miss
    // already charges (twice its width times D7).
    // (Where t's grid is the doubles', each side's miss counts by its share
    // of the gap: a narrow panel's own misfit does not excuse the jump its
    // wide neighbour's extrapolation shows.)
    const double gp = (p.hi - p.lo) * 0.5 * (1.0 + kNode[0]), gq = (q.hi - q.lo) * 0.5 * (1.0 + kNode[0]);
    const double misses = facts<T>::t_grid ? (p.miss * gp + q.miss * gq) / larger(gp, gq) : p.miss + q.miss;
    const double noise = fit.gauss_end.spread * (p.point_noise + q.point_noise + misses);
    double e = jump > noise ? (jump - noise) * gap : 0.0;
    // What may hide around the seam, judged on p's last six samples and
    // q's first six as one sequence (a float both share counted once): the
    // gap between them, and the gaps near it whose neighbours only the
    // sequence shows (each panel charged those as steps, or not at all).
    double lx[6], lf[6], rx[6], rf[6];
    const int nl = distinct_from(p.x, p.f, kPoints - 1, -1, lx, lf), nr = distinct_from(q.x, q.f, 0, 1, rx, rf);
    if (nl == 0 || nr == 0 || !(rx[0] >= lx[0])) {
        return e;
    }
    if (split) {
        // At the origin of a split half line x' vanishes from both sides, so
        // the extrapolations in t agree whatever f does there: the values
        // on both sides must, or their step is charged over the gap.
        e = e + std::fabs(rf[0] - lf[0]) * (rx[0] - lx[0]);
    }
    // A jump where one side rises toward the gap like a power: a
    // singularity there, one-sided, whose mass exceeds the jump's.
    double one_sided = 0.0;
    if (jump > noise && rx[0] > lx[0]) {
        one_sided = larger(one_sided_excess<T>(lx, lf, nl, rx[0]), one_sided_excess<T>(rx, rf, nr, lx[0]));
    }
    if (rx[0] - lx[0] > kGapSpacings * ulp(T(rx[0]))) {
        // Above the grid, the same on a level beyond the gap (on the signed
        // values), the larger charged.
        // (The two nearest first: most seams have no level.)
        double ax[2], af[2], bx[2], bf[2];
        if ((signed_from(p.x, p.f, nullptr, kPoints - 1, -1, ax, af) == 2 && level<T>(af[0], af[1])) ||
            (signed_from(q.x, q.f, nullptr, 0, 1, bx, bf) == 2 && level<T>(bf[0], bf[1]))) {
            one_sided = larger(one_sided, level_charge<T>(p.x, p.f, nullptr, kPoints - 1, q.x, q.f, nullptr, 0));
        }
    }
    e = e + one_sided * p.x_scale;
    double x[12], v[12];
    int n = 0;
    for (int k = nl - 1; k >= 0; --k) {
        x[n] = lx[k];
        v[n++] = lf[k];
    }
    const bool shared = rx[0] == lx[0];
    const int first_q = shared ? nl - 1 : nl; // p's samples are [0, nl), q's [first_q, n)
    for (int k = shared ? 1 : 0; k < nr; ++k) {
        x[n] = rx[k];
        v[n++] = rf[k];
    }
    // Whether the samples [from, to] all belong to one panel (done there).
    const auto one_panel = [&](int from, int to) { return to <= nl - 1 || from >= first_q; };
    for (int i = nl - 3; i <= first_q + 1; ++i) {
        if (i < 0 || i + 1 >= n) {
            continue;
        }
        if (x[i + 1] - x[i] <= kGapSpacings * ulp(T(x[i + 1]))) {
            const bool across = !shared && i == nl - 1; // the seam's own gap, charged by neither panel
            if (!one_panel(i - 1, i + 2)) {
                const double l1 = i >= 1 ? x[i - 1] : kNaN, r1 = i + 2 < n ? x[i + 2] : kNaN;
                const double gl = i >= 1 ? v[i - 1] : kNaN, gr = i + 2 < n ? v[i + 2] : kNaN;
                if (across || (rises_to(l1, gl, v[i]) && rises_to(r1, gr, v[i + 1]))) {
                    e = e + hidden_gap<T>(l1, gl, x[i], v[i], x[i + 1], v[i + 1], r1, gr) * p.x_scale;
                }
            }
            // A one-sided rise whose samples only the sequence shows (the
            // seam's own gap: where its jump did not add the excess above),
            // continued into the panels beyond where the sequence ends.
            if (reaches != nullptr && (nl < 6 || nr < 6)) {
                *reaches = true;
            }
            double sx[6], sv[6], tx[6], tv[6];
            int ns = 0, nt = 0;
            for (int k = i; k >= 0 && ns < 6; --k) {
                sx[ns] = x[k];
                sv[ns++] = v[k];
            }
            for (int k = 0; left != nullptr && nl < 6 && k < left->n && ns < 6; ++k) {
                sx[ns] = left->x[k];
                sv[ns++] = left->f[k];
            }
            for (int k = i + 1; k < n && nt < 6; ++k) {
                tx[nt] = x[k];
                tv[nt++] = v[k];
            }
            for (int k = 0; right != nullptr && nr < 6 && k < right->n && nt < 6; ++k) {
                tx[nt] = right->x[k];
                tv[nt++] = right->f[k];
            }
            const bool excess_added = across && jump > noise;
            if (!excess_added && (across || !one_panel(i - 2, i + 2))) {
                e = e + one_sided_gap<T>(sx, sv, ns, tx, tv, nt) * p.x_scale;
            }
            if (!excess_added && (across || !one_panel(i - 1, i + 3))) {
                e = e + one_sided_gap<T>(tx, tv, nt, sx, sv, ns) * p.x_scale;
            }
        } else if (i >= 2 && i + 3 < n && !one_panel(i - 2, i + 3) && rises_through(v[i], v[i - 1], v[i - 2]) &&
                   rises_through(v[i + 1], v[i + 2], v[i + 3])) { // (else singular_gap charges nothing)
            const double sl[3] = {x[i], x[i - 1], x[i - 2]}, sv[3] = {v[i], v[i - 1], v[i - 2]};
            const double tl[3] = {x[i + 1], x[i + 2], x[i + 3]}, tv[3] = {v[i + 1], v[i + 2], v[i + 3]};
            e = e + singular_gap<T>(sl, sv, tl, tv) * p.x_scale;
        }
    }
    return e;
}

template <class T>
bool worth_splitting(const fits &fit, const basic_panel<T> &p, double score)
{
    const double spread = p.spread;
    // What a fit miss within the roundings would charge, in part.
    const double fit_noise = kNoiseShare * (p.hi - p.lo) * fit.gauss.spread * p.point_noise;
    return !p.final && !(score <= p.fixed + larger(fit_noise, spread));
}

template <class T>
bool met(T value, double error, double reducible, double l1, double measure, T abs_tol, T rel_tol)
{
    if (!finite(double(value)) || !finite(error)) {
        return false;
    }
    const double magnitude = std::fabs(double(value));
    const double reported = double(round_up<T>(error));
    if (reported <= larger(double(abs_tol), double(rel_tol) * magnitude)) {
        return true;
    }
    // Zero within rounding: no relative accuracy can be had, and none is
    // missing; 4 subnormals a unit of measure cover the values' floor.
    // (An infinite measure, x' beyond the range on a far-reaching piece,
    // brings no floor.)
    return rel_tol > T(0) && magnitude <= reported && reducible <= kStopShare * error &&
           reported <= double(rel_tol) * l1 + (finite(measure) ? 4.0 * facts<T>::floor * measure : 0.0);
}

bool should_stop(bool any_worth, int panels, uint64_t left, double reducible, double unavoidable,
                 double error)
{
    return !any_worth || panels == INTEG_TOL_MAX_PANELS || left < uint64_t(2 * kPoints) ||
           !finite(unavoidable) || (finite(error) && reducible <= kStopShare * error);
}

// ---- the driver

namespace {

// The scale of a batch's variances in binary64: a power of two near the
// inverse of its values' largest |f x'| where that is above 2^64, so that
// the roundings' squares stay within the range (values near 1e300 have
// roundings near 1e285); 1 in binary32, whose roundings' squares the
// binary64 range holds.  Each panel keeps its own; the driver sums them in
// the smallest.
template <class T>
double variance_scale(const basic_samples<T> *s, const T *fx, int halves)
{
    if (std::is_same<T, float>::value) {
        return 1.0;
    }
    double top = 0.0;
    for (int h = 0; h < halves; ++h) {
        for (int i = 0; i < kPoints; ++i) {
            const double g = std::fabs(double(fx[h * kPoints + i]) * s[h].dx[i]);
            top = finite(g) && g > top ? g : top;
        }
    }
    if (!(top > 0.0)) {
        return 1.0;
    }
    // Never up: small roundings lost to underflow are far below the large
    // ones' of other panels, or below the values' floor.
    int e = 0;
    for (; top >= 0x1p64 && e > -960; top = top * 0x1p-64) {
        e -= 64;
    }
    return power2(e);
}

// The distinct samples beyond the abscissa edge of the panels from panel
// `from` on (step -1: those below it, nearest first, in the panels to the
// left; 1: those above, to the right), in the same piece and up to
// kBeyondPanels of them, finite, up to six.  (Panel i in t's order is
// slot[order[i]].)
constexpr int kBeyondPanels = 16;
template <class T>
beyond_t beyond(const basic_panel<T> *slot, const int *order, int n_panels, int from, T edge, int step)
{
    beyond_t b{{}, {}, 0};
    double last = double(edge);
    for (int i = from; i >= 0 && i < n_panels && i != from + step * kBeyondPanels && b.n < 6; i += step) {
        if (slot[order[i]].piece != slot[order[from - step]].piece) {
            break;
        }
        const basic_panel<T> &r = slot[order[i]];
        for (int k = 0; k < kPoints && b.n < 6; ++k) {
            const int j = step < 0 ? kPoints - 1 - k : k;
            const double x = double(r.x[j]);
            if (!(step < 0 ? x < last : x > last)) {
                continue;
            }
            if (!finite(double(r.f[j]))) {
                return b;
            }
            b.x[b.n] = x;
            b.f[b.n++] = std::fabs(double(r.f[j]));
            last = x;
        }
    }
    return b;
}

// What a call reports, in either format.
template <class T>
struct outcome {
    T value, error;
    double l1;
    uint64_t evaluations;
};

// The refusals, in their order: the integrand and out, the bounds, the
// tolerances, then the breakpoints (each strictly inside, none twice).
template <class T>
bool refused(bool null, T a, T b, T abs_tol, T rel_tol, const T *points, uint32_t count)
{
    constexpr T top = T(facts<T>::largest);
    if (null || a != a || b != b || !(abs_tol >= T(0) && abs_tol <= top) || !(rel_tol >= T(0) && rel_tol <= top)) {
        return true;
    }
    if (count > 0 && (points == nullptr || count > INTEG_TOL_MAX_POINTS)) {
        return true;
    }
    const T lo = a < b ? a : b, hi = a < b ? b : a;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(points[i] > lo && points[i] < hi)) {
            return true;
        }
        for (uint32_t j = 0; j < i; ++j) {
            if (points[j] == points[i]) {
                return true;
            }
        }
    }
    return false;
}

// A finite piece [from, to] of width at most a quarter of the largest
// binary64, so that x' = (to - from) 6t(1 - t) stays finite: wider ones (in
// binary64 only) are cut at the origin, else at their middle.
constexpr double kQuarter = 0.25 * DBL_MAX;
constexpr int kMostCuts = 8; // [-DBL_MAX, DBL_MAX] takes 8 pieces
template <class T>
void add_finite(double from, double to, mapping *maps, int &n)
{
    constexpr double quarter = kQuarter;
    if (!(0.5 * to - 0.5 * from > 0.5 * quarter)) {
        maps[n++] = mapping{mapping::finite, from, to, false, facts<T>::map > 0.0};
        return;
    }
    const double cut = from < 0.0 && to > 0.0 ? 0.0 : 0.5 * from + 0.5 * to;
    add_finite<T>(from, cut, maps, n);
    add_finite<T>(cut, to, maps, n);
}

// The pieces' maps over [lo, hi] cut at the sorted points: a half line whose
// finite bound lies beyond the origin split there (or, beyond a quarter of
// the largest value, cut there into a finite piece and a half line); finite
// pieces as add_finite makes them.  A piece with no value of T strictly
// inside cannot be sampled: it is left out, and unsampled says so.
template <class T>
int pieces(T lo, T hi, const T *sorted, uint32_t count, mapping *maps, bool &unsampled)
{
    constexpr double quarter = kQuarter;
    int n = 0;
    unsampled = false;
    for (uint32_t i = 0; i <= count; ++i) {
        const T from = i == 0 ? lo : sorted[i - 1], to = i == count ? hi : sorted[i];
        if (!(next_up(from) < to)) {
            unsampled = true;
            continue;
        }
        const bool precise = facts<T>::map > 0.0;
        const int first = n;
        if (std::isinf(from) && std::isinf(to)) {
            maps[n++] = mapping{mapping::both_infinite, double(from), double(to), false, precise};
        } else if (std::isinf(to)) {
            const bool far = -double(from) > quarter;
            if (far) {
                add_finite<T>(double(from), 0.0, maps, n);
            }
            maps[n++] = mapping{mapping::upper_infinite, far ? 0.0 : double(from), double(to), from < T(0) && !far,
                                precise};
        } else if (std::isinf(from)) {
            const bool far = double(to) > quarter;
            maps[n++] = mapping{mapping::lower_infinite, double(from), far ? 0.0 : double(to), to > T(0) && !far,
                                precise};
            if (far) {
                add_finite<T>(0.0, double(to), maps, n);
            }
        } else {
            add_finite<T>(double(from), double(to), maps, n);
        }
        // Cuts made here are no breakpoints: f is as smooth across them as
        // anywhere, and the seams there are judged.
        for (int k = first; k + 1 < n; ++k) {
            maps[k].joined = true;
        }
        maps[first].at_point[0] = i > 0;
        maps[n - 1].at_point[1] = i < count;
    }
    return n;
}

// The factor, a power of two, by which the values of a batch (already
// times rho) must be scaled further so that no mass they carry exceeds
// 2^832, where one exceeds 2^896 (binary64; 1 otherwise): the charges
// multiply g = f x', and f times distances in x (within the panel's span),
// by factors up to about 2^100 (the fits, a peak's mass), which would
// overflow.  (A value alone says nothing: 1e300 over 1e-300 is 1.  A value
// the new scale loses to underflow carries, with any x' or span, a mass
// far below the ulp of the one that called for it.)
constexpr double kLeastScale = 0x1p-960; // rho's floor: 1 / rho stays finite
template <class T>
double value_rescale(const basic_samples<T> *s, const T *fx, int halves, double rho)
{
    if (!facts<T>::t_grid || !(rho > kLeastScale)) {
        return 1.0;
    }
    // The masses in units of 2^1200, each factor scaled by 2^-600 first, so
    // that a product beyond the largest double still counts.  (Exact where
    // it matters: factors of masses above 2^896 exceed 2^-130, and their
    // products in these units are normal.)
    constexpr double unit = 0x1p-600;
    double top = 0.0;
    for (int h = 0; h < halves; ++h) {
        const double span = std::fabs(double(s[h].x[kPoints - 1]) - double(s[h].x[0])) * unit;
        for (int i = 0; i < kPoints; ++i) {
            const double v = std::fabs(double(fx[h * kPoints + i])) * unit;
            const double g = v * (std::fabs(s[h].dx[i]) * unit), d = v * span;
            top = finite(g) && g > top ? g : top;
            top = finite(d) && d > top ? d : top;
        }
    }
    if (!(top > 0x1p-304)) { // 2^896
        return 1.0;
    }
    int e = 0;
    for (; top > 0x1p-368 && (rho * power2(e)) * 0x1p-64 >= kLeastScale; top = top * 0x1p-64) { // 2^832
        e -= 64;
    }
    return power2(e);
}

// A witness's and a panel's parts that scale with the values, times a power
// of two (exact, short of underflow): what the values' new scale makes of
// them.  The roundings' variance keeps its bits; its scale absorbs the
// factor.
template <class T>
void rescale_witness(basic_witness<T> &w, double factor)
{
    w.g = w.g * factor;
    w.noise = w.noise * factor;
}
template <class T>
void rescale_panel(basic_panel<T> &p, double factor)
{
    p.value = p.value * factor;
    p.value_lo = p.value_lo * factor;
    p.l1 = p.l1 * factor;
    p.trunc = p.trunc * factor;
    p.fixed = p.fixed * factor;
    p.scale = p.scale / factor;
    p.spread = p.spread * factor;
    p.point_noise = p.point_noise * factor;
    p.miss = p.miss * factor;
    p.edge[0] = p.edge[0] * factor;
    p.edge[1] = p.edge[1] * factor;
    p.seam = p.seam * factor;
    for (int i = 0; i < kPoints; ++i) {
        p.f[i] = T(double(p.f[i]) * factor);
    }
    for (int i = 0; i < p.witnesses; ++i) {
        rescale_witness(p.seen[i], factor);
    }
}

template <class T, class F>
integ_status_t drive(const F &f, T a, T b, const T *points, uint32_t count, T abs_tol, T rel_tol,
                     uint64_t max_evaluations, uint64_t default_evaluations, outcome<T> &out)
{
    using panel_t = basic_panel<T>;
    using witness_t = basic_witness<T>;
    if (refused(f.fn == nullptr, a, b, abs_tol, rel_tol, points, count)) {
        return INTEG_ERR_BAD_ARGS;
    }
    if (a == b) {
        out = outcome<T>{T(0), T(0), 0.0, 0};
        return INTEG_OK;
    }
    const bool reversed = a > b;
    const T lo = reversed ? b : a, hi = reversed ? a : b;
    T sorted[INTEG_TOL_MAX_POINTS];
    for (uint32_t i = 0; i < count; ++i) { // insertion sort: at most 255 points
        uint32_t j = i;
        for (; j > 0 && sorted[j - 1] > points[i]; --j) {
            sorted[j] = sorted[j - 1];
        }
        sorted[j] = points[i];
    }
    mapping maps[INTEG_TOL_MAX_POINTS + 1 + kMostCuts];
    bool unsampled;
    const int piece_count = pieces(lo, hi, sorted, count, maps, unsampled);
    if (piece_count == 0) {
        // No value strictly inside a piece: nothing can be sampled there.
        out = outcome<T>{reversed ? T(-0.0) : T(0), T(HUGE_VAL), 0.0, 0}; // [b, a] is -[a, b], bit for bit
        return INTEG_TOL_NOT_MET;
    }
    // A range narrower than 2^-900 (binary64 only: subnormal widths) has
    // x' scaled by a power of two, sigma, so that x' and the values g keep
    // their precision; the sums and errors are in those units until the end.
    double sigma = 1.0;
    if (facts<T>::map > 0.0 && std::isfinite(lo) && std::isfinite(hi) && double(hi) - double(lo) < 0x1p-900) {
        for (double w = double(hi) - double(lo); w < 0x1p-64 && sigma < 0x1p960; w = w * 0x1p64) {
            sigma = sigma * 0x1p64;
        }
        for (int k = 0; k < piece_count; ++k) {
            maps[k].dx_scale = sigma;
        }
    }
    // The values are times rho, a power of two below 1 once a mass they
    // carry passes 2^896 (value_rescale): then what is stored is scaled with
    // them, and the sums and errors are in those units until the end.
    double rho = 1.0;
    double unscale = 1.0 / sigma;
    const double unscale_measure = 1.0 / sigma;
    const uint64_t budget = max_evaluations == 0 ? default_evaluations : max_evaluations;
    const fits &fit = kFits;

    // The panels in t's order are slot[order[0]], slot[order[1]], ...: a
    // split inserts an index, and moves no panel.
    panel_t slot[INTEG_TOL_MAX_PANELS];
    int order[INTEG_TOL_MAX_PANELS];
    const auto panels = [&](int i) -> panel_t & { return slot[order[i]]; };
    int n_panels = 0;
    uint64_t evaluations = 0;
    // Evaluates the panels [t0, t1] and [t1, t2] (or [t0, t1] alone) of a
    // piece in one batch and stores them at dest; seen holds the evidence
    // for them.
    basic_samples<T> s[2];
    T fx[2 * kPoints];
    T xs[2 * kPoints];

    // (live: the slots in use, whose panels a new scale rescales with seen.)
    const auto evaluate = [&](int piece, int halves, const double *t, panel_t *dest, witness_t *seen,
                              int seen_count, int live, const bool *open) {
        for (int h = 0; h < halves; ++h) {
            place(maps[piece], t[h], t[h + 1], s[h]);
            std::memcpy(xs + h * kPoints, s[h].x, sizeof s[h].x);
        }
        f(xs, fx, uint32_t(halves * kPoints));
        evaluations += uint64_t(halves * kPoints);
        for (int i = 0; rho != 1.0 && i < halves * kPoints; ++i) {
            fx[i] = T(double(fx[i]) * rho);
        }
        const double rescale = value_rescale<T>(s, fx, halves, rho);
        if (rescale != 1.0) {
            rho = rho * rescale;
            unscale = (1.0 / sigma) * (1.0 / rho);
            for (int i = 0; i < halves * kPoints; ++i) {
                fx[i] = T(double(fx[i]) * rescale);
            }
            for (int i = 0; i < live; ++i) {
                rescale_panel(slot[i], rescale);
            }
            for (int c = 0; c < seen_count; ++c) {
                rescale_witness(seen[c], rescale);
            }
        }
        const double scale = variance_scale<T>(s, fx, halves);
        for (int h = 0; h < halves; ++h) {
            witness_t mine[kPoints + kWitnesses];
            int n = 0;
            for (int c = 0; c < seen_count; ++c) {
                if (h == 0 ? seen[c].t <= t[1] : seen[c].t > t[1]) {
                    mine[n++] = seen[c];
                }
            }
            dest[h] = assess(fit, maps[piece], s[h], fx + h * kPoints, mine, n, scale, open);
            dest[h].piece = piece;
        }
    };
    // The first pass: two panels a piece where the budget allows, else one.
    // An integrand with no finite value at all in it is not followed further.
    const int halves = budget >= uint64_t(2 * kPoints * piece_count) && 2 * piece_count <= INTEG_TOL_MAX_PANELS ? 2
                       : budget >= uint64_t(kPoints * piece_count)                                             ? 1
                                                                                                               : 0;
    bool any_finite = false;
    for (int piece = 0; halves > 0 && piece < piece_count; ++piece) {
        const double t[3] = {0.0, halves == 2 ? 0.5 : 1.0, 1.0};
        evaluate(piece, halves, t, slot + n_panels, nullptr, 0, n_panels, nullptr);
        for (int h = 0; h < halves; ++h) {
            order[n_panels] = n_panels;
            ++n_panels;
        }
        for (int i = 0; i < halves * kPoints; ++i) {
            any_finite = any_finite || finite(double(fx[i]));
        }
    }
    // The seam of panel i with its right neighbour in the same piece (0
    // across a breakpoint), given the samples of the kBeyondPanels panels
    // out on each side where it depends on them.
    const auto seam_at = [&](int i) {
        const panel_t &q = panels(i + 1);
        panel_t &p = panels(i);
        p.seam = 0.0;
        p.seam_reaches = false;
        if (p.piece != q.piece && !maps[p.piece].joined) {
            return;
        }
        // Across a cut the driver made, x' vanishes on both sides, as at
        // the origin of a split half line.
        const bool cut = p.piece != q.piece || (maps[p.piece].split && p.hi == 0.5);
        p.seam = seam(fit, p, q, cut, nullptr, nullptr, &p.seam_reaches);
        if (p.seam_reaches) {
            const beyond_t left = beyond(slot, order, n_panels, i - 1, p.x[0], -1);
            const beyond_t right = beyond(slot, order, n_panels, i + 2, q.x[kPoints - 1], 1);
            p.seam = seam(fit, p, q, cut, &left, &right);
        }
    };
    // The seams of the panels [from, to), and of those within kBeyondPanels
    // of them that depend on panels that far: only those beside a split
    // change.
    const auto update_seams = [&](int from, int to) {
        for (int i = from > kBeyondPanels ? from - kBeyondPanels : 0; i < to + kBeyondPanels && i + 1 < n_panels; ++i) {
            if ((i >= from && i < to) || panels(i).seam_reaches) {
                seam_at(i);
            }
        }
    };
    update_seams(0, n_panels);

    wide_sum<T> total;
    double error = n_panels == 0 ? kHuge : 0.0, l1 = 0.0;
    integ_status_t status = INTEG_TOL_NOT_MET;
    while (n_panels > 0) {
        total = wide_sum<T>{};
        double err = 0.0, magnitude = 0.0, variance = 0.0, reducible = 0.0, measure = 0.0, unavoidable = 0.0;
        l1 = 0.0;
        int worst = -1;
        double worst_score = 0.0;
        // The variances, each in its panel's scale, summed in the smallest.
        double smallest = 1.0;
        for (int i = 0; i < n_panels; ++i) {
            smallest = panels(i).scale < smallest ? panels(i).scale : smallest;
        }
        for (int i = 0; i < n_panels; ++i) {
            const panel_t &p = panels(i);
            total.add(p.value);
            total.add_low(p.value_lo);
            magnitude = magnitude + std::fabs(p.value);
            l1 = l1 + p.l1;
            measure = measure + p.measure;
            const double left = i > 0 ? panels(i - 1).seam : 0.0;
            const double right = i + 1 < n_panels ? p.seam : 0.0;
            err = err + (p.trunc + p.fixed) + right;
            unavoidable = unavoidable + p.fixed;
            variance = variance + p.variance * ((smallest / p.scale) * (smallest / p.scale));
            const double score = p.trunc + 0.5 * (left + right);
            if (worth_splitting(fit, p, score)) {
                reducible = reducible + score;
                // Of panels with equal scores (the two sides of a seam that
                // holds the error), the wider: splitting the narrow side
                // again and again leaves the other side's part of the gap.
                if (worst < 0 || !(score <= worst_score) ||
                    (score == worst_score && (facts<T>::wider_on_ties || score == kHuge) &&
                     p.hi - p.lo > panels(worst).hi - panels(worst).lo)) {
                    worst = i;
                    worst_score = score;
                }
            }
        }
        // The independent roundings at kDeviations of their combined
        // spread; the sums' own rounding, far below the rest; the rounding
        // of the value to T.
        const T value = total.rounded();
        error = err + kDeviations * root_above(variance) / smallest + magnitude * 0x1p-50 + total.off(value) +
                (unsampled ? kHuge : 0.0);
        // (Out of sigma's units: the value's last rounding, to a subnormal,
        // adds at most the smallest one.)
        const T reported = T(double(value) * unscale);
        const double spent = error * unscale + (sigma != 1.0 ? facts<T>::floor : 0.0);
        if (met(reported, spent, reducible * unscale, l1 * unscale, measure * unscale_measure, abs_tol, rel_tol)) {
            status = INTEG_OK;
            break;
        }
        if (!any_finite || should_stop(worst >= 0, n_panels, budget - evaluations, reducible, unavoidable, error)) {
            break;
        }
        // Split the worst panel in two, its left half in its place and its
        // right half after it, with its samples and witnesses as evidence.
        const panel_t p = panels(worst);
        witness_t seen[kPoints + kWitnesses];
        int n = 0;
        for (int i = 0; i < kPoints; ++i) {
            // (x' as place gave it.)  A value that was not finite goes on
            // as NaN or infinite.
            const double t = 0.5 * (p.lo + p.hi) + 0.5 * (p.hi - p.lo) * kNode[i];
            const double g = p.f[i] == T(0) ? 0.0 : double(p.f[i]) * p.dx[i];
            seen[n++] = witness_t{t, g, p.point_noise, p.x[i]};
        }
        for (int i = 0; i < p.witnesses; ++i) {
            seen[n++] = p.seen[i];
        }
        const double t[3] = {p.lo, 0.5 * (p.lo + p.hi), p.hi};
        panel_t split[2];
        evaluate(p.piece, 2, t, split, seen, n, n_panels, p.open);
        slot[order[worst]] = split[0];
        slot[n_panels] = split[1];
        std::memmove(&order[worst + 2], &order[worst + 1], sizeof(int) * size_t(n_panels - worst - 1));
        order[worst + 1] = n_panels;
        ++n_panels;
        update_seams(worst - 1, worst + 2);
    }
    const T value = T(double(total.rounded()) * unscale);
    out.value = reversed ? -value : value;
    // (A sum beyond the format's range, out of rho's units, is off by all.)
    out.error = finite(double(value)) ? round_up<T>(error * unscale + (sigma != 1.0 ? facts<T>::floor : 0.0))
                                      : T(HUGE_VAL);
    out.l1 = l1 * unscale;
    out.evaluations = evaluations;
    return status;
}

template <class T, class F, class E>
integ_status_t report(const F &f, T a, T b, const T *points, uint32_t count, T abs_tol, T rel_tol,
                      uint64_t max_evaluations, E *out)
{
    if (out == nullptr) {
        return INTEG_ERR_BAD_ARGS;
    }
    outcome<T> r{};
    const integ_status_t status =
        drive(f, a, b, points, count, abs_tol, rel_tol, max_evaluations, INTEG_TOL_DEFAULT_EVALUATIONS, r);
    if (status == INTEG_OK || status == INTEG_TOL_NOT_MET) {
        if constexpr (std::is_same<T, float>::value) {
            *out = integ_estimate_t{r.value, r.error, uint32_t(r.evaluations)};
        } else {
            *out = integ_estimate64_t{r.value, r.error, r.l1, r.evaluations};
        }
    }
    return status;
}

} // namespace

// The parts, in both formats, for the tests too.
#define INTEG_TOL_PARTS(T)                                                                                   \
    template void place(const mapping &, double, double, basic_samples<T> &);                                \
    template grid_t on_grid(const basic_samples<T> &);                                                       \
    template double value_rounding(T);                                                                       \
    template rounding_t rounding(const basic_samples<T> &, const T *, double, double);                       \
    template double rounding_slack<T>(double, double);                                                       \
    template double power_mass<T>(double, double, double, double);                                           \
    template double hidden_gap<T>(double, double, double, double, double, double, double, double);           \
    template double singular_gap<T>(const double (&)[3], const double (&)[3], const double (&)[3],           \
                                    const double (&)[3]);                                                    \
    template double gap_charge(const basic_samples<T> &, const T *, const bool *);                           \
    template double growth_power<T>(const double (&)[3], const double (&)[3], int);                          \
    template double rule_tail(const basic_samples<T> &, const double *, int);                                \
    template double bound_tail(const basic_samples<T> &, const T *, int, double, bool, bool);                \
    template bool rise_stops_short(const basic_samples<T> &, const T *, int, double);                         \
    template double stalled_growth(const basic_samples<T> &, const T *, int, double);                        \
    template double one_sided_excess<T>(const double (&)[6], const double (&)[6], int, double);               \
    template double one_sided_gap<T>(const double (&)[6], const double (&)[6], int, const double (&)[6],       \
                                     const double (&)[6], int);                                              \
    template double one_sided_on_level<T>(const double (&)[6], const double (&)[6], int, const double (&)[6],  \
                                          const double (&)[6], int);                                         \
    template double beyond_reach(const basic_samples<T> &, const T *, int);                                  \
    template double evidence(const fits &, basic_panel<T> &, const double *, const basic_witness<T> *, int,  \
                             const grid_t &);                                                                \
    template basic_panel<T> assess(const fits &, const mapping &, const basic_samples<T> &, const T *,       \
                                   const same<basic_witness<T>>::type *, int, double, const bool *);         \
    template bool power_holds(const basic_samples<T> &, const T *, int, double);                              \
    template bool near_divergent(const basic_samples<T> &, const T *, int, double, double);                   \
    template double seam(const fits &, const basic_panel<T> &, const basic_panel<T> &, bool, const beyond_t *, \
                         const beyond_t *, bool *);                                                          \
    template bool worth_splitting(const fits &, const basic_panel<T> &, double);                             \
    template bool met(T, double, double, double, double, T, T);
INTEG_TOL_PARTS(float)
INTEG_TOL_PARTS(double)
#undef INTEG_TOL_PARTS

} // namespace tol
} // namespace integ_detail

namespace {
template <class T>
constexpr const T *no_points = nullptr;
using integ_detail::batch_integrand;
using integ_detail::scalar_integrand;
using integ_detail::tol::report;
} // namespace

integ_status_t integrate_tol(integrand_f f, void *ctx, float a, float b, float abs_tol,
                             float rel_tol, uint32_t max_evaluations, integ_estimate_t *out)
{
    return report(scalar_integrand<float>{f, ctx}, a, b, no_points<float>, 0, abs_tol, rel_tol, max_evaluations, out);
}

integ_status_t integrate_tol_batch(integrand_batch_f f, void *ctx, float a, float b,
                                   float abs_tol, float rel_tol, uint32_t max_evaluations,
                                   integ_estimate_t *out)
{
    return report(batch_integrand<float>{f, ctx}, a, b, no_points<float>, 0, abs_tol, rel_tol, max_evaluations, out);
}

integ_status_t integrate_tol_points(integrand_f f, void *ctx, float a, float b, const float *points,
                                    uint32_t count, float abs_tol, float rel_tol,
                                    uint32_t max_evaluations, integ_estimate_t *out)
{
    return report(scalar_integrand<float>{f, ctx}, a, b, points, count, abs_tol, rel_tol, max_evaluations, out);
}

integ_status_t integrate_tol_points_batch(integrand_batch_f f, void *ctx, float a, float b,
                                          const float *points, uint32_t count, float abs_tol,
                                          float rel_tol, uint32_t max_evaluations,
                                          integ_estimate_t *out)
{
    return report(batch_integrand<float>{f, ctx}, a, b, points, count, abs_tol, rel_tol, max_evaluations, out);
}

integ_status_t integrate64_tol(integrand64_f f, void *ctx, double a, double b, double abs_tol,
                               double rel_tol, uint64_t max_evaluations, integ_estimate64_t *out)
{
    return report(scalar_integrand<double>{f, ctx}, a, b, no_points<double>, 0, abs_tol, rel_tol, max_evaluations, out);
}

integ_status_t integrate64_tol_batch(integrand64_batch_f f, void *ctx, double a, double b,
                                     double abs_tol, double rel_tol, uint64_t max_evaluations,
                                     integ_estimate64_t *out)
{
    return report(batch_integrand<double>{f, ctx}, a, b, no_points<double>, 0, abs_tol, rel_tol, max_evaluations, out);
}

integ_status_t integrate64_tol_points(integrand64_f f, void *ctx, double a, double b,
                                      const double *points, uint32_t count, double abs_tol,
                                      double rel_tol, uint64_t max_evaluations,
                                      integ_estimate64_t *out)
{
    return report(scalar_integrand<double>{f, ctx}, a, b, points, count, abs_tol, rel_tol, max_evaluations,
                  out);
}

integ_status_t integrate64_tol_points_batch(integrand64_batch_f f, void *ctx, double a, double b,
                                            const double *points, uint32_t count, double abs_tol,
                                            double rel_tol, uint64_t max_evaluations,
                                            integ_estimate64_t *out)
{
    return report(batch_integrand<double>{f, ctx}, a, b, points, count, abs_tol, rel_tol, max_evaluations, out);
}
