// The arithmetics the rules run in (see rules.h for what each supplies).
//
// Every line here is one IEEE-754 operation rounded to nearest, in the order
// written; the build passes -fno-fast-math -ffp-contract=off so that no
// compiler reassociates, fuses or widens them.
#ifndef INTEGRATE_ARITH_H
#define INTEGRATE_ARITH_H

#include "exact.h"
#include "integrate.h"
#include "simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace integ_detail {

// The plain arithmetic: the rules' own binary32 operations.  The abscissae
// advance by repeated addition of h, the values go into one running float sum
// (Simpson: one per parity of the index) in index order, and the result is
// rounded in float.
struct plain {
    using real = float;
    static constexpr bool abscissa_order = false;

    // The abscissae form one chain of dependent additions, and so do the sums:
    // their latency sets the pace.  Short blocks let the processor evaluate a
    // batch integrand's block while the chains of the previous one still run.
    static constexpr uint32_t block = 64;

    // h = (b - a) / n with the difference and the count each rounded to float
    // first (the count is exact up to 2^24 and rounded to nearest beyond).
    static float step_width(float a, float b, uint32_t n)
    {
        const float width = b - a;
        const float count = static_cast<float>(n);
        return width / count;
    }

    // The run starts at a + h (first + shift) and each abscissa is the previous
    // one plus h; fill must be called for consecutive blocks, in order.
    class grid {
    public:
        grid(float a, float, float h, uint32_t first, float shift)
            : x_(a + (h * (float(first) + shift))), h_(h)
        {
        }
        void fill(uint64_t, float *x, uint32_t count)
        {
            for (uint32_t j = 0; j < count; ++j) {
                x[j] = next();
            }
        }
        float next()
        {
            const float x = x_;
            x_ = x_ + h_;
            return x;
        }

    private:
        float x_, h_;
    };

    // The result: the sum times h (Simpson: times h / 3), rounded in float.
    static void store(float *out, float value, float h) { *out = value * h; }

    // Classes = 1: one sum of every value.  Classes = 2: two sums, of the
    // values at odd indices (class 1) and at even indices (class 0).  Each
    // starts from +0, or from the seed.
    template <unsigned classes>
    struct sum {
        float s[classes] = {};
        void seed(float v) { s[0] = v; }
        float total(unsigned c) const { return s[c]; }
    };

    // Adds fx[0 .. count) (indices i, i+1, ...) to the sums while it fills
    // x[0 .. next) with the abscissae of the next block, so that the two
    // dependency chains, the sum and the abscissa, advance side by side.
    // (Either block may be the shorter: the first and the last can be short.)  The state is copied into
    // locals, which stores to x cannot alias, so that it stays in registers.
    static void step(sum<1> &sum, uint64_t, const float *fx, uint32_t count, grid &abscissae,
                     float *x, uint32_t next)
    {
        grid grid = abscissae;
        float s = sum.s[0];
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
    static void step(sum<2> &sum, uint64_t i, const float *fx, uint32_t count, grid &abscissae,
                     float *x, uint32_t next)
    {
        grid grid = abscissae;
        const unsigned first = unsigned(i & 1u);
        float p = sum.s[first];
        float q = sum.s[first ^ 1u];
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
struct partial_target {
    integ_partial_t *p;
    uint32_t rule, first_chunk, chunk_count;
};

// Fills *t.p with the exact sum of the chunks t selects of the integral
// (t.rule, a, b, n) (partial.cpp).
void store_partial(const partial_target &t, const exact &value, float a, float b, uint32_t n);

// The compensated arithmetic: the single-precision limit at any n, with an
// exact sum that any split of the points into chunks reproduces.
//
// Abscissae come from their index, never from the previous abscissa: x_i is
// a + (i + shift) h for h = (b - a) / n, within 1 ulp of M = max(|a|, |b|),
// in [a, b], non-decreasing in i; trapezoid's and Simpson's end points are a
// and b themselves.  Which formula applies depends on (a, b, n) only:
//   - fine grids, 2^-40 M <= h <= 2^-11 M with M finite and >= 2^-100 (the
//     common case, and the fast one): the indices go in groups of 256,
//     i = 256 g + j.  The group's start B = a + (256 g + shift) h is formed in
//     binary64 and split into floats, B_hi = float(B) and
//     B_lo = float(B - B_hi); then, in float, x_i = B_hi + (B_lo + j * float(h)).
//     The offset j * float(h) is at most 256 h <= M / 8, so its rounding stays
//     below 2^-15 h + 1/8 ulp(M); the margin to the neighbours (h) and to the
//     bounds (h / 2) is far larger than 2^-47 M, so the order and [a, b] hold
//     without a test;
//   - an infinite bound: every interior abscissa is that bound (a when both
//     are infinite), since a + t h is infinite or NaN;
//   - any other grid: x_i = float(a + (i + shift) * h) in binary64, clamped
//     to [a, b].
//
// The values are summed in an order that depends on the index alone (never
// on the block size, the batch boundaries, the vector width, or how the
// chunks were split between calls):
//   - the value at index i goes to lane i mod 16, a compensated float sum
//     (s, c): s is the rounded running sum and c collects the exact error of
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
// 2^-24 of a partial sum, in float; its own rounding is below
// 255 * 256 * 2^-48 < 2^-32 of the sum of the lane's magnitudes.  So the
// exact sum S is within 2^-32 sum(|w_i f(x_i)|) of sum(w_i f(x_i)), and the
// result is S h correctly rounded.
struct compensated {
    using real = exact;
    static constexpr bool abscissa_order = true;
    static constexpr uint32_t block = INTEG_BATCH_MAX;
    static constexpr uint64_t group = 256; // indices per abscissa group
    static constexpr uint64_t chunk = INTEG_CHUNK;
    static constexpr unsigned lanes = 16;
    static_assert(chunk % block == 0 && block % lanes == 0, "blocks tile chunks, lanes tile blocks");

    // h = (b - a) / n, kept as its parts: the abscissae use it in binary64,
    // the result exactly; Simpson's h / 3 sets d.
    struct width {
        float a, b;
        uint32_t n, d;
        double h;
        width operator/(float three) const { return {a, b, n, d * uint32_t(three), h}; }
    };

    static width step_width(float a, float b, uint32_t n)
    {
        return {a, b, n, 1, (double(b) - double(a)) / double(n)};
    }

    class grid {
    public:
        grid(float a, float b, const width &w, uint32_t, float shift)
            : a_(a), h_(w.h), shift_(shift), hf_(float(w.h)), lo_(a), hi_(b)
        {
            const double abs_a = std::fabs(double(a)), abs_b = std::fabs(double(b));
            const double m = abs_a > abs_b ? abs_a : abs_b;
            infinite_ = std::isinf(m);
            fine_ = !infinite_ && m >= 0x1p-100 && w.h >= m * 0x1p-40 && w.h <= m * 0x1p-11;
            end_ = std::isinf(a) ? a : b;
            if (fine_) { // the offsets j * float(h) of a group's points (index j <= n)
                const uint32_t used = w.n < group ? w.n + 1 : uint32_t(group);
                for (uint32_t j = 0; j < used; ++j) {
                    offset_[j] = float(int32_t(j)) * hf_;
                }
            }
        }

        // On a fine grid, the floats that form the group starting at index
        // start (see fill_group); false on any other grid.
        bool group_floats(uint64_t start, float &hi, float &lo) const
        {
            const double base = a_ + ((double(start) + shift_) * h_);
            hi = float(base);
            lo = float(base - double(hi)); // base - hi is exact
            return fine_;
        }

        // offsets()[j] = j * float(h), for the offsets a fine grid uses.
        const float *offsets() const { return offset_; }

        // x[k] for the indices i + k, k < count.
        void fill(uint64_t i, float *x, uint32_t count) const
        {
            while (count != 0) {
                const uint32_t j = uint32_t(i % group);
                const uint32_t m = uint32_t(group - j) < count ? uint32_t(group - j) : count;
                if (fine_) {
                    fill_group(i - j, j, x, m);
                } else {
                    fill_wide(i, x, m);
                }
                i += m;
                x += m;
                count -= m;
            }
        }

    private:
        // Offsets j .. j + count - 1 of the group starting at index start.
        void fill_group(uint64_t start, uint32_t j, float *x, uint32_t count) const
        {
            const double base = a_ + ((double(start) + shift_) * h_);
            const float hi = float(base);
            const float lo = float(base - double(hi)); // base - hi is exact
            fill_offsets(hi, lo, offset_ + j, x, count); // x[k] = hi + (lo + (j + k) h)
        }

        // i + k + shift is exact in binary64.
        void fill_wide(uint64_t i, float *x, uint32_t count) const
        {
            const double base = double(i) + shift_;
            for (uint32_t k = 0; k < count; ++k) {
                const double t = base + double(int32_t(k));
                float v = infinite_ ? end_ : float(a_ + (t * h_));
                v = v > lo_ ? v : lo_;
                v = v < hi_ ? v : hi_;
                x[k] = v;
            }
        }

        double a_, h_, shift_;
        float hf_, lo_, hi_, end_;
        alignas(64) float offset_[group];
        bool fine_, infinite_;
    };

    template <unsigned classes>
    struct sum {
        lane_state lanes_ = {};
        exact exact_[classes];

        void seed(const exact &v) { exact_[0].add(v); }

        // The class's exact sum, the lanes still running included.
        exact total(unsigned cls) const
        {
            exact t = exact_[cls];
            fold_into(t, lanes_, cls);
            t.normalize();
            return t;
        }

        // Adds v[0 .. count) at indices i, i + 1, ..., all within one block.
        void add(uint64_t i, const float *v, uint32_t count)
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
        void add_exact(uint64_t i, const float *v, uint32_t count)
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
                lanes_ = lane_state{};
            }
        }

        // A block that starts or ends inside a group of 16.
        void add_some(uint64_t i, const float *v, uint32_t count)
        {
            lane_state l = lanes_;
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
        static bool finite(const lane_state &l)
        {
            uint32_t s[lanes], c[lanes];
            std::memcpy(s, l.s, sizeof s);
            std::memcpy(c, l.c, sizeof c);
            uint32_t special = 0;
            for (unsigned k = 0; k < lanes; ++k) {
                special |= uint32_t((s[k] & 0x7f800000u) == 0x7f800000u);
                special |= uint32_t((c[k] & 0x7f800000u) == 0x7f800000u);
            }
            return special == 0;
        }

        static void fold_into(exact &t, const lane_state &l, unsigned cls)
        {
            for (unsigned k = classes == 2 ? cls : 0; k < lanes; k += classes) {
                t.add(l.s[k], 0);
                t.add(l.c[k], 0);
            }
        }

        static void add_one(lane_state &l, unsigned k, float v) { two_sum<float>(l.s[k], l.c[k], v); }
    };

    // The abscissae need no state: sum this block, then fill the next one;
    // for two whole blocks on a fine grid (the common case), in one loop.
    template <unsigned classes>
    static void step(sum<classes> &sum, uint64_t i, const float *fx, uint32_t count,
                     const grid &grid, float *x, uint32_t next)
    {
        static_assert(block == group, "a whole block is a whole abscissa group");
        float hi, lo;
        if (count == block && next == block && i % block == 0 && grid.group_floats(i + count, hi, lo)) {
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
    static void store(float *out, const exact &value, const width &h)
    {
        *out = value.times_width_over(h.a, h.b, h.n, h.d);
    }
    static void store(const partial_target &t, const exact &value, const width &h)
    {
        store_partial(t, value, h.a, h.b, h.n);
    }
};

} // namespace integ_detail

#endif
