// The two formats the library integrates in, binary32 (float) and binary64
// (double), described once: what the rules, the arithmetics, the exact
// accumulator, the partials and the vector loops need to know of a format.
// Everything else is written once over the format.
//
// Also the double-double arithmetic (a value as the unevaluated sum of two
// doubles) that binary64's abscissae and roundings need, where binary32 uses
// binary64.  Every line is one IEEE-754 operation rounded to nearest, in the
// order written (the build passes -ffp-contract=off): no fused multiply-add.
#ifndef INTEGRATE_FORMAT_H
#define INTEGRATE_FORMAT_H

#include "integrate.h"

#include <cstdint>
#include <cstring>

// For the hot path's small functions, which the compiler's size heuristics
// would otherwise leave out of line in some instantiations.
#if defined(__GNUC__) || defined(__clang__)
#define INTEG_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define INTEG_ALWAYS_INLINE inline
#endif

namespace integ_detail {

template <class T>
struct format;

template <>
struct format<float> {
    using bits_t = uint32_t;
    using count_t = uint32_t;              // the type of n in the API
    using integrand = integrand_f;
    using batch_integrand = integrand_batch_f;
    using partial_t = integ_partial_t;
    static constexpr int precision = 24;   // significand bits, the hidden one included
    static constexpr int exponent_bits = 8;
    static constexpr int bias = 127;
    static constexpr int max_exponent = 128; // every finite value is below 2^max_exponent
    static constexpr int denorm_shift = 149; // the finest spacing is 2^-denorm_shift
    static constexpr int count_bits = 32;    // n < 2^count_bits
    static constexpr uint64_t partial_tag = 0x49510000u; // "IQ": in integ_partial_t.integral
};

template <>
struct format<double> {
    using bits_t = uint64_t;
    using count_t = uint64_t;
    using integrand = integrand64_f;
    using batch_integrand = integrand64_batch_f;
    using partial_t = integ_partial64_t;
    static constexpr int precision = 53;
    static constexpr int exponent_bits = 11;
    static constexpr int bias = 1023;
    static constexpr int max_exponent = 1024;
    static constexpr int denorm_shift = 1074;
    static constexpr int count_bits = 64;
    static constexpr uint64_t partial_tag = 0x49440000u; // "ID"
};

// Derived facts, the same for every format.
template <class T>
struct traits : format<T> {
    using typename format<T>::bits_t;
    static constexpr int total_bits = int(sizeof(bits_t)) * 8;
    static constexpr bits_t sign_mask = bits_t(1) << (total_bits - 1);
    static constexpr bits_t exponent_mask = ((bits_t(1) << format<T>::exponent_bits) - 1)
                                            << (format<T>::precision - 1);
    static constexpr bits_t fraction_mask = (bits_t(1) << (format<T>::precision - 1)) - 1;
    static constexpr bits_t lowest_exponent = bits_t(1) << (format<T>::precision - 1);
    static constexpr unsigned max_biased = (1u << format<T>::exponent_bits) - 1; // inf and NaN
};

// A value's bits and back.
template <class T>
inline typename format<T>::bits_t bits(T v)
{
    typename format<T>::bits_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

template <class T>
inline T from_bits(typename format<T>::bits_t u)
{
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

inline uint32_t bits(float v) { return bits<float>(v); }
inline uint64_t bits(double v) { return bits<double>(v); }
inline float from_bits(uint32_t u) { return from_bits<float>(u); }

// 2^e as a double, for -1022 <= e <= 1023.
inline double power2(int e) { return from_bits<double>(uint64_t(e + 1023) << 52); }

// The double-double arithmetic.  A pair (hi, lo) stands for hi + lo.
struct dd {
    double hi, lo;
};

// hi + lo = x + y exactly, hi the rounded sum (Knuth; no condition on the
// magnitudes, no branch).
inline dd two_sum(double x, double y)
{
    const double s = x + y;
    const double v = s - x;
    return {s, (x - (s - v)) + (y - v)};
}

// The same when |x| >= |y| or x is 0 (Dekker).
inline dd fast_two_sum(double x, double y)
{
    const double s = x + y;
    return {s, y - (s - x)};
}

// hi + lo = x * y exactly (Dekker and Veltkamp, without a fused
// multiply-add), while |x|, |y| <= 2^995 and the product's low part is not
// subnormal.
inline dd two_prod(double x, double y)
{
    const auto split = [](double v) {
        const double c = 134217729.0 * v; // 2^27 + 1
        const double high = c - (c - v);
        return dd{high, v - high};
    };
    const double p = x * y;
    const dd xs = split(x), ys = split(y);
    return {p, (((xs.hi * ys.hi - p) + xs.hi * ys.lo) + xs.lo * ys.hi) + xs.lo * ys.lo};
}

// k + shift exactly, for any 64-bit k and shift 0 or 1/2.
inline dd dd_index(uint64_t k, double shift)
{
    const uint64_t low = k & 0xfffffu;
    return two_sum(double(k - low), double(low) + shift);
}

// Within about 2^-104 of the exact product.
inline dd dd_mul(const dd &x, const dd &y)
{
    const dd p = two_prod(x.hi, y.hi);
    return fast_two_sum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

// Within about 2^-104 of the exact quotient.
inline dd dd_div(const dd &d, const dd &n)
{
    const double q1 = d.hi / n.hi;
    const dd p = two_prod(q1, n.hi);
    const double p_lo = p.lo + q1 * n.lo;
    const dd r = two_sum(d.hi, -p.hi);
    const double r_lo = (r.lo - p_lo) + d.lo;
    return fast_two_sum(q1, (r.hi + r_lo) / n.hi);
}

// x + y, within about 2^-105 of it.
inline dd dd_add(double x, const dd &y)
{
    const dd s = two_sum(x, y.hi);
    return fast_two_sum(s.hi, s.lo + y.lo);
}

// x + y, within about 2^-104 of |x| + |y| (the sloppy sum: of x + y itself
// where x and y share a sign).
inline dd dd_add(const dd &x, const dd &y)
{
    const dd s = two_sum(x.hi, y.hi);
    return fast_two_sum(s.hi, s.lo + (x.lo + y.lo));
}

} // namespace integ_detail

#endif
