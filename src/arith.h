// The arithmetics the rules run in (see rules.h for what each supplies).
//
// Every line here is one IEEE-754 operation rounded to nearest, in the order
// written; the build passes -fno-fast-math -ffp-contract=off so that no
// compiler reassociates, fuses or widens them.
#ifndef INTEGRATE_ARITH_H
#define INTEGRATE_ARITH_H

#include <cstdint>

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
    // (next <= count: only the last block is short.)  The state is copied into
    // locals, which stores to x cannot alias, so that it stays in registers.
    static void step(sum<1> &sum, uint64_t, const float *fx, uint32_t count, grid &abscissae,
                     float *x, uint32_t next)
    {
        grid grid = abscissae;
        float s = sum.s[0];
        uint32_t j = 0;
        for (; j < next; ++j) {
            s = s + fx[j];
            x[j] = grid.next();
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
        uint32_t j = 0;
        for (; j + 2 <= next; j += 2) {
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

} // namespace integ

#endif
