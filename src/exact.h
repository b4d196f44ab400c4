// The exact accumulator of the compensated arithmetic: a fixed-point integer
// wide enough to hold, without rounding, any sum the rules can form from
// float values.
//
// A finite float is M * 2^(e - 150) with an integer M < 2^24 and
// 1 <= e <= 254; the rules weight it by 2^w, w in {-1, 0, 1, 2}.  In units of
// 2^-152 every such weighted value is an integer below 2^283, and a sum of
// up to 2^33 of them (2^32 points, each folded as a float sum and its
// compensation) stays below 2^316: 320 bits in two's complement hold it
// with room to spare, so integer addition is exact, associative and
// commutative.
//
// Inside a call the 320 bits are ten 32-bit limbs, each kept in an int64_t
// so that additions need no carry until normalize() (every limb then holds
// 0 .. 2^32 - 1, the top one the sign); between calls, in integ_partial_t,
// the normalised limbs are five 64-bit words.
//
// NaN and infinite values are not numbers to add: they set flags, and the
// result follows from the flags alone (see result_of).
#ifndef INTEGRATE_EXACT_H
#define INTEGRATE_EXACT_H

#include "integrate.h"

#include <cstdint>
#include <cstring>

namespace integ_detail {

// A float's bits and back: for the exact sum, the partials and the
// tolerance driver alike.
inline uint32_t bits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

inline float from_bits(uint32_t u)
{
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

class exact {
public:
    static constexpr int limbs = 10;
    static constexpr int unit_shift = 152; // the value of limb bit 0 is 2^-152

    enum : uint32_t { has_nan = 1, has_pos_inf = 2, has_neg_inf = 4 };

    exact() = default;
    explicit exact(float v) { add(v, 0); }

    // Adds v * 2^w exactly, w in -2 .. 2.  At most 2^31 additions may come
    // between two calls of normalize().
    void add(float v, int w)
    {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        const uint32_t e = (u >> 23) & 0xffu;
        uint64_t m = u & 0x7fffffu;
        if (e == 0xffu) {
            specials_ |= m != 0 ? has_nan : (u >> 31) != 0 ? has_neg_inf : has_pos_inf;
            return;
        }
        int p = 1 + w + (unit_shift - 150); // the position of M's bit 0 for a subnormal
        if (e != 0) {
            m |= 0x800000u;
            p += int(e) - 1;
        }
        const uint64_t wide = m << (p % 32); // below 2^56
        const int k = p / 32;
        const int64_t lo = int64_t(wide & 0xffffffffu), hi = int64_t(wide >> 32);
        // No branch on the sign, which is random in the compensation terms:
        // neg is 0 or -1, and (x ^ -1) + 1 = -x.  (A zero adds nothing.)
        const int64_t neg = -int64_t(u >> 31);
        limb_[k] += (lo ^ neg) - neg;
        limb_[k + 1] += (hi ^ neg) - neg;
    }

    // Adds another accumulator, exactly (both need not be normalised, but
    // each limb must stay within the int64 range: normalise first when in
    // doubt).
    void add(const exact &o)
    {
        for (int k = 0; k < limbs; ++k) {
            limb_[k] += o.limb_[k];
        }
        specials_ |= o.specials_;
    }

    // Carries every limb into the next: afterwards limbs 0 .. 8 hold
    // 0 .. 2^32 - 1 and limb 9 the signed rest.
    void normalize()
    {
        for (int k = 0; k + 1 < limbs; ++k) {
            const int64_t low = int64_t(uint64_t(limb_[k]) & 0xffffffffu);
            limb_[k + 1] += (limb_[k] - low) / 4294967296; // an exact division
            limb_[k] = low;
        }
    }

    // The value times 2^w for w in -2 .. 2, exactly when the value is a
    // multiple of 2^(-152 - w) (every use: w < 0 only halves sums of floats).
    exact scaled(int w) const;

    // Five little-endian 64-bit words of the normalised two's complement.
    void to_words(uint64_t words[5]) const;
    static exact from_words(const uint64_t words[5], uint32_t specials);
    uint32_t specials() const { return specials_; }

    // The value (a normalised accumulator) times (b - a) / (n * d), d 1 or
    // 3, correctly rounded to float (nearest, ties to even); or what the
    // flags give: NaN for a NaN value or both infinities, else the infinity
    // seen.  a < b, n >= 1.
    float times_width_over(float a, float b, uint32_t n, uint32_t d) const;

private:
    int64_t limb_[limbs] = {};
    uint32_t specials_ = 0;
};

// The arithmetic of the rules' final combinations in exact terms: sums of
// floats and accumulators, and products with the weights 1/2, 2 and 4.
inline exact operator+(exact x, const exact &y)
{
    x.add(y);
    return x;
}

// w is one of the rules' weights, a power of two from 1/4 to 4.
exact operator*(float w, const exact &x);

} // namespace integ_detail

#endif
