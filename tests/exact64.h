// Exact arithmetic for the binary64 tests: signed integers of any length,
// doubles as integers in a fixed unit, and the correctly rounded double of a
// ratio of two integers.  Integer operations only (32-bit limbs, 64-bit
// intermediates), so the checks built on it round nothing themselves and run
// alike on every target, 32-bit ones included.
#ifndef INTEGRATE_TESTS_EXACT64_H
#define INTEGRATE_TESTS_EXACT64_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace exact64 {

class big {
public:
    big() = default;
    big(int64_t v) : neg_(v < 0)
    {
        const uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        set_magnitude(m);
    }
    static big of_unsigned(uint64_t v)
    {
        big r;
        r.set_magnitude(v);
        return r;
    }

    // v 2^shift for a finite double v; exact when shift >= 1074.
    static big of_double(double v, int shift)
    {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        const int e = int((u >> 52) & 0x7ff);
        uint64_t m = u & ((uint64_t(1) << 52) - 1);
        int p = shift - 1074; // the position of M's bit 0
        if (e != 0) {
            m |= uint64_t(1) << 52;
            p += e - 1;
        }
        big r = of_unsigned(m).shifted(p);
        r.neg_ = (u >> 63) != 0 && !r.is_zero();
        return r;
    }

    bool negative() const { return neg_; }
    bool is_zero() const { return mag_.empty(); }
    big abs() const
    {
        big r = *this;
        r.neg_ = false;
        return r;
    }
    big operator-() const
    {
        big r = *this;
        r.neg_ = !r.neg_ && !r.is_zero();
        return r;
    }

    // this 2^k, k >= 0.
    big shifted(int k) const
    {
        if (is_zero() || k == 0) {
            return *this;
        }
        big r;
        r.neg_ = neg_;
        r.mag_.assign(size_t(k / 32), 0u);
        const int s = k % 32;
        uint32_t carry = 0;
        for (const uint32_t limb : mag_) {
            r.mag_.push_back(s == 0 ? limb : (limb << s) | carry);
            carry = s == 0 ? 0 : limb >> (32 - s);
        }
        if (carry != 0) {
            r.mag_.push_back(carry);
        }
        return r;
    }

    friend big operator+(const big &x, const big &y)
    {
        if (x.neg_ == y.neg_) {
            big r;
            r.neg_ = x.neg_;
            r.mag_ = add(x.mag_, y.mag_);
            return r;
        }
        const int c = compare_magnitudes(x.mag_, y.mag_);
        if (c == 0) {
            return big();
        }
        big r;
        r.neg_ = c > 0 ? x.neg_ : y.neg_;
        r.mag_ = c > 0 ? subtract(x.mag_, y.mag_) : subtract(y.mag_, x.mag_);
        return r;
    }
    friend big operator-(const big &x, const big &y) { return x + (-y); }
    friend big operator*(const big &x, const big &y)
    {
        if (x.is_zero() || y.is_zero()) {
            return big();
        }
        big r;
        r.mag_.assign(x.mag_.size() + y.mag_.size(), 0u);
        for (size_t i = 0; i < x.mag_.size(); ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < y.mag_.size(); ++j) {
                const uint64_t t = uint64_t(x.mag_[i]) * y.mag_[j] + r.mag_[i + j] + carry;
                r.mag_[i + j] = uint32_t(t);
                carry = t >> 32;
            }
            r.mag_[i + y.mag_.size()] = uint32_t(carry);
        }
        r.trim();
        r.neg_ = x.neg_ != y.neg_;
        return r;
    }

    // -1, 0 or 1 as x <, ==, > y.
    friend int compare(const big &x, const big &y)
    {
        if (x.neg_ != y.neg_) {
            return x.neg_ ? -1 : 1;
        }
        const int c = compare_magnitudes(x.mag_, y.mag_);
        return x.neg_ ? -c : c;
    }
    friend bool operator<=(const big &x, const big &y) { return compare(x, y) <= 0; }
    friend bool operator==(const big &x, const big &y) { return compare(x, y) == 0; }

    // The number of bits of the magnitude.
    int bit_length() const
    {
        if (is_zero()) {
            return 0;
        }
        int top = 32 * int(mag_.size() - 1);
        for (uint32_t v = mag_.back(); v != 0; v >>= 1) {
            ++top;
        }
        return top;
    }

    // The two's complement of this in `count` 64-bit words, least
    // significant first (it must fit).
    std::vector<uint64_t> words(size_t count) const
    {
        std::vector<uint64_t> w(count, 0);
        for (size_t k = 0; k < mag_.size() && k / 2 < count; ++k) {
            w[k / 2] |= uint64_t(mag_[k]) << (32 * (k % 2));
        }
        if (neg_) {
            uint64_t carry = 1;
            for (uint64_t &v : w) {
                v = ~v + carry;
                carry = carry != 0 && v == 0 ? 1 : 0;
            }
        }
        return w;
    }

    // this / d for a small d > 0 that divides it.
    big divided_by(uint32_t d) const
    {
        big r = *this;
        uint64_t rem = 0;
        for (size_t k = r.mag_.size(); k-- > 0;) {
            const uint64_t cur = (rem << 32) | r.mag_[k];
            r.mag_[k] = uint32_t(cur / d);
            rem = cur % d;
        }
        r.trim();
        r.neg_ = r.neg_ && !r.is_zero();
        return r;
    }

    // q = floor(this / d) and whether a remainder is left, for this >= 0,
    // d > 0 and a quotient below 2^63.
    uint64_t divide(const big &d, bool &inexact) const
    {
        big rem = *this;
        uint64_t q = 0;
        for (int bit = 62; bit >= 0; --bit) {
            const big part = d.shifted(bit);
            if (part <= rem) {
                rem = rem - part;
                q |= uint64_t(1) << bit;
            }
        }
        inexact = !rem.is_zero();
        return q;
    }

private:
    void set_magnitude(uint64_t m)
    {
        mag_.clear();
        if (m != 0) {
            mag_.push_back(uint32_t(m));
        }
        if ((m >> 32) != 0) {
            mag_.push_back(uint32_t(m >> 32));
        }
    }
    void trim()
    {
        while (!mag_.empty() && mag_.back() == 0) {
            mag_.pop_back();
        }
    }
    static int compare_magnitudes(const std::vector<uint32_t> &x, const std::vector<uint32_t> &y)
    {
        if (x.size() != y.size()) {
            return x.size() < y.size() ? -1 : 1;
        }
        for (size_t k = x.size(); k-- > 0;) {
            if (x[k] != y[k]) {
                return x[k] < y[k] ? -1 : 1;
            }
        }
        return 0;
    }
    static std::vector<uint32_t> add(const std::vector<uint32_t> &x, const std::vector<uint32_t> &y)
    {
        std::vector<uint32_t> r(x.size() > y.size() ? x.size() : y.size(), 0u);
        uint64_t carry = 0;
        for (size_t k = 0; k < r.size(); ++k) {
            const uint64_t t = uint64_t(k < x.size() ? x[k] : 0) + (k < y.size() ? y[k] : 0) + carry;
            r[k] = uint32_t(t);
            carry = t >> 32;
        }
        if (carry != 0) {
            r.push_back(uint32_t(carry));
        }
        return r;
    }
    // |x| > |y|.
    static std::vector<uint32_t> subtract(const std::vector<uint32_t> &x, const std::vector<uint32_t> &y)
    {
        std::vector<uint32_t> r(x.size(), 0u);
        uint64_t borrow = 0;
        for (size_t k = 0; k < x.size(); ++k) {
            const uint64_t t = uint64_t(x[k]) - (k < y.size() ? y[k] : 0) - borrow;
            r[k] = uint32_t(t);
            borrow = (t >> 63) & 1u;
        }
        while (!r.empty() && r.back() == 0) {
            r.pop_back();
        }
        return r;
    }

    bool neg_ = false;
    std::vector<uint32_t> mag_; // least significant limb first, no zero limb on top
};

// The unit of the tests' exact sums: every double times a rule's weight (1/2
// at the least) is a whole number of 2^-1077.
constexpr int kSumShift = 1077;
// The unit of bounds, abscissae and results: 2^-1074.
constexpr int kValueShift = 1074;

// The spacing of the doubles just above |v| (finite), in units of 2^-1074.
inline big ulp_units(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    const int e = int((u >> 52) & 0x7ff);
    return big(1).shifted(e == 0 ? 0 : e - 1);
}

// The double nearest num / den (ties to even), den > 0: +-0 below half the
// smallest subnormal, +-inf from the overflow threshold on.
inline double nearest(const big &num, const big &den)
{
    if (num.is_zero()) {
        return 0.0;
    }
    const big p = num.abs();
    // p / den = q 2^e with q in [2^52, 2^53) (or below, subnormal).
    int e = p.bit_length() - den.bit_length() - 53;
    uint64_t q = 0;
    bool inexact = false, half = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (e < -1074) {
            e = -1074;
        }
        // q = floor(2 p / (den 2^e)): one bit more, for the rounding.
        const big n2 = e < 0 ? p.shifted(1 - e) : p.shifted(1);
        const big d2 = e > 0 ? den.shifted(e) : den;
        q = n2.divide(d2, inexact);
        if (q >= (uint64_t(1) << 54)) {
            ++e;
            continue;
        }
        break;
    }
    half = (q & 1u) != 0;
    q >>= 1;
    if (half && (inexact || (q & 1u) != 0)) {
        ++q;
    }
    if (q == (uint64_t(1) << 53)) {
        q >>= 1;
        ++e;
    }
    double r;
    if (e + 52 > 1023) {
        r = std::numeric_limits<double>::infinity();
    } else {
        r = std::ldexp(double(q), e); // exact: q has at most 53 bits, and subnormals are whole units
    }
    return num.negative() ? -r : r;
}

} // namespace exact64

#endif
