// integrate_tol's driver in parts, each judging one thing, so that a test
// can drive a panel's assessment on a small fixture.  Internal: not
// installed, no part of the ABI.
//
// The integral over [a, b] becomes one over t in [0, 1] (mapping), which is
// cut into panels; each panel is sampled at the 15 Kronrod nodes (place),
// and its error is judged by assess from named parts: collisions on the
// float grid, the values' and abscissae's rounding, truncation from the
// polynomial fits, what the parent's samples showed (evidence), samples
// standing alone, the gaps between samples, and growth toward the ends.
// Between panels, seam judges the unsampled gap.  The driver
// (tolerance.cpp) splits the panel that is most worth splitting until the
// error is met or should_stop says it cannot pay.
#ifndef INTEGRATE_TOLERANCE_H
#define INTEGRATE_TOLERANCE_H

#include "integrate.h"

#include <cfloat>
#include <cstdint>

namespace integ_detail {
namespace tol {

// The 15-point Gauss-Kronrod rule on [-1, 1]: the Kronrod nodes in
// increasing order, their weights, and the weights of the embedded 7-point
// Gauss rule at the odd positions (nodes 1, 3, ..., 13).  The values of the
// classical tables (Kronrod 1965; QUADPACK's QK15, Piessens et al. 1983),
// to 33 digits.  The Kronrod rule is exact for polynomials of degree 23,
// the Gauss rule for degree 13 (checked by the tests).
constexpr int kPoints = 15;
inline constexpr double kNode[kPoints] = {
    -0.991455371120812639206854697526329, -0.949107912342758524526189684047851,
    -0.864864423359769072789712788640926, -0.741531185599394439863864773280788,
    -0.586087235467691130294144845693013, -0.405845151377397166906606412076961,
    -0.207784955007898467600689403773245, 0.0,
    0.207784955007898467600689403773245,  0.405845151377397166906606412076961,
    0.586087235467691130294144845693013,  0.741531185599394439863864773280788,
    0.864864423359769072789712788640926,  0.949107912342758524526189684047851,
    0.991455371120812639206854697526329};
inline constexpr double kKronrod[kPoints] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714,
    0.204432940075298892414161999234649, 0.190350578064785409913256402421014,
    0.169004726639267902826583426598550, 0.140653259715525918745189590510238,
    0.104790010322250183839876322541518, 0.063092092629978553290700663189204,
    0.022935322010529224963732008058970};
inline constexpr double kGauss[7] = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327,
    0.381830050505118944950369775488975, 0.279705391489276667901467771423780,
    0.129484966168869693270611432679082};

// What the driver reads of the format T of the values and abscissae (the
// driver itself computes in binary64 for both; its sums are double-double
// in binary64): the largest finite value; a value's rounding, as a share of
// its magnitude with its floor (value_rounding); the one-sided share of
// the integral of |f| (systematic); the slack of an exponent fitted through
// two values (rounding_slack); the share of an abscissa's magnitudes the
// map's own binary64 rounding may move it by (nothing in binary32, whose
// spacing the map's rounding cannot reach in practice); and the rules that
// binary64's spacing, as fine as t's, calls for, where binary32 keeps the
// results it has always had.
template <class T>
struct facts;
template <>
struct facts<float> {
    static constexpr double largest = 3.4028234663852886e38;
    static constexpr double rounding = 0x1p-23;   // 2 ulp
    static constexpr double floor = 0x1p-149;     // the smallest subnormal
    static constexpr double systematic = 0x1p-24; // half an ulp, one-sided
    static constexpr double slack = 0x1p-21;      // each value within 2^-22, their ratio within 2^-21
    static constexpr double map = 0.0;
    static constexpr double arithmetic = 0.0;    // the fits' binary64 sums: far below the values' rounding
    static constexpr double narrowest = 0x1p-60; // a panel this narrow in t is final
    static constexpr bool t_grid = false;        // t's own grid is far finer than the floats'
    static constexpr bool wider_on_ties = false; // finite ties go to the first panel, as binary32's
                                                 // results have always had them
};
template <>
struct facts<double> {
    static constexpr double largest = DBL_MAX;
    static constexpr double rounding = 0x1p-50;   // 2 ulp of f, and x' and g = f x' rounded (6 half ulps)
    static constexpr double floor = 0x1p-1074;
    static constexpr double systematic = 0x1p-50; // half an ulp of f one-sided, the map's and the
                                                  // products' roundings (at most 8 half ulps)
    static constexpr double slack = 0x1p-48;
    static constexpr double map = 0x1p-53;        // where x is not rounded once: within 10 half ulps of
                                                  // its distance from the nearer anchor, and half an ulp
    static constexpr double arithmetic = 0x1p-49;  // the fits' sums of up to 15 products, each rounded
                                                   // (2^-53), as a share of the largest |g| times the
                                                   // fits' spread, which multiplies the noise
    static constexpr double narrowest = 0x1p-1000; // toward a bound at 0, t follows the doubles' range
    static constexpr bool t_grid = true;           // t's spacing is the doubles': a panel is final at
                                                   // t's last spacings, each node's rounding in t is
                                                   // noise, and the rules about the grid that binary32
                                                   // had no need of hold (seams, steps, covered panels)
    static constexpr bool wider_on_ties = true;    // of equal scores, split the wider panel
};

// The constants of the charges.
constexpr double kResolvedFall = 0x1p-5; // D7 <= D3 / 32: the fits' misses fall as a resolved function's
constexpr double kPeak = 20.0;           // a singularity's mass beside a sample whose far side is unseen,
                                         // in units of |f| d: 1 / (1 + p) covers |x - c|^p for p >= -0.95
constexpr double kSpike = 8.0;           // a sample this many times its neighbours' |g| stands alone
constexpr double kNearDivergent = 0.05;  // a power q of g within this of -1 counts as divergent
constexpr double kNoiseShare = 0.125;    // split no panel whose truncation is below this share of its fit noise

// A polynomial fit: the Lagrange weights that carry the values at C of the
// nodes to R points, and its spread: start plus the largest sum of |weights|
// (how far one rounding of a value can move the fit).  Computed from the
// nodes in binary64, the same on every build.
template <int C, int R>
struct fit {
    int from[C] = {};
    double w[R][C] = {};
    double spread = 0.0;

    constexpr fit(const int (&nodes)[C], const int (&points)[R], double start)
    {
        double x[R] = {};
        for (int r = 0; r < R; ++r) {
            x[r] = kNode[points[r]];
        }
        weigh(nodes, x, start);
    }
    constexpr fit(const int (&nodes)[C], const double (&x)[R], double start) { weigh(nodes, x, start); }
    // The fit's value at point r, from the values g at the nodes.
    double at(int r, const double *g) const;
    // Its largest miss at the points r (nodes points[r]).
    double miss(const double *g, const int (&points)[R]) const;

private:
    constexpr void weigh(const int (&nodes)[C], const double *x, double start)
    {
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
                sum = sum + (l < 0.0 ? -l : l);
            }
            spread = sum > spread ? sum : spread;
        }
    }
};

// The node sets of the fits: the Gauss nodes and the Kronrod-only ones; the
// quadratic's three and the other twelve; the eleven-point fit's (the Gauss
// nodes and four Kronrod ones) and the four it is checked at.
inline constexpr int kGaussNodes[7] = {1, 3, 5, 7, 9, 11, 13};
inline constexpr int kKronrodOnly[8] = {0, 2, 4, 6, 8, 10, 12, 14};
inline constexpr int kQuadratic[3] = {1, 7, 13};
inline constexpr int kBesideQuadratic[12] = {0, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14};
inline constexpr int kEleven[11] = {0, 1, 3, 4, 5, 7, 9, 10, 11, 13, 14};
inline constexpr int kFour[4] = {2, 6, 8, 12};
inline constexpr double kEnds[2] = {-1.0, 1.0};

// The fits a panel is judged by: the polynomial through the seven Gauss
// values, at the eight Kronrod-only nodes (D7) and at -1 and +1 (the seams);
// the quadratic through three of them at the other twelve nodes (D3); a
// degree-10 fit through eleven nodes at the other four (D11); and the
// polynomial through all fifteen values anywhere in [-1, 1] (barycentric),
// which tells whether a panel predicts its parent's samples.
struct fits {
    fit<7, 8> gauss;
    fit<7, 2> gauss_end; // spread: the largest sum of |weights| of an extrapolation to an end
    fit<3, 12> quadratic;
    fit<11, 4> eleven;
    double barycentric[kPoints] = {};
    // Computed once, when the library is compiled (the driver's are a
    // constant), with the same operations as at run time.
    constexpr fits()
        : gauss(kGaussNodes, kKronrodOnly, 1.0), gauss_end(kGaussNodes, kEnds, 0.0),
          quadratic(kQuadratic, kBesideQuadratic, 1.0), eleven(kEleven, kFour, 1.0)
    {
        for (int j = 0; j < kPoints; ++j) {
            double w = 1.0;
            for (int m = 0; m < kPoints; ++m) {
                if (m != j) {
                    w = w / (kNode[j] - kNode[m]);
                }
            }
            barycentric[j] = w;
        }
    }
    // The interpolant through g at u, and through spread its sum of |Lagrange weights| there.
    double through_all(double u, const double *g, double &spread) const;
};

// x(t) and x'(t) for the interval's kind: x = a + (b - a) s with
// s = t^2 (3 - 2t), whose derivative 6t(1 - t) vanishes at both ends, after
// the infinite-range maps x = a + s/(1 - s), b - (1 - s)/s or
// (2s - 1)/(4s(1 - s)).  s and 1 - s are both formed from t directly, so
// neither end loses precision.
struct mapping {
    enum kind_t { finite, upper_infinite, lower_infinite, both_infinite } kind;
    double a, b; // the bounds (as binary64)
    // A half line whose finite bound lies beyond the origin: [a, 0] and
    // [0, inf) (or (-inf, 0] and [0, b]) on the two halves of t, so that the
    // infinite part keeps its unit scale at the origin.
    bool split;

    // With precise, the finite map is rounded once (binary64 abscissae);
    // binary32's take the plain formulas, far finer than their spacing.
    bool precise = false;
    // A piece the driver cut from the next one (no breakpoint between them).
    bool joined = false;
    // Whether t = 0 and t = 1 are breakpoints the caller gave.
    bool at_point[2] = {false, false};
    // x' of a precise finite map is (b - a) dx_scale 6t(1 - t): the driver's
    // scale for ranges of subnormal width.
    double dx_scale = 1.0;

    // Returns whether x is within half an ulp of the exact map (precise).
    bool at(double t, double &x, double &dx) const;
    // Whether t = side (0 or 1) is a finite bound of the integral.
    bool finite_end(int side) const;
};

// A panel's points: t in [lo, hi], the float abscissae strictly inside
// (a, b) in node order, x'(t) at each node, and how far each abscissa lies
// from its exact x(t) (rounding to float, or the move off a bound).
template <class T>
struct basic_samples {
    double lo, hi;
    T x[kPoints];
    double dx[kPoints];
    double shift[kPoints];
    bool at_last_t; // a node fell on t = 1, and took the double below: t can be split no further
    bool t_met;     // at most 8 spacings of the binary64 t wide: t can resolve the panel no further
    double x_lo;     // x at t = lo, where t's grid is the doubles' (gap_charge's partition points)
    double dx_scale; // the map's scale of x' (mapping::dx_scale)
};
using samples = basic_samples<float>;
template <class T>
void place(const mapping &map, double lo, double hi, basic_samples<T> &s);

// A sample a panel's ancestor saw and the panel does not yet explain: its
// t, its value g = f x' and that value's rounding.
template <class T>
struct basic_witness {
    double t, g, noise; // g NaN or infinite: a value that was not finite
    T x;                // its abscissa
};
using witness = basic_witness<float>;
constexpr int kWitnesses = 4;

// A panel of t in [lo, hi] with its rule value and error parts.
template <class T>
struct basic_panel {
    double lo, hi;
    double value;       // K
    double value_lo;    // what binary64 sums lose of K: the low part of its double-double (0 in binary32)
    double l1;          // K on |g|: the panel's integral of |f|
    double measure;     // K on |x'|: the panel's width in x
    double trunc;       // reducible: what splitting would lower
    double fixed;       // unavoidable: systematic floors, and all of it once final
    double variance;    // the square of the values' and abscissae's independent roundings (times scale)
    double scale;       // the power of two variance is scaled by (the driver's)
    double spread;      // kDeviations times its root
    double point_noise; // the largest rounding of one g
    double miss;        // D7
    double x_scale;     // the map's scale of x' (samples' dx_scale): a mass f d in x, times it, is in g's units
    double edge[2];     // the Gauss polynomial at lo and at hi, for the seams
    T x[kPoints];       // the samples, for the seams' grid check
    T f[kPoints];
    double dx[kPoints]; // x' at the samples (the samples' dx): their g = f x' as witnesses for the halves
    basic_witness<T> seen[kWitnesses]; // evidence the panel's halves must explain
    double seam;                       // the seam's error with the next panel (the driver's)
    bool seam_reaches;                 // whether it depends on the panels beyond the two (the driver's)
    int witnesses;
    int piece; // which piece between breakpoints it belongs to (the driver's)
    bool final; // the float grid cannot split it
    // A rise toward the bound at t = 0 or 1 too steep to integrate, which
    // this panel or an ancestor split for and its samples do not yet explain.
    bool open[2];
};
using panel = basic_panel<float>;

// Collisions on the float grid: near when some neighbouring abscissae lie
// within kGridSpacings float spacings (halves would see little more there),
// final when two met and all lie that close (or t itself cannot be halved
// further, or a node reached the last double below 1), covered when every
// gap between neighbours is charged for what may hide there (hidden_gap:
// those up to kGapSpacings float spacings wide).
constexpr double kGridSpacings = 4.0;
constexpr double kGapSpacings = 16.0;
struct grid_t {
    bool near, final, covered;
};
template <class T>
grid_t on_grid(const basic_samples<T> &s);

// What one value may be off by: facts<T>::rounding of it, and no less
// than the smallest subnormal.
template <class T>
double value_rounding(T v);

// The roundings of the values and abscissae, independent from point to
// point: their variance over the panel and the largest rounding of one g
// (a jump between two samples, kSpike times the slopes beside it, is no
// abscissa's rounding).
struct rounding_t {
    double variance, noise;
};
template <class T>
// The variance is of the roundings times scale, a power of two the driver
// picks from the values' magnitude so that their squares stay in range.
rounding_t rounding(const basic_samples<T> &s, const T *f, double half, double scale = 1.0);

// Truncation from the fits: reducible is max(|K - G|, width D7), scaled by
// the falls D7/D3 and D11/D7 where the misses fall geometrically
// (resolved); floor is what a fit miss within the roundings still charges
// (a wave a few ulp high is not noise) and splitting will not lower.
struct truncation_t {
    double reducible, floor, miss;
    bool resolved; // the misses fell geometrically, or lie within the roundings
};
truncation_t truncation(const fits &fit, const double *g, double half, double noise);

// The largest |g| of a sample that stands above kSpike times each
// neighbour's: in a panel the fits do not resolve, the tail of a peak that
// may be far higher between them, charged kPeak times it over the panel.
double isolated_spike(const double *g);

// The exponent p of |f| = C d^p through (d0, f0) and (d1, f1), 0 < d0 < d1,
// both values nonzero.
double power_exponent(double d0, double f0, double d1, double f1);
// How far the values' rounding can move an exponent fitted over the
// distances near and far: facts<T>::slack / ln(far / near) (in binary32
// each value within 2^-22 of its own, their ratio within 2^-21).
template <class T = float>
double rounding_slack(double near, double far);
// The mass of |f| = C d^p over [0, d0] through those points, f0 d0 / (1 + p),
// with p lowered by what the values' rounding allows; +inf where p <= -1,
// a growth no integrable power has.
template <class T = float>
double power_mass(double d0, double f0, double d1, double f1);

// What may hide in the gap [xl, xr] between neighbouring samples on the
// float grid, from the two nearest samples on each side (xl1 < xl < xr <
// xr1; a side whose farther sample is missing passes NaN for it, and shows
// no rise): where |f| rises toward the gap from both sides, the masses of
// the one singularity |x - c|^p in the gap that both sides' pairs fit
// (+inf where p <= -1); elsewhere the step between the values.
template <class T = float>
double hidden_gap(double xl1, double fl1, double xl, double fl, double xr, double fr, double xr1,
                  double fr1);

// A gap wider than the grid's between the nearest samples xl[0] < xr[0],
// with the next two on each side (xl nearest first, going left; xr going
// right): where |f| rises toward it from both sides by a power that holds
// on each side (a smooth peak's flattens toward its top), the singularity
// both nearest pairs fit, charged the excess of its mass over a constant
// continuation of the values (+inf where p <= -1); else 0.
template <class T = float>
double singular_gap(const double (&xl)[3], const double (&fl)[3], const double (&xr)[3], const double (&fr)[3]);

// The gaps inside a panel: those on the float grid as hidden_gap charges
// them (with a one-sided power's excess, one_sided_gap, or its mass on a
// level, one_sided_on_level, where larger), the wider ones as singular_gap
// does (or one_sided_on_level where |f| does not rise from both sides),
// and the intervals around a non-finite value on the grid (singular: true
// where the value is NaN or infinite).
template <class T>
double gap_charge(const basic_samples<T> &s, const T *f, const bool *singular);

// Growth toward an end, from the nearest samples' distances d and |values|
// v (nearest first; count of them): the exponent p of the power |f| = C
// d^p the nearest two fit (lowered by the values' rounding), where |f|
// grows toward the end by a power that does not flatten as the end nears
// (a smooth function's does); NaN where it does not grow so.
template <class T = float>
double growth_power(const double (&d)[3], const double (&v)[3], int count);

// The 15-point rule's relative error on t^q over [0, w] at the end t = 0:
// |1/(1 + q) - sum of K_i u_i^q| with u_i the nodes on [0, 1]; +inf for
// q <= -1.
double power_rule_error(double q);

// At an end of [0, 1] (side 0 or 1) toward which g = f x' grows by a power
// q (judged on the three nearest nodes in t): the rule's own error on that
// power over the panel, reducible by splitting toward the end; +inf for
// q <= -0.95, as good as divergent (1/x at a bound, 1/x toward infinity;
// at a finite bound q = 2p + 1 for |x - bound|^p, so p <= -0.975).
template <class T>
double rule_tail(const basic_samples<T> &s, const double *g, int side);

// A power of |f| toward a bound within kNearDivergent / 2 of -1 or below
// counts as divergent (from two samples, it cannot be told from 1/x).
constexpr double kDivergentPower = -1.0 + 0.5 * kNearDivergent;

// Before a finite bound (side 0: a, 1: b), judged on f over the distances
// of the three nearest samples from the bound: where |f| grows like a power
// that does not flatten, the power's mass over the last float spacing
// before the bound, which no sample can reach (all of it from the nearest
// sample on when the panel is final); +inf for p <= kDivergentPower, and
// for a rise from 0 (the second nearest value 0, the nearest not), which
// no power makes, except at a breakpoint the caller gave (at_point): f may
// start from 0 there (a box from the point; the gaps charge its edge).  A
// panel whose
// points all fall on one float cannot show a growth: it is charged as if
// |f| grew like |x - bound|^-0.95.  Unavoidable.
template <class T>
double bound_tail(const basic_samples<T> &s, const T *f, int side, double bound, bool final,
                  bool at_point = false);

// Whether a rise toward a finite bound too steep to integrate (the nearer
// pair's power, or a rise from 0) stops short of the farther pair, whose
// power is above -kShortRise (or whose farther value is 0): a jump between
// the nearer samples explains it as well as a divergence does, and halves
// tell the two apart (a power keeps its rise at every scale, a jump stays
// where it is).  The rise's charge is then reducible, not unavoidable.
constexpr double kShortRise = 0.5;
template <class T>
bool rise_stops_short(const basic_samples<T> &s, const T *f, int side, double bound);

// A steep rise toward a finite bound (the farther pair of the three
// nearest samples fits a power of at most -kStallPower) that stalls at the
// nearest sample (the nearer pair's power is kStallDrop less steep): a
// singularity between the two nearer samples, charged the mass of that
// power over their gap (from both their values), reducible; +inf where the
// power is <= -1.
constexpr double kStallPower = 0.5;
constexpr double kStallDrop = 0.25;
template <class T>
double stalled_growth(const basic_samples<T> &s, const T *f, int side, double bound);

// Once the points toward an infinite end can go no further (the largest
// float, or t within a double's spacing of 1), what lies beyond the
// outermost sample x0: the mass of the power |x|^p the two outermost
// samples fit, f0 x0 / (-1 - p), +inf where p >= -1 (a decay too slow to
// integrate).
template <class T>
double beyond_reach(const basic_samples<T> &s, const T *f, int side);

// The parent's samples (and inherited witnesses) that fall in a panel: the
// panel's interpolant must predict them.  Returns the charge, the panel's
// width times the largest miss beyond the roundings (kPeak times that for a
// witness the interpolant sees less than a kSpike-th of, which stands
// alone), and keeps the worst misses as the panel's own witnesses.  A value
// that was not finite is never predicted: +inf until the panel samples the
// floats next to its abscissa, finite, and there the mass of a singularity
// at its abscissa toward them, as for a sample of the panel's own.
template <class T>
double evidence(const fits &fit, basic_panel<T> &p, const double *g, const basic_witness<T> *seen, int count,
                const grid_t &grid);

// The panel's estimates from the values at its points; seen holds the
// parent's unexplained samples in it, open the parent's open rises.
template <class T>
struct same {
    using type = T;
};
template <class T>
basic_panel<T> assess(const fits &fit, const mapping &map, const basic_samples<T> &s, const T *values,
                      const typename same<basic_witness<T>>::type *seen, int count, double scale = 1.0,
                      const bool *open = nullptr);

// Whether the power of the samples nearest a finite bound lies in
// (-1, kDivergentPower], with the nearest farther than kNearestPole of the
// piece's width from it: counted divergent, but a pole just beyond the
// bound fits it as well, and halves tell the two apart (a pole nearer than
// that counts as on the bound: the splits toward it are bounded).
constexpr double kNearestPole = 0x1p-40;
template <class T>
bool near_divergent(const basic_samples<T> &s, const T *f, int side, double bound, double width);

// Whether one power holds through the three samples nearest a finite bound
// (the nearer and the farther pair's within kPowerHolds of each other, and
// not counted divergent): no background left to hide its exponent.
constexpr double kPowerHolds = 0.1;
template <class T>
bool power_holds(const basic_samples<T> &s, const T *f, int side, double bound);

// Where |f| rises toward a gap like a power, judged on the three nearest
// samples x[0], x[1], x[2] (nearest first, values f) with the distances
// taken from the gap's far end (where a singularity can sit at most): the
// excess of the power's mass over the gap, f0 d0 / (1 + q), over a step's,
// f0 d0; 0 where f does not rise so (or n < 3).  Where no integrable power
// fits with the singularity at the far end, q is the power that both the
// nearer and the farther pair fit with the singularity placed in the gap;
// +inf where that is not integrable, or no place fits.
template <class T>
double one_sided_excess(const double (&x)[6], const double (&f)[6], int n, double far);

// At a gap on the float grid (each panel's, and a seam's), where one side
// (x, f: n samples nearest first) rises toward it through three samples,
// both pairs fitting a power at least as steep as |x - c|^-kSteepOneSided
// with c at the gap's far end (a float singularity's last spacings), and
// stops there: the other side (o, g: m >= 2 samples nearest first) lower
// and not rising.  One_sided_excess of that side, which the step hidden_gap
// charges leaves out; 0 otherwise.  A smooth function's power there is
// within a few ulps of 0: the charge stays clear of it.
constexpr double kSteepOneSided = 0.5;
template <class T>
double one_sided_gap(const double (&x)[6], const double (&f)[6], int n, const double (&o)[6], const double (&g)[6],
                     int m);

// At a gap above the float grid (in a panel, or a seam's own), where the
// far side's two nearest values agree within their rounding (a level g0
// beyond the gap) and |f - g0| on this side, each difference above
// kLevelRoundings values' roundings, rises toward the gap as one_sided_gap
// asks: that power's mass over the gap, step and excess (a one-sided
// singularity on a background, whose power the background hides from
// |f|); 0 otherwise.
constexpr double kLevelRoundings = 4.0;
template <class T>
double one_sided_on_level(const double (&x)[6], const double (&f)[6], int n, const double (&o)[6],
                          const double (&g)[6], int m);

// The error of the seam between neighbouring panels p and q (p left of
// q): their Gauss polynomials must agree at the common end, and the gap
// between their samples is charged as hidden_gap (on the float grid) or
// singular_gap (above it) does.
// At the origin of a split half line (split), x' vanishes on both sides
// and the values' step across the gap is charged too.  Where the
// polynomials disagree and one side rises toward the gap,
// one_sided_excess is added (or, above the grid, one_sided_on_level where
// that is larger); at the other gaps on the grid that neither
// panel sees whole, one_sided_gap, the rising side's samples continued into
// the panels next out (left, right: their distinct samples, nearest the
// seam first) where p's or q's own run out: near a bound, where t's grid
// is finer than x's, a panel may hold a single float.  reaches (if not
// null) tells whether the result depends on left and right: only then do
// they need to be given.
struct beyond_t {
    double x[6], f[6]; // abscissae and |values|
    int n;
};
template <class T>
double seam(const fits &fit, const basic_panel<T> &p, const basic_panel<T> &q, bool split,
            const beyond_t *left = nullptr, const beyond_t *right = nullptr, bool *reaches = nullptr);

// Whether a panel's truncation and seams (score) exceed what its own
// roundings would make of them.
template <class T>
bool worth_splitting(const fits &fit, const basic_panel<T> &p, double score);

// The rounding of the sums and the roundings' spread, added to the panels'
// errors: the whole error.
constexpr double kDeviations = 3.0; // roundings: 3 root-sum-squares of their bounds, about 5 standard deviations

// Met, for the value the caller sees (in T): error <= max(abs_tol, rel_tol
// |value|); or, with rel_tol > 0, an integral that is zero within its
// error when that error is rounding alone (nothing reducible left) and at
// most rel_tol times the integral of |f| (plus 4 subnormals over the
// measure).
template <class T>
bool met(T value, double error, double reducible, double l1, double measure, T abs_tol, T rel_tol);

// Stop where splitting cannot pay: nothing worth splitting, the budget or
// the panels spent, an unavoidable part that is infinite (a divergent
// integral), or what is reducible a small share of the error.
constexpr double kStopShare = 1.0 / 32;
bool should_stop(bool any_worth, int panels, uint64_t left, double reducible, double unavoidable,
                 double error);

} // namespace tol
} // namespace integ_detail

#endif
