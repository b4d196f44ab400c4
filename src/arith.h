// The arithmetics the rules run in, for either format (see rules.h for
// what each supplies).
//
// Every line here is one IEEE-754 operation rounded to nearest, in the order
// written; the build passes -fno-fast-math -ffp-contract=off so that no
// compiler reassociates, fuses or widens them.
#ifndef INTEGRATE_ARITH_H
#define INTEGRATE_ARITH_H

#include "exact.h"
#include "format.h"
#include "integrate.h"
#include "simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace integ_detail {

// The plain arithmetic: the rules' own operations in the format T.  The
// abscissae advance by repeated addition of h, the values go into one
// running sum (Simpson: one per parity of the index) in index order, and the
// result is rounded in T.
template <class T>
struct plain {
    using real = T;
    using count_t = typename format<T>::count_t;
    static constexpr bool abscissa_order = false;

    // The abscissae form one chain of dependent additions, and so do the sums:
    // their latency sets the pace.  Short blocks (256 bytes: 64 floats, 32
    // doubles) let the processor evaluate a batch integrand's block while the
    // chains of the previous one still run.
    static constexpr uint32_t block = uint32_t(256 / sizeof(T));

    // h = (b - a) / n with the difference and the count each rounded to T
    // first (the count is exact up to 2^precision and rounded to nearest
    // beyond).
    static T step_width(T a, T b, count_t n)
    {
        const T width = b - a;
        const T count = static_cast<T>(n);
        return width / count;
    }

    // The run starts at a + h (first + shift) and each abscissa is the previous
    // one plus h; fill must be called for consecutive blocks, in order.
    class grid {
    public:
        grid(T a, T, T h, uint32_t first, T shift) : x_(a + (h * (T(first) + shift))), h_(h) {}
        void fill(uint64_t, T *x, uint32_t count)
        {
            for (uint32_t j = 0; j < count; ++j) {
                x[j] = next();
            }
        }
        T next()
        {
            const T x = x_;
            x_ = x_ + h_;
            return x;
        }

    private:
        T x_, h_;
    };

    // The result: the sum times h (Simpson: times h / 3), rounded in T.
    static void store(T *out, T value, T h) { *out = value * h; }

    // Classes = 1: one sum of every value.  Classes = 2: two sums, of the
    // values at odd indices (class 1) and at even indices (class 0).  Each
    // starts from +0, or from the seed.
    template <unsigned classes>
    struct sum {
        T s[classes] = {};
        void seed(T v) { s[0] = v; }
        T total(unsigned c) const { return s[c]; }
    };

    // Adds fx[0 .. count) (indices i, i+1, ...) to the sums while it fills
    // x[0 .. next) with the abscissae of the next block, so that the two
    // dependency chains, the sum and the abscissa, advance side by side.
    // (Either block may be the shorter: the first and the last can be
    // short.)  The state is copied into locals, which stores to x cannot
    // alias, so that it stays in registers.
    static void step(sum<1> &sum, uint64_t, const T *fx, uint32_t count, grid &abscissae, T *x,
                     uint32_t next)
    {
        grid grid = abscissae;
        T s = sum.s[0];
        const uint32_t both = next < count ? next : count;
        uint32_t j = 0;
        for (; j < both; ++j) {
            s = s + fx[j];
            x[j] = grid.next();
        }
        for (uint32_t k = j; k < next; ++k) {
            x[k] = grid.next();
        }
        for (; j < count; ++j) {
            s = s + fx[j];
        }
        sum.s[0] = s;
        abscissae = grid;
    }

    // The values alternate between the two sums, so they are taken in pairs:
    // p gets the values at the parity of i, q the others.
    static void step(sum<2> &sum, uint64_t i, const T *fx, uint32_t count, grid &abscissae, T *x,
                     uint32_t next)
    {
        grid grid = abscissae;
        const unsigned first = unsigned(i & 1u);
        T p = sum.s[first];
        T q = sum.s[first ^ 1u];
        const uint32_t both = next < count ? next : count;
        uint32_t j = 0;
        for (; j + 2 <= both; j += 2) {
            p = p + fx[j];
            x[j] = grid.next();
            q = q + fx[j + 1];
            x[j + 1] = grid.next();
        }
        for (uint32_t k = j; k < next; ++k) {
            x[k] = grid.next();
        }
        for (; j + 2 <= count; j += 2) {
            p = p + fx[j];
            q = q + fx[j + 1];
        }
        if (j < count) {
            p = p + fx[j];
        }
        sum.s[first] = p;
        sum.s[first ^ 1u] = q;
        abscissae = grid;
    }
};

// Where a compensated result for some chunks goes: a partial (see rules.h).
template <class T>
struct partial_target {
    typename format<T>::partial_t *p;
    uint32_t rule;
    uint64_t first_chunk, chunk_count;
};

// Fills *t.p with the exact sum of the chunks t selects of the integral
// (t.rule, a, b, n) (partial.cpp).
template <class T>
void store_partial(const partial_target<T> &t, const exact<T> &value, T a, T b, uint64_t n);

// The compensated abscissae's positions, from the index: x_i is
// a + (i + shift) h for h = (b - a) / n, within 1 ulp of M = max(|a|, |b|),
// in [a, b], non-decreasing in i.  A fine grid puts them in groups of 256,
// i = 256 g + j: the group's start B = a + (256 g + shift) h, formed in a
// wider arithmetic, is split into B_hi + B_lo, and x_i = B_hi + (B_lo + j h_T)
// in T with h_T = h rounded to T (the vector loops, simd.h); the offset
// j h_T is at most 256 h <= M / 8, so its rounding stays far below an ulp of
// M, and the margins to the neighbours (h) and to the bounds (h / 2) far
// exceed the wider arithmetic's error, so the order and [a, b] hold without
// a test.  Any other grid rounds each position from the wider arithmetic
// and clamps it to [a, b]; with an infinite bound every interior abscissa
// is that bound (a when both are infinite), since a + t h is infinite or NaN.
template <class T>
class positions;

// binary32: binary64 carries every position.  The fine grids are those with
// 2^-40 M <= h <= 2^-11 M and 2^-100 <= M < inf: the group start's binary64
// error (2^-52 M) is then far below h.
template <>
class positions<float> {
public:
    positions(float a, float b, uint64_t n, float shift)
        : a_(a), h_((double(b) - double(a)) / double(n)), shift_(shift), lo_(a), hi_(b)
    {
        const double abs_a = std::fabs(double(a)), abs_b = std::fabs(double(b));
        const double m = abs_a > abs_b ? abs_a : abs_b;
        infinite_ = std::isinf(m);
        fine_ = !infinite_ && m >= 0x1p-100 && h_ >= m * 0x1p-40 && h_ <= m * 0x1p-11;
        end_ = std::isinf(a) ? a : b;
    }
    bool fine() const { return fine_; }
    float step() const { return float(h_); }

    // B_hi and B_lo of the group starting at index start.
    void group(uint64_t start, float &hi, float &lo) const
    {
        const double base = a_ + ((double(start) + shift_) * h_);
        hi = float(base);
        lo = float(base - double(hi)); // base - hi is exact
    }

    // Index i on any other grid (i + shift is exact in binary64).
    float at(uint64_t i) const
    {
        float v = infinite_ ? end_ : float(a_ + ((double(i) + shift_) * h_));
        v = v > lo_ ? v : lo_;
        return v < hi_ ? v : hi_;
    }

private:
    double a_, h_, shift_;
    float lo_, hi_, end_;
    bool fine_, infinite_;
};

// binary64: double-double carries h (from b - a, exact by TwoSum, and n,
// exact as a pair) and every position, within about 2^-100 of M.  Bounds
// beyond 2^960 or below 2^-800 in magnitude are scaled by 2^-+960 first
// (exactly, but for a subnormal bound beside a huge one, far below an ulp of
// M), so that no product overflows or loses its low part.  The fine grids
// are those with 2^-90 M <= h <= 2^-11 M and M >= 2^-800.  Any other grid
// rounds a + t h correctly from the pair (t h within 2^-102 (b - a) of the
// exact product, far below h: the order holds).
template <>
class positions<double> {
public:
    positions(double a, double b, uint64_t n, double shift) : shift_(shift), lo_(a), hi_(b)
    {
        const double abs_a = std::fabs(a), abs_b = std::fabs(b);
        const double m = abs_a > abs_b ? abs_a : abs_b;
        infinite_ = std::isinf(m);
        end_ = std::isinf(a) ? a : b;
        const double sigma = m >= 0x1p960 ? 0x1p-960 : m < 0x1p-800 ? 0x1p960 : 1.0;
        tau_ = m >= 0x1p960 ? 0x1p960 : m < 0x1p-800 ? 0x1p-960 : 1.0;
        a_ = a * sigma;
        h_ = dd_div(two_sum(b * sigma, -a_), dd_index(n, 0.0));
        const double ms = m * sigma;
        fine_ = !infinite_ && m >= 0x1p-800 && h_.hi >= ms * 0x1p-90 && h_.hi <= ms * 0x1p-11;
    }
    bool fine() const { return fine_; }
    double step() const { return h_.hi * tau_; }

    void group(uint64_t start, double &hi, double &lo) const
    {
        const dd base = dd_add(a_, dd_mul(dd_index(start, shift_), h_));
        hi = base.hi * tau_;
        lo = base.lo * tau_;
    }

    double at(uint64_t i) const
    {
        double v = infinite_ ? end_ : nearest_sum(a_, dd_mul(dd_index(i, shift_), h_)) * tau_;
        v = v > lo_ ? v : lo_;
        return v < hi_ ? v : hi_;
    }

private:
    // The double nearest x + r.hi + r.lo (ties to even), finite operands.
    static double nearest_sum(double x, const dd &r)
    {
        const dd s = two_sum(x, r.hi);
        const dd w = two_sum(s.lo, r.lo);
        const dd t = two_sum(s.hi, w.hi); // x + r = t.hi + t.lo + w.lo exactly
        // t.hi is the nearest unless t.lo lies exactly halfway to the
        // neighbour on its side and w.lo pushes past it; w.lo is far below
        // the spacing of t.lo's values otherwise.
        if (t.lo != 0 && w.lo != 0 && (t.lo > 0) == (w.lo > 0)) {
            const uint64_t u = bits(t.hi);
            const bool away = (t.lo > 0) == (t.hi > 0); // toward larger magnitude
            const double neighbour = from_bits<double>(away ? u + 1 : u - 1);
            if (t.lo + t.lo == neighbour - t.hi) {
                return neighbour;
            }
        }
        return t.hi;
    }

    double a_, tau_, shift_;
    dd h_;
    double lo_, hi_, end_;
    bool fine_, infinite_;
};

// The compensated arithmetic: the format's limit at any n, with an exact sum
// that any split of the points into chunks reproduces.
//
// Abscissae come from their index, never from the previous abscissa
// (positions above); trapezoid's and Simpson's end points are a and b
// themselves.  Which formula applies depends on (a, b, n) only.
//
// The values are summed in an order that depends on the index alone (never
// on the block size, the batch boundaries, the vector width, or how the
// chunks were split between calls):
//   - the value at index i goes to lane i mod 16, a compensated sum (s, c)
//     in T: s is the rounded running sum and c collects the exact error of
//     each addition (TwoSum, branch-free), so s + c is the lane's sum but
//     for the roundings of c;
//   - after each block of 256 indices every lane is checked: if an s or a c
//     is no longer finite (a value was NaN or infinite, or a sum or a TwoSum
//     intermediate overflowed), the lanes go back to where the block began
//     and the block's values go one by one into the exact sum instead;
//   - at the end of each chunk (INTEG_CHUNK indices), and where the points
//     end, every lane's s and c are added to the exact sum of its class
//     (Simpson: the odd and the even indices), and the lanes restart at 0;
//   - the rule's final combination (weights 1/2, 2, 4 and the end values)
//     is exact too, and the result is that sum times h, rounded once
//     (exact.h).
// Bound: per lane and chunk, c sums at most 256 TwoSum errors, each at most
// u = 2^-precision of a partial sum; its own rounding is below
// 255 * 256 * u^2 of the sum of the lane's magnitudes (2^-32 in binary32,
// 2^-90 in binary64).  So the exact sum S is within that fraction of
// sum(|w_i f(x_i)|) of sum(w_i f(x_i)), and the result is S h correctly
// rounded.
template <class T>
struct compensated {
    using real = exact<T>;
    using count_t = typename format<T>::count_t;
    static constexpr bool abscissa_order = true;
    static constexpr uint32_t block = INTEG_BATCH_MAX;
    static constexpr uint64_t group = 256; // indices per abscissa group
    static constexpr uint64_t chunk = INTEG_CHUNK;
    static constexpr unsigned lanes = 16;
    static_assert(chunk % block == 0 && block % lanes == 0, "blocks tile chunks, lanes tile blocks");

    // What the result needs of h = (b - a) / n: its parts, exactly;
    // Simpson's h / 3 sets d.
    struct width {
        T a, b;
        count_t n;
        uint32_t d;
        width operator/(T three) const { return {a, b, n, d * uint32_t(three)}; }
    };

    static width step_width(T a, T b, count_t n) { return {a, b, n, 1}; }

    class grid {
    public:
        grid(T a, T b, const width &w, uint32_t, T shift) : pos_(a, b, w.n, shift)
        {
            if (pos_.fine()) { // the offsets j * h_T of a group's points (index j <= n)
                const uint32_t used = w.n < group ? uint32_t(w.n) + 1 : uint32_t(group);
                for (uint32_t j = 0; j < used; ++j) {
                    offset_[j] = T(int32_t(j)) * pos_.step();
                }
            }
        }

        // On a fine grid, B_hi and B_lo of the group starting at index
        // start; false on any other grid.
        bool group_start(uint64_t start, T &hi, T &lo) const
        {
            if (!pos_.fine()) {
                return false;
            }
            pos_.group(start, hi, lo);
            return true;
        }

        // offsets()[j] = j * h_T, for the offsets a fine grid uses.
        const T *offsets() const { return offset_; }

        // x[k] for the indices i + k, k < count.
        void fill(uint64_t i, T *x, uint32_t count) const
        {
            while (count != 0) {
                const uint32_t j = uint32_t(i % group);
                const uint32_t m = uint32_t(group - j) < count ? uint32_t(group - j) : count;
                if (pos_.fine()) {
                    T hi, lo;
                    pos_.group(i - j, hi, lo);
                    fill_offsets(hi, lo, offset_ + j, x, m); // x[k] = hi + (lo + (j + k) h_T)
                } else {
                    for (uint32_t k = 0; k < m; ++k) {
                        x[k] = pos_.at(i + k);
                    }
                }
                i += m;
                x += m;
                count -= m;
            }
        }

    private:
        positions<T> pos_;
        alignas(64) T offset_[group];
    };

    template <unsigned classes>
    struct sum {
        lane_state<T> lanes_ = {};
        exact<T> exact_[classes];

        void seed(const exact<T> &v) { exact_[0].add(v); }

        // The class's exact sum, the lanes still running included.
        exact<T> total(unsigned cls) const
        {
            exact<T> t = exact_[cls];
            fold_into(t, lanes_, cls);
            t.normalize();
            return t;
        }

        // Adds v[0 .. count) at indices i, i + 1, ..., all within one block.
        void add(uint64_t i, const T *v, uint32_t count)
        {
            if (i % lanes == 0 && count % lanes == 0) { // whole groups: the vector routine checks
                if (!add_groups_finite(lanes_, v, count / lanes)) {
                    add_exact(i, v, count);
                }
            } else {
                add_some(i, v, count);
            }
            end_block(i + count);
        }

        // The block's values one by one into the exact sums.
        void add_exact(uint64_t i, const T *v, uint32_t count)
        {
            for (uint32_t k = 0; k < count; ++k) {
                exact_[classes == 2 ? (i + k) & 1u : 0].add(v[k], 0);
            }
        }

        // Where a chunk ends, the lanes go into the exact sums and restart.
        void end_block(uint64_t end)
        {
            if (end % chunk == 0) {
                for (unsigned cls = 0; cls < classes; ++cls) {
                    fold_into(exact_[cls], lanes_, cls);
                    exact_[cls].normalize();
                }
                lanes_ = lane_state<T>{};
            }
        }

        // A block that starts or ends inside a group of 16.
        void add_some(uint64_t i, const T *v, uint32_t count)
        {
            lane_state<T> l = lanes_;
            uint32_t j = 0;
            for (; j < count && (i + j) % lanes != 0; ++j) {
                add_one(l, unsigned((i + j) % lanes), v[j]);
            }
            const uint32_t groups = (count - j) / lanes;
            add_groups(l, v + j, groups);
            j += groups * lanes;
            for (; j < count; ++j) {
                add_one(l, unsigned((i + j) % lanes), v[j]);
            }
            if (finite(l)) {
                lanes_ = l;
            } else {
                add_exact(i, v, count);
            }
        }

        // No s or c with all exponent bits set (infinite or NaN): integer
        // operations, which the compiler may combine in any order.
        static bool finite(const lane_state<T> &l)
        {
            using bits_t = typename format<T>::bits_t;
            bits_t s[lanes], c[lanes];
            std::memcpy(s, l.s, sizeof s);
            std::memcpy(c, l.c, sizeof c);
            bits_t special = 0;
            for (unsigned k = 0; k < lanes; ++k) {
                special |= bits_t((s[k] & traits<T>::exponent_mask) == traits<T>::exponent_mask);
                special |= bits_t((c[k] & traits<T>::exponent_mask) == traits<T>::exponent_mask);
            }
            return special == 0;
        }

        static void fold_into(exact<T> &t, const lane_state<T> &l, unsigned cls)
        {
            for (unsigned k = classes == 2 ? cls : 0; k < lanes; k += classes) {
                t.add(l.s[k], 0);
                t.add(l.c[k], 0);
            }
        }

        static void add_one(lane_state<T> &l, unsigned k, T v) { two_sum<T>(l.s[k], l.c[k], v); }
    };

    // The abscissae need no state: sum this block, then fill the next one;
    // for two whole blocks on a fine grid (the common case), in one loop.
    template <unsigned classes>
    INTEG_ALWAYS_INLINE static void step(sum<classes> &sum, uint64_t i, const T *fx, uint32_t count,
                                         const grid &grid, T *x, uint32_t next)
    {
        static_assert(block == group, "a whole block is a whole abscissa group");
        T hi, lo;
        if (count == block && next == block && i % block == 0 && grid.group_start(i + count, hi, lo)) {
            if (!add_and_fill(sum.lanes_, fx, count / lanes, hi, lo, grid.offsets(), x)) {
                sum.add_exact(i, fx, count);
            }
            sum.end_block(i + count);
            return;
        }
        sum.add(i, fx, count);
        grid.fill(i + count, x, next);
    }

    // The result: S h, rounded once.
    static void store(T *out, const exact<T> &value, const width &h)
    {
        *out = value.times_width_over(h.a, h.b, h.n, h.d);
    }
    static void store(const partial_target<T> &t, const exact<T> &value, const width &h)
    {
        store_partial<T>(t, value, h.a, h.b, h.n);
    }
};

} // namespace integ_detail

#endif
