// The arithmetics the rules run in (see rules.h for what each supplies).
//
// Every line here is one IEEE-754 operation rounded to nearest, in the order
// written; the build passes -fno-fast-math -ffp-contract=off so that no
// compiler reassociates, fuses or widens them.
#ifndef INTEGRATE_ARITH_H
#define INTEGRATE_ARITH_H

#include "integrate.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace integ {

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

// The compensated arithmetic: the single-precision limit at any n.
//
// Abscissae come from their index, never from the previous abscissa: x_i is
// a + (i + shift) h for h = (b - a) / n, within 1 ulp of M = max(|a|, |b|),
// in [a, b], non-decreasing in i; trapezoid's and Simpson's end points are a
// and b themselves.  Which of two formulas applies depends on (a, b, n) only:
//   - fine grids, 2^-40 M <= h <= 2^-11 M with M >= 2^-100 (the common case,
//     and the fast one): the indices go in groups of 256, i = 256 g + j.  The
//     group's start B = a + (256 g + shift) h is formed in binary64 and split
//     into floats, B_hi = float(B) and B_lo = float(B - B_hi); then, in float,
//     x_i = B_hi + (B_lo + j * float(h)).  The offset j * float(h) is at most
//     256 h <= M / 8, so its rounding stays below 2^-15 h + 1/8 ulp(M); the
//     margin to the neighbours (h) and to the bounds (h / 2) is far larger than
//     2^-47 M, so the order and [a, b] hold without a test;
//   - any other grid: x_i = float(a + (i + shift) * h) in binary64, clamped to
//     [a, b] (a NaN, from an infinite bound, becomes a).
//
// The values are summed in a fixed order that depends on the index alone
// (never on the block size, the batch boundaries or the vector width):
//   - the value at index i goes to lane i mod 8, a compensated float sum
//     (s, c): s is the rounded running sum and c collects the exact error of
//     each addition (TwoSum, branch-free);
//   - after each index that is a multiple of 4096 minus one, every lane is
//     folded into its binary64 total, t += s + c, and restarts at zero, so no
//     compensation term collects more than 512 errors (this keeps the bound
//     below valid at any n);
//   - the lanes are added in lane order (Simpson: odd lanes, which hold the
//     odd indices, and even lanes separately), and the rule's weights, end
//     values and h are applied in binary64; the result is rounded to float once.
// An overflowing addition leaves s infinite and c NaN (inf - inf); a lane
// whose c is not finite is folded as s alone, so the result is the infinity
// (or the NaN of the values) that the plain sum gives, never a NaN made by the
// compensation.  Subnormal values are summed exactly, as any other.
//
// Bound: with I = h * sum(w_i f(x_i)) computed exactly from the values the
// integrand returned, the exact weights and h = (b - a) / n,
//   |result - I| <= 1/2 ulp(result) + 2^-29 * h * sum(|w_i f(x_i)|),
// so the result is faithful (within 1 ulp of I) whenever the weighted values
// cancel by less than a factor 16.  (Per lane and fold, the TwoSum error of
// s + c is at most gamma_511^2 < 2^-30 of the sum of magnitudes; the binary64
// sums and scaling add less than 2^-32.)
struct compensated {
    using real = double;
    static constexpr bool abscissa_order = true;
    static constexpr uint32_t block = INTEG_BATCH_MAX;
    static constexpr uint64_t group = 256;       // indices per abscissa group
    static constexpr uint64_t fold_every = 4096; // indices per fold of the lanes

    // h = (b - a) / n in binary64: b - a need not be a float.
    static double step_width(float a, float b, uint32_t n)
    {
        const double width = double(b) - double(a);
        return width / double(n);
    }

    class grid {
    public:
        grid(float a, float b, double h, uint32_t, float shift)
            : a_(a), h_(h), shift_(shift), hf_(float(h)), lo_(a), hi_(b)
        {
            const double abs_a = std::fabs(double(a)), abs_b = std::fabs(double(b));
            const double m = abs_a > abs_b ? abs_a : abs_b;
            fine_ = m >= 0x1p-100 && h >= m * 0x1p-40 && h <= m * 0x1p-11;
        }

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
            for (uint32_t k = 0; k < count; ++k) {
                const float offset = float(int32_t(j + k)) * hf_; // exact count
                x[k] = hi + (lo + offset);
            }
        }

        // i + k + shift is exact in binary64.
        void fill_wide(uint64_t i, float *x, uint32_t count) const
        {
            const double base = double(i) + shift_;
            for (uint32_t k = 0; k < count; ++k) {
                const double t = base + double(int32_t(k));
                float v = float(a_ + (t * h_));
                v = v > lo_ ? v : lo_;
                v = v < hi_ ? v : hi_;
                x[k] = v;
            }
        }

        double a_, h_, shift_;
        float hf_, lo_, hi_;
        bool fine_;
    };

    // Four lanes of floats, operated on element by element: each operation is
    // the IEEE operation on every element, so a lane's sequence of roundings
    // is the same whether the compiler uses vector registers or not.
    typedef float quad __attribute__((vector_size(16)));

    // s + v = t + e exactly, for any floats whose sum does not overflow
    // (Knuth's TwoSum: no branch, no condition on the magnitudes); t replaces
    // s and e goes into c.
    template <class T>
    static void two_sum(T &s, T &c, T v)
    {
        const T t = s + v;
        const T v_part = t - s;
        const T s_part = t - v_part;
        const T v_err = v - v_part;
        const T s_err = s - s_part;
        const T e = s_err + v_err;
        s = t;
        c = c + e;
    }

    template <unsigned classes>
    struct sum {
        quad s[2] = {};      // lanes 0-3 and 4-7
        quad c[2] = {};
        double folded[8] = {};
        double seeded = 0.0;

        void seed(double v) { seeded = v; }

        // A lane's value: s + c, or s alone where c is not finite.
        double lane(unsigned l) const
        {
            const float cl = c[l / 4][l % 4];
            const double err = std::isfinite(cl) ? double(cl) : 0.0;
            return double(s[l / 4][l % 4]) + err;
        }

        // classes = 1: every lane; classes = 2: the lanes of parity cls.
        double total(unsigned cls) const
        {
            double t = seeded;
            for (unsigned l = classes == 2 ? cls : 0; l < 8; l += classes) {
                t = t + (folded[l] + lane(l));
            }
            return t;
        }

        void fold()
        {
            for (unsigned l = 0; l < 8; ++l) {
                folded[l] = folded[l] + lane(l);
            }
            s[0] = s[1] = c[0] = c[1] = quad{};
        }

        // Adds v[0 .. count) at indices i, i + 1, ...
        void add(uint64_t i, const float *v, uint32_t count)
        {
            while (count != 0) {
                const uint64_t room = fold_every - i % fold_every;
                const uint32_t m = room < count ? uint32_t(room) : count;
                add_within_fold(i, v, m);
                i += m;
                v += m;
                count -= m;
                if (i % fold_every == 0) {
                    fold();
                }
            }
        }

        void add_within_fold(uint64_t i, const float *v, uint32_t count)
        {
            uint32_t j = 0;
            for (; j < count && (i + j) % 8 != 0; ++j) {
                add_one(unsigned((i + j) % 8), v[j]);
            }
            quad s0 = s[0], s1 = s[1], c0 = c[0], c1 = c[1];
            for (; j + 8 <= count; j += 8) {
                quad v0, v1;
                std::memcpy(&v0, v + j, sizeof v0);
                std::memcpy(&v1, v + j + 4, sizeof v1);
                two_sum(s0, c0, v0);
                two_sum(s1, c1, v1);
            }
            s[0] = s0;
            s[1] = s1;
            c[0] = c0;
            c[1] = c1;
            for (; j < count; ++j) {
                add_one(unsigned((i + j) % 8), v[j]);
            }
        }

        void add_one(unsigned l, float v)
        {
            float sl = s[l / 4][l % 4], cl = c[l / 4][l % 4];
            two_sum(sl, cl, v);
            s[l / 4][l % 4] = sl;
            c[l / 4][l % 4] = cl;
        }
    };

    // The abscissae need no state: sum this block, then fill the next one.
    template <unsigned classes>
    static void step(sum<classes> &sum, uint64_t i, const float *fx, uint32_t count,
                     const grid &grid, float *x, uint32_t next)
    {
        sum.add(i, fx, count);
        grid.fill(i + count, x, next);
    }
};

} // namespace integ

#endif
