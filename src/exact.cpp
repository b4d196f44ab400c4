// The exact accumulator's slow parts: scaling, conversion to and from the
// words of the partials, and the one rounding of a result.  Each runs once
// per call or merge, so they favour plainness over speed.  The rounding
// decides in double-double where that is certain and in integers otherwise,
// so its bits cannot depend on the build.

#include "exact.h"

#include <cstdint>
#include <cstring>

namespace integ_detail {

namespace {

// x -= y on two's complement numbers of `size` 32-bit limbs.
void subtract(uint32_t *x, const uint32_t *y, int size)
{
    uint64_t borrow = 0;
    for (int k = 0; k < size; ++k) {
        const uint64_t d = uint64_t(x[k]) - y[k] - borrow;
        x[k] = uint32_t(d);
        borrow = (d >> 63) & 1u;
    }
}

// x = -x (0 - x).
void negate(uint32_t *x, int size)
{
    uint64_t borrow = 0;
    for (int k = 0; k < size; ++k) {
        const uint64_t d = 0 - uint64_t(x[k]) - borrow;
        x[k] = uint32_t(d);
        borrow = (d >> 63) & 1u;
    }
}

// A finite value as a two's complement integer in units of 2^-denorm_shift
// (the format's finest spacing): M * 2^(e - 1) for the encoded exponent e.
template <class T>
void value_units(T v, uint32_t *x, int size)
{
    using fmt = traits<T>;
    const typename fmt::bits_t u = bits<T>(v);
    const int e = int((u & fmt::exponent_mask) >> (fmt::precision - 1));
    uint64_t m = uint64_t(u & fmt::fraction_mask);
    int p = 0;
    if (e != 0) {
        m |= uint64_t(fmt::lowest_exponent);
        p = e - 1;
    }
    for (int k = 0; k < size; ++k) {
        x[k] = 0;
    }
    for (int piece = 0; piece < (fmt::precision + 31) / 32; ++piece) {
        const uint64_t wide = ((m >> (32 * piece)) & 0xffffffffu) << (p % 32);
        const int k = p / 32 + piece;
        const uint64_t lo = uint64_t(x[k]) + uint32_t(wide);
        x[k] = uint32_t(lo);
        x[k + 1] = uint32_t(uint64_t(x[k + 1]) + (wide >> 32) + (lo >> 32));
    }
    if ((u & fmt::sign_mask) != 0) {
        negate(x, size);
    }
}

// q = q / d over `size` limbs, returning whether a remainder is left.
bool divide(uint32_t *q, int size, uint64_t d)
{
    if (d <= 0xffffffffu) {
        uint64_t rem = 0;
        for (int k = size - 1; k >= 0; --k) {
            const uint64_t cur = (rem << 32) | q[k];
            q[k] = uint32_t(cur / d);
            rem = cur % d;
        }
        return rem != 0;
    }
    // A divisor of more than 32 bits (d <= 2^63, so 2 rem + 1 < 2^64): bit
    // by bit, which only counts of more than 2^32 points pay for.
    uint64_t rem = 0;
    for (int k = size - 1; k >= 0; --k) {
        uint32_t out = 0;
        for (int i = 31; i >= 0; --i) {
            rem = (rem << 1) | ((q[k] >> i) & 1u);
            out <<= 1;
            if (rem >= d) {
                rem -= d;
                out |= 1u;
            }
        }
        q[k] = out;
    }
    return rem != 0;
}

// The number of limbs up to the highest nonzero one.
int used(const uint32_t *x, int size)
{
    while (size > 0 && x[size - 1] == 0) {
        --size;
    }
    return size;
}

bool bit(const uint32_t *x, int size, int i)
{
    return i >= 0 && i / 32 < size && ((x[i / 32] >> (i % 32)) & 1u) != 0;
}

// Any bit of x below position i set?
bool any_below(const uint32_t *x, int i)
{
    for (int k = 0; k < i / 32; ++k) {
        if (x[k] != 0) {
            return true;
        }
    }
    return i % 32 != 0 && (x[i / 32] & ((uint32_t(1) << (i % 32)) - 1)) != 0;
}

// The binary exponent of a positive finite double: v = m 2^e, 1 <= m < 2.
int exponent_of(double v)
{
    int e = int((bits(v) >> 52) & 0x7ffu);
    if (e == 0) { // subnormal: v 2^64 is normal
        return exponent_of(v * 0x1p64) - 64;
    }
    return e - 1023;
}

// v 2^e, exactly where the result is a normal double.
double scale(double v, int e)
{
    while (e > 1000) {
        v *= power2(1000);
        e -= 1000;
    }
    while (e < -1000) {
        v *= power2(-1000);
        e += 1000;
    }
    return v * power2(e);
}

// x = (hi, lo) with hi brought into [1, 2): x 2^-e.
dd normalized(dd x, int &e)
{
    e = exponent_of(x.hi);
    return {scale(x.hi, -e), scale(x.lo, -e)};
}

// The correctly rounded value of |S| (b - a) / (n d) in the normal range of
// T, decided in double-double, or false where that cannot be certain: near
// a tie, or out of the normal range.  s holds |S|, used limbs of it.
template <class T>
bool round_quickly(const uint32_t *s, int s_used, T a, T b, uint64_t n, uint32_t d, T &out)
{
    using fmt = traits<T>;
    // |S| from its top four limbs, within 2^-96 of it: exact pairs of two
    // limbs each, added.
    const auto limb = [&](int k) { return k >= 0 ? double(s[k]) : 0.0; };
    const int t = s_used - 1;
    const dd top = two_sum(limb(t) * 0x1p32, limb(t - 1));
    const dd next = two_sum(limb(t - 2) * 0x1p32, limb(t - 3));
    int e_s;
    const dd sum = normalized(dd_add({top.hi * 0x1p64, top.lo * 0x1p64}, next), e_s);
    e_s += 32 * (t - 3) - exact<T>::unit_shift;

    // b - a, exact in double-double but near the top of binary64, where the
    // bounds are quartered first (a subnormal bound then loses bits far
    // below 2^-96 of the width).
    const double big = double(a) < 0 ? -double(a) : double(a), big_b = double(b) < 0 ? -double(b) : double(b);
    const int quarter = (big > 0x1p1020 || big_b > 0x1p1020) ? 2 : 0;
    const double sc = quarter != 0 ? 0.25 : 1.0;
    int e_w;
    const dd width = normalized(two_sum(double(b) * sc, -(double(a) * sc)), e_w);
    e_w += quarter;

    const dd count = dd_index(n, 0.0);
    dd q = dd_div(dd_mul(sum, width), count); // within about 2^-100 of the exact quotient
    if (d != 1) {
        q = dd_div(q, dd{double(d), 0.0});
    }
    const int e = e_s + e_w; // the value is q 2^e, q in [2^-65, 4)

    // q rounded to the format's precision at its own scale, and how far the
    // exact value may lie from it.
    const double x0 = double(T(q.hi));
    const double off = (q.hi - x0) + q.lo;
    const double margin = q.hi * 0x1p-95;
    const int ex = exponent_of(x0);
    if (ex + e < 2 - fmt::bias || ex + e > fmt::bias - 1) {
        return false; // subnormal, overflowing, or too close to either
    }
    double half = power2(ex - fmt::precision); // half the spacing above x0
    if (off < 0 && x0 == power2(ex)) {
        half *= 0.5; // below a power of two the spacing halves
    }
    if (!((off < 0 ? -off : off) + margin < half)) {
        return false;
    }
    out = T(scale(x0, e));
    return true;
}

} // namespace

template <class T>
exact<T> exact<T>::scaled(int w) const
{
    exact r = *this;
    r.normalize();
    if (w >= 0) {
        for (int k = 0; k < limbs; ++k) {
            r.limb_[k] *= int64_t(1) << w;
        }
    } else {
        // From the top down, each limb's low bits move into the limb below.
        const int s = -w;
        const int64_t mask = (int64_t(1) << s) - 1;
        for (int k = limbs - 1; k >= 1; --k) {
            const int64_t low = r.limb_[k] & mask; // the floor remainder, also when negative
            r.limb_[k] = (r.limb_[k] - low) / (int64_t(1) << s);
            r.limb_[k - 1] += low * 4294967296;
        }
        r.limb_[0] /= int64_t(1) << s; // exact: the value is a multiple of 2^s units
    }
    r.normalize();
    return r;
}

template <class T>
void exact<T>::to_words(uint64_t out[words]) const
{
    exact r = *this;
    r.normalize();
    for (int j = 0; j < words; ++j) {
        out[j] = uint64_t(uint32_t(r.limb_[2 * j])) | (uint64_t(uint32_t(r.limb_[2 * j + 1])) << 32);
    }
}

template <class T>
exact<T> exact<T>::from_words(const uint64_t in[words], uint32_t specials)
{
    exact r;
    for (int j = 0; j < words; ++j) {
        r.limb_[2 * j] = int64_t(in[j] & 0xffffffffu);
        r.limb_[2 * j + 1] = int64_t(in[j] >> 32);
    }
    r.limb_[limbs - 1] = int64_t(int32_t(uint32_t(in[words - 1] >> 32))); // the sign limb
    r.specials_ = specials;
    return r;
}

template <class T>
T exact<T>::times_width_over(T a, T b, uint64_t n, uint32_t d) const
{
    using bits_t = typename fmt::bits_t;
    const T nan = from_bits<T>(fmt::exponent_mask | (bits_t(1) << (fmt::precision - 2)));
    const T inf = from_bits<T>(fmt::exponent_mask);
    if ((specials_ & has_nan) != 0 || (specials_ & (has_pos_inf | has_neg_inf)) == (has_pos_inf | has_neg_inf)) {
        return nan;
    }
    if ((specials_ & has_pos_inf) != 0) {
        return inf;
    }
    if ((specials_ & has_neg_inf) != 0) {
        return -inf;
    }

    // |S| and its sign.
    exact r = *this;
    r.normalize();
    uint32_t s[limbs];
    for (int k = 0; k < limbs; ++k) {
        s[k] = uint32_t(r.limb_[k]);
    }
    const bool negative = r.limb_[limbs - 1] < 0;
    if (negative) {
        negate(s, limbs);
    }
    const int s_used = used(s, limbs);

    // An infinite bound: h is infinite, and the product is IEEE's.
    if ((bits<T>(a) & ~fmt::sign_mask) == fmt::exponent_mask || (bits<T>(b) & ~fmt::sign_mask) == fmt::exponent_mask) {
        return s_used == 0 ? nan : negative ? -inf : inf;
    }
    if (s_used == 0) {
        return T(0);
    }

    T quick;
    if (round_quickly<T>(s, s_used, a, b, n, d, quick)) {
        return negative ? -quick : quick;
    }

    // b - a > 0 exactly, in units of 2^-denorm_shift.
    uint32_t width[limbs], low[limbs];
    value_units<T>(b, width, limbs);
    value_units<T>(a, low, limbs);
    subtract(width, low, limbs);

    // P = |S| (b - a), in units of 2^-(unit_shift + denorm_shift).  Only the
    // used limbs of both are multiplied.
    constexpr int product = 2 * limbs;
    const int w_used = used(width, limbs);
    uint32_t p[product] = {};
    for (int i = 0; i < s_used; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < w_used; ++j) {
            const uint64_t t = uint64_t(s[i]) * width[j] + p[i + j] + carry;
            p[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        p[i + w_used] = uint32_t(carry);
    }
    const int p_used = used(p, product);

    // Q = floor(P / (n d)); the remainders tell whether the quotient is exact.
    bool inexact = divide(p, p_used, n);
    if (d != 1) {
        inexact = divide(p, p_used, d) || inexact;
    }

    // Round Q to nearest, ties to even: `precision` bits, or down to the
    // subnormal spacing (bit unit_shift of Q).
    const int q_used = used(p, p_used);
    int top = q_used * 32 - 1;
    while (top >= 0 && !bit(p, product, top)) {
        --top;
    }
    const int lowest = top - (fmt::precision - 1) > unit_shift ? top - (fmt::precision - 1) : unit_shift;
    uint64_t m = 0;
    for (int i = top; i >= lowest; --i) {
        m = (m << 1) | (bit(p, product, i) ? 1u : 0u);
    }
    const bool half = bit(p, product, lowest - 1);
    const bool rest = inexact || any_below(p, lowest - 1);
    if (half && (rest || (m & 1u) != 0)) {
        ++m;
    }
    int shift = lowest;
    if (m == (uint64_t(1) << fmt::precision)) {
        m >>= 1;
        ++shift;
    }
    bits_t u;
    if (m >= uint64_t(fmt::lowest_exponent)) {
        // m 2^(shift - unit_shift - denorm_shift) with the biased exponent below.
        const int biased = shift - unit_shift - fmt::denorm_shift + fmt::bias + fmt::precision - 1;
        u = biased >= int(fmt::max_biased) ? fmt::exponent_mask
                                            : (bits_t(biased) << (fmt::precision - 1)) |
                                                  bits_t(m - uint64_t(fmt::lowest_exponent));
    } else {
        u = bits_t(m); // subnormal, or zero when the value is below half the finest spacing
    }
    return from_bits<T>(u | (negative ? fmt::sign_mask : bits_t(0)));
}

template class exact<float>;
template class exact<double>;

} // namespace integ_detail
