// The exact accumulator of the compensated arithmetic: a fixed-point integer
// wide enough to hold, without rounding, any sum the rules can form from the
// values of a format (format.h), parameterised by its exponent range,
// precision and largest count.
//
// A finite value is M * 2^(e - denorm_shift) with an integer M < 2^precision;
// the rules weight it by 2^w, w in {-1, 0, 1, 2}.  In units of
// 2^-(denorm_shift + 3) every weighted value is an integer below
// 2^(max_exponent + 2 + denorm_shift + 3), and a sum of up to 2^(count_bits + 1)
// of them (every point folded as a lane sum and its compensation) stays below
// 2^(max_exponent + denorm_shift + count_bits + 6) in magnitude:
//   binary32: 2^316 in 10 limbs of 32 bits (320 bits);
//   binary64: 2^2167 in 68 limbs (2176 bits);
// in two's complement with room to spare, so integer addition is exact,
// associative and commutative.
//
// Inside a call the limbs are each kept in an int64_t, so that additions need
// no carry until normalize() (every limb then holds 0 .. 2^32 - 1, the top
// one the sign); between calls, in the partials, the normalised limbs are
// 64-bit words, two limbs each.
//
// NaN and infinite values are not numbers to add: they set flags, and the
// result follows from the flags alone (see times_width_over).
#ifndef INTEGRATE_EXACT_H
#define INTEGRATE_EXACT_H

#include "format.h"

#include <cstdint>

namespace integ_detail {

template <class T>
class exact {
public:
    using fmt = traits<T>;
    static constexpr int unit_shift = fmt::denorm_shift + 3; // limb bit 0 is 2^-unit_shift
    static constexpr int magnitude_bits = fmt::max_exponent + fmt::denorm_shift + fmt::count_bits + 6;
    static constexpr int limbs = (magnitude_bits + 1 + 31) / 32;
    static constexpr int words = limbs / 2;
    static_assert(limbs % 2 == 0, "the limbs pair into words");

    enum : uint32_t { has_nan = 1, has_pos_inf = 2, has_neg_inf = 4 };

    exact() = default;
    explicit exact(T v) { add(v, 0); }

    // Adds v * 2^w exactly, w in -2 .. 2.  At most 2^31 additions may come
    // between two calls of normalize().
    void add(T v, int w)
    {
        using bits_t = typename fmt::bits_t;
        const bits_t u = bits<T>(v);
        const unsigned e = unsigned((u & fmt::exponent_mask) >> (fmt::precision - 1));
        uint64_t m = uint64_t(u & fmt::fraction_mask);
        if (e == fmt::max_biased) {
            specials_ |= m != 0 ? has_nan : (u & fmt::sign_mask) != 0 ? has_neg_inf : has_pos_inf;
            return;
        }
        int p = 1 + w + (unit_shift - fmt::denorm_shift - 1); // M's bit 0, for a subnormal
        if (e != 0) {
            m |= uint64_t(fmt::lowest_exponent);
            p += int(e) - 1;
        }
        // No branch on the sign, which is random in the compensation terms:
        // neg is 0 or -1, and (x ^ -1) + 1 = -x.  (A zero adds nothing.)
        const int64_t neg = -int64_t((u & fmt::sign_mask) != 0);
        for (int piece = 0; piece < (fmt::precision + 31) / 32; ++piece) { // 32 bits of M at a time
            const uint64_t wide = ((m >> (32 * piece)) & 0xffffffffu) << (p % 32); // below 2^63
            const int k = p / 32 + piece;
            const int64_t lo = int64_t(wide & 0xffffffffu), hi = int64_t(wide >> 32);
            limb_[k] += (lo ^ neg) - neg;
            limb_[k + 1] += (hi ^ neg) - neg;
        }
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

    // Carries every limb into the next: afterwards limbs 0 .. limbs - 2 hold
    // 0 .. 2^32 - 1 and the top one the signed rest.
    void normalize()
    {
        for (int k = 0; k + 1 < limbs; ++k) {
            const int64_t low = int64_t(uint64_t(limb_[k]) & 0xffffffffu);
            limb_[k + 1] += (limb_[k] - low) / 4294967296; // an exact division
            limb_[k] = low;
        }
    }

    // The value times 2^w for w in -2 .. 2, exactly when the value is a
    // multiple of 2^(-unit_shift - w) (every use: w < 0 only halves sums of
    // values).
    exact scaled(int w) const;

    // The normalised two's complement as little-endian 64-bit words.
    void to_words(uint64_t out[words]) const;
    static exact from_words(const uint64_t in[words], uint32_t specials);
    uint32_t specials() const { return specials_; }

    // The value (a normalised accumulator) times (b - a) / (n * d), d 1 or
    // 3, correctly rounded to T (nearest, ties to even); or what the flags
    // give: NaN for a NaN value or both infinities, else the infinity seen.
    // a < b, 1 <= n <= 2^63.
    T times_width_over(T a, T b, uint64_t n, uint32_t d) const;

private:
    int64_t limb_[limbs] = {};
    uint32_t specials_ = 0;
};

// The arithmetic of the rules' final combinations in exact terms: sums of
// values and accumulators, and products with the weights 1/2, 2 and 4.
template <class T>
inline exact<T> operator+(exact<T> x, const exact<T> &y)
{
    x.add(y);
    return x;
}

// w is one of the rules' weights, a power of two from 1/4 to 4.
template <class T>
exact<T> operator*(T w, const exact<T> &x)
{
    const int e = int((bits<T>(w) & traits<T>::exponent_mask) >> (traits<T>::precision - 1));
    return x.scaled(e - traits<T>::bias);
}

extern template class exact<float>;
extern template class exact<double>;

} // namespace integ_detail

#endif
