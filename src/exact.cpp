// The exact accumulator's slow parts: scaling, conversion to and from the
// words of integ_partial_t, and the one rounding of a result.  Each runs
// once per call or merge, so they favour plainness over speed.  All of it
// is integer arithmetic: its bits cannot depend on the build.

#include "exact.h"

#include <cstdint>
#include <cstring>

namespace integ_detail {

namespace {

constexpr int kUnits = exact::limbs;   // 32-bit limbs of the sum
constexpr int kProduct = 2 * kUnits;   // limbs of the sum times b - a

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

// x = -x (0 - x), on at most kUnits limbs.
void negate(uint32_t *x, int size)
{
    uint32_t zero[kUnits] = {};
    subtract(zero, x, size);
    std::memcpy(x, zero, sizeof(uint32_t) * size);
}

// A finite float as a two's complement integer in units of 2^-149 (the
// float grid's finest spacing): M * 2^(e - 1) for the encoded exponent e.
void float_units(float v, uint32_t *x, int size)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    const uint32_t e = (u >> 23) & 0xffu;
    uint64_t m = u & 0x7fffffu;
    int p = 0;
    if (e != 0) {
        m |= 0x800000u;
        p = int(e) - 1;
    }
    for (int k = 0; k < size; ++k) {
        x[k] = 0;
    }
    const uint64_t wide = m << (p % 32);
    x[p / 32] = uint32_t(wide);
    x[p / 32 + 1] = uint32_t(wide >> 32);
    if ((u >> 31) != 0) {
        negate(x, size);
    }
}

// q = q / d over `size` limbs, returning the remainder.
uint32_t divide(uint32_t *q, int size, uint32_t d)
{
    uint64_t rem = 0;
    for (int k = size - 1; k >= 0; --k) {
        const uint64_t cur = (rem << 32) | q[k];
        q[k] = uint32_t(cur / d);
        rem = cur % d;
    }
    return uint32_t(rem);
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

} // namespace

exact exact::scaled(int w) const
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

exact operator*(float w, const exact &x)
{
    uint32_t u;
    std::memcpy(&u, &w, sizeof u);
    return x.scaled(int((u >> 23) & 0xffu) - 127);
}

void exact::to_words(uint64_t words[5]) const
{
    exact r = *this;
    r.normalize();
    for (int j = 0; j < 5; ++j) {
        words[j] = uint64_t(uint32_t(r.limb_[2 * j])) | (uint64_t(uint32_t(r.limb_[2 * j + 1])) << 32);
    }
}

exact exact::from_words(const uint64_t words[5], uint32_t specials)
{
    exact r;
    for (int j = 0; j < 5; ++j) {
        r.limb_[2 * j] = int64_t(words[j] & 0xffffffffu);
        r.limb_[2 * j + 1] = int64_t(words[j] >> 32);
    }
    r.limb_[limbs - 1] = int64_t(int32_t(uint32_t(words[4] >> 32))); // the sign limb
    r.specials_ = specials;
    return r;
}

float exact::times_width_over(float a, float b, uint32_t n, uint32_t d) const
{
    const float nan = from_bits(0x7fc00000u), inf = from_bits(0x7f800000u);
    if ((specials_ & has_nan) != 0 || (specials_ & (has_pos_inf | has_neg_inf)) == (has_pos_inf | has_neg_inf)) {
        return nan;
    }
    if ((specials_ & has_pos_inf) != 0) {
        return inf;
    }
    if ((specials_ & has_neg_inf) != 0) {
        return -inf;
    }

    // |S| as ten limbs, and its sign.
    exact r = *this;
    r.normalize();
    uint32_t s[kUnits];
    for (int k = 0; k < kUnits; ++k) {
        s[k] = uint32_t(r.limb_[k]);
    }
    const bool negative = r.limb_[kUnits - 1] < 0;
    if (negative) {
        negate(s, kUnits);
    }
    bool zero_sum = true;
    for (const uint32_t limb : s) {
        zero_sum = zero_sum && limb == 0;
    }

    // An infinite bound: h is infinite, and the product is IEEE's.
    const uint32_t width_inf = 0x7f800000u;
    uint32_t ua, ub;
    std::memcpy(&ua, &a, sizeof ua);
    std::memcpy(&ub, &b, sizeof ub);
    if ((ua & 0x7fffffffu) == width_inf || (ub & 0x7fffffffu) == width_inf) {
        return zero_sum ? nan : negative ? -inf : inf;
    }
    if (zero_sum) {
        return 0.0f;
    }

    // Nearly always binary64 decides the rounding: S, b - a and the
    // quotient each within 2^-49 of their exact values, all within the
    // normal range of binary64.  Where the float nearest the lower and the
    // upper end of a 2^-45 margin is the same, it is the correctly rounded
    // value; otherwise (near a tie or a float's boundary) the exact path
    // below decides.
    {
        double sd = 0.0;
        for (int k = kUnits - 1; k >= 0; --k) {
            sd = sd * 4294967296.0 + double(s[k]);
        }
        sd = sd * 0x1p-152;
        const double v = ((sd * (double(b) - double(a))) / double(n)) / double(d);
        const float lo = float(v * (1.0 - 0x1p-45)), hi = float(v * (1.0 + 0x1p-45));
        if (lo == hi) {
            return negative ? -lo : lo;
        }
    }

    // b - a > 0 exactly, in units of 2^-149 (below 2^279: nine limbs).
    uint32_t width[kUnits], low[kUnits];
    float_units(b, width, kUnits);
    float_units(a, low, kUnits);
    subtract(width, low, kUnits);

    // P = |S| (b - a), in units of 2^-152 * 2^-149 = 2^-301.  Most limbs of
    // both are zero: only the used ones are multiplied.
    const int s_used = used(s, kUnits), w_used = used(width, kUnits);
    uint32_t p[kProduct] = {};
    for (int i = 0; i < s_used; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < w_used; ++j) {
            const uint64_t t = uint64_t(s[i]) * width[j] + p[i + j] + carry;
            p[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        p[i + w_used] = uint32_t(carry);
    }
    const int p_used = used(p, kProduct);

    // Q = floor(P / (n d)); the remainders tell whether the quotient is exact.
    bool inexact = divide(p, p_used, n) != 0;
    if (d != 1) {
        inexact = divide(p, p_used, d) != 0 || inexact;
    }

    // Round Q * 2^-301 to nearest, ties to even: 24 bits, or down to the
    // subnormal spacing 2^-149 (bit 152 of Q).
    const int q_used = used(p, p_used);
    int top = q_used * 32 - 1;
    while (top >= 0 && !bit(p, kProduct, top)) {
        --top;
    }
    const int lowest = top - 23 > 152 ? top - 23 : 152;
    uint64_t m = 0;
    for (int i = top; i >= lowest; --i) {
        m = (m << 1) | (bit(p, kProduct, i) ? 1u : 0u);
    }
    const bool half = bit(p, kProduct, lowest - 1);
    const bool rest = inexact || any_below(p, lowest - 1);
    if (half && (rest || (m & 1u) != 0)) {
        ++m;
    }
    int shift = lowest;
    if (m == (uint64_t(1) << 24)) {
        m >>= 1;
        ++shift;
    }
    uint32_t u;
    if (m >= (uint64_t(1) << 23)) {
        const int biased = shift - 151;
        u = biased >= 255 ? width_inf : (uint32_t(biased) << 23) | uint32_t(m - (uint64_t(1) << 23));
    } else {
        u = uint32_t(m); // subnormal, or zero when the value is below 2^-150
    }
    return from_bits(u | (negative ? 0x80000000u : 0u));
}

} // namespace integ_detail
