// The former compensated batch path, operation for operation: abscissae from
// the index in groups of 256, blocks of INTEG_BATCH_MAX points, one batch
// call per block, eight TwoSum lanes in two vectors of four floats, and a
// fold of every lane into a binary64 total every 4096 points.

#include "binary64_fold.h"
#include "simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Integrates a batch integrand over [a, b] by the midpoint, trapezoid or Simpson rule with
// compensated float sums. binary64_fold_batch picks the rule, evaluates the end points itself
// where the rule has them, and hands the other indices to sweep. There grid turns point indices
// into abscissae, the integrand maps them to values, and sum adds the values up. Lane, fold and
// group all follow from the absolute point index, so sweep must pass consecutive indices in
// ascending order.
constexpr uint32_t kBlock = INTEG_BATCH_MAX;
constexpr uint64_t kGroup = 256;
constexpr uint64_t kFoldEvery = 4096;

class grid {
public:
    grid(float a, float b, double h, float shift)
        : a_(a), h_(h), shift_(shift), hf_(float(h)), lo_(a), hi_(b)
    {
        const double abs_a = std::fabs(double(a)), abs_b = std::fabs(double(b));
        const double m = abs_a > abs_b ? abs_a : abs_b;
        // Picks the path for fill. With h at most m / 2048, the 255 steps inside a group span less
        // than m / 8, so float offsets from one binary64 base are used. On [0, 1], n = 4096 gives
        // h = 2^-12 and the group path; n = 1000 gives h = 0.001 and the wide one.
        fine_ = m >= 0x1p-100 && h >= m * 0x1p-40 && h <= m * 0x1p-11;
    }

    // x[k] for the indices i + k, k < count.
    void fill(uint64_t i, float *x, uint32_t count) const
    {
        while (count != 0) {
            const uint32_t j = uint32_t(i % kGroup);
            const uint32_t m = uint32_t(kGroup - j) < count ? uint32_t(kGroup - j) : count;
            if (fine_) {
                // The base belongs to the group's first index, not to i, so a point's abscissa
                // does not depend on where a block starts: i = 300 gives start 256 and j = 44.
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
    void fill_group(uint64_t start, uint32_t j, float *x, uint32_t count) const
    {
        const double base = a_ + ((double(start) + shift_) * h_);
        const float hi = float(base);
        // What rounding base to float lost. It is added to the small offset first, since adding it
        // straight to hi would mostly round it away again.
        const float lo = float(base - double(hi));
        for (uint32_t k = 0; k < count; ++k) {
            const float offset = float(int32_t(j + k)) * hf_;
            x[k] = hi + (lo + offset);
        }
    }

    void fill_wide(uint64_t i, float *x, uint32_t count) const
    {
        const double base = double(i) + shift_;
        for (uint32_t k = 0; k < count; ++k) {
            const double t = base + double(int32_t(k));
            float v = float(a_ + (t * h_));
            // Rounding to float can step past a limit, so the result is clamped to [a, b].
            v = v > lo_ ? v : lo_;
            v = v < hi_ ? v : hi_;
            x[k] = v;
        }
    }

    double a_, h_, shift_;
    float hf_, lo_, hi_;
    bool fine_;
};

typedef float quad __attribute__((vector_size(16)));

using integ_detail::two_sum; // the same TwoSum as the library's lanes

// classes = 2 keeps the odd lanes (odd indices) apart from the even ones.
template <unsigned classes>
struct sum {
    quad s[2] = {};
    quad c[2] = {};
    double folded[8] = {};
    double seeded = 0.0;

    double lane(unsigned l) const
    {
        const float cl = c[l / 4][l % 4];
        // Once a lane overflows to infinity, TwoSum's error term becomes NaN; dropping it lets the
        // total stay infinite.
        const double err = std::isfinite(cl) ? double(cl) : 0.0;
        return double(s[l / 4][l % 4]) + err;
    }

    double total(unsigned cls) const
    {
        double t = seeded;
        // With two classes, cls = 1 reads lanes 1, 3, 5 and 7; with one class, cls is ignored.
        // Unfolded lanes are included, so no final fold is needed.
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

    void add(uint64_t i, const float *v, uint32_t count)
    {
        while (count != 0) {
            // Points left before the next fold: i = 4000 with count = 200 adds 96, folds, then
            // adds the other 104.
            const uint64_t room = kFoldEvery - i % kFoldEvery;
            const uint32_t m = room < count ? uint32_t(room) : count;
            add_within_fold(i, v, m);
            i += m;
            v += m;
            count -= m;
            if (i % kFoldEvery == 0) {
                fold();
            }
        }
    }

    void add_within_fold(uint64_t i, const float *v, uint32_t count)
    {
        uint32_t j = 0;
        // Single steps up to a multiple of 8, so that vector element and lane agree. From i = 1
        // with count = 20, seven values go to lanes 1 to 7, eight go as vectors, and five end in
        // lanes 0 to 4.
        for (; j < count && (i + j) % 8 != 0; ++j) {
            add_one(unsigned((i + j) % 8), v[j]);
        }
        // Loaded after the leading add_one calls and stored back before the trailing ones, because
        // add_one works on the members.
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

// Sums the points first .. end - 1 block by block, filling the next block's
// abscissae after summing this one's values.
template <unsigned classes>
void sweep(integrand_batch_f f, void *ctx, const grid &g, uint64_t first, uint64_t end,
           sum<classes> &s)
{
    const auto block_size = [end](uint64_t i) {
        // Blocks end at multiples of kBlock, so a sweep from 1 starts with a block one point
        // short. At i == end the size is 0, which ends the loop; first must not exceed end.
        const uint64_t to_boundary = kBlock - i % kBlock;
        return uint32_t(end - i < to_boundary ? end - i : to_boundary);
    };
    float x[kBlock];
    float fx[kBlock];
    uint64_t i = first;
    uint32_t count = block_size(i);
    g.fill(i, x, count);
    while (count != 0) {
        f(x, fx, count, ctx);
        const uint32_t next = block_size(i + count);
        s.add(i, fx, count);
        g.fill(i + count, x, next);
        i += count;
        count = next;
    }
}

} // namespace

float binary64_fold_batch(integ_rule_t rule, integrand_batch_f f, void *ctx, float a, float b,
                          uint32_t n)
{
    const double h = (double(b) - double(a)) / double(n);
    if (rule == INTEG_MIDPOINT) {
        sum<1> s;
        sweep(f, ctx, grid(a, b, h, 0.5f), 0, n, s);
        return float(s.total(0) * h);
    }
    const grid g(a, b, h, 0.0f);
    float fe[2];
    if (rule == INTEG_TRAPEZOID) {
        sum<1> s;
        f(&a, &fe[0], 1, ctx);
        sweep(f, ctx, g, 1, n, s);
        f(&b, &fe[1], 1, ctx);
        // The end points carry half weight. For n = 1 the sweep is empty and this seed is the
        // whole sum.
        s.seeded = 0.5 * (double(fe[0]) + double(fe[1]));
        return float(s.total(0) * h);
    }
    sum<2> s;
    f(&a, &fe[0], 1, ctx);
    sweep(f, ctx, g, 1, n, s);
    f(&b, &fe[1], 1, ctx);
    // Index parity equals lane parity, so total(1) holds the points of weight 4 and total(0) those
    // of weight 2. For n = 4 this gives f0 + 4 (f1 + f3) + 2 f2 + f4.
    double bracket = double(fe[0]) + (4.0 * s.total(1));
    bracket = bracket + (2.0 * s.total(0));
    bracket = bracket + double(fe[1]);
    return float(bracket * (h / 3.0));
}
