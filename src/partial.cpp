// Partials: a compensated integral's exact sum over some of its chunks, with
// what identifies the integral and the chunks, in either format.  Merging
// adds the sums as integers, so it is exact, associative and commutative;
// the result is the one rounding of integrate's compensated path (exact.h).

#include "arith.h"
#include "format.h"
#include "integrate.h"
#include "rules.h"

#include <cstdint>
#include <cstring>

namespace {

using integ_detail::bits;
using integ_detail::exact;
using integ_detail::format;
using integ_detail::from_bits;
using integ_detail::kRules;
using integ_detail::traits;

// The format of a partial type.
template <class P>
struct value_of;
template <>
struct value_of<integ_partial_t> {
    using type = float;
};
template <>
struct value_of<integ_partial64_t> {
    using type = double;
};

// The accumulation a format's partials hold: 16 lanes, chunks of
// INTEG_CHUNK points, the exact accumulator of exact.h.  Partials of another
// format never merge with these.
template <class T>
constexpr uint64_t tag()
{
    return format<T>::partial_tag | 12u; // and log2 of INTEG_CHUNK
}
static_assert(INTEG_CHUNK == 1u << 12, "the format names the chunk size");
static_assert(sizeof(integ_partial_t::sum) == exact<float>::words * 8 &&
                  sizeof(integ_partial64_t::sum) == exact<double>::words * 8,
              "a partial's sum holds the exact accumulator");
static_assert(sizeof(integ_partial_t) == 12 * 8 && sizeof(integ_partial64_t) == 42 * 8,
              "the partials are plain words");

// The bounds as a partial records them.
void set_bounds(integ_partial_t &p, float a, float b) { p.bounds = (uint64_t(bits(a)) << 32) | bits(b); }
void set_bounds(integ_partial64_t &p, double a, double b)
{
    p.a = bits(a);
    p.b = bits(b);
}
void get_bounds(const integ_partial_t &p, float &a, float &b)
{
    a = from_bits(uint32_t(p.bounds >> 32));
    b = from_bits(uint32_t(p.bounds));
}
void get_bounds(const integ_partial64_t &p, double &a, double &b)
{
    a = from_bits<double>(p.a);
    b = from_bits<double>(p.b);
}

// The sums of k and of k^2 over 0 <= k < m, mod 2^64 (k(k-1)/2 and
// (m-1)m(2m-1)/6 formed with the division done first, where it is exact).
uint64_t index_sum(uint64_t m)
{
    if (m == 0) {
        return 0;
    }
    return m % 2 == 0 ? (m / 2) * (m - 1) : m * ((m - 1) / 2);
}
uint64_t square_sum(uint64_t m)
{
    if (m == 0) {
        return 0;
    }
    uint64_t x = m - 1, y = m, z = 2 * m - 1; // one of x, y is even; one of x, y, z divisible by 3
    if (x % 2 == 0) {
        x /= 2;
    } else {
        y /= 2;
    }
    if (x % 3 == 0) {
        x /= 3;
    } else if (y % 3 == 0) {
        y /= 3;
    } else {
        z /= 3;
    }
    return x * y * z;
}

template <class P>
bool same_integral(const P &x, const P &y)
{
    P u = x, v = y; // everything but the sum, the flags and the chunks
    std::memset(u.sum, 0, sizeof u.sum);
    std::memset(v.sum, 0, sizeof v.sum);
    u.specials = v.specials = 0;
    u.chunks = v.chunks = u.index_sum = v.index_sum = u.square_sum = v.square_sum = 0;
    return std::memcmp(&u, &v, sizeof u) == 0;
}

template <class T>
uint64_t chunk_count(const integ_rule_t &rule, uint64_t n)
{
    uint32_t r;
    std::memcpy(&r, &rule, sizeof r);
    if (n == 0 || n > integ_detail::max_count<T>() || r >= integ_detail::kRuleCount) {
        return 0;
    }
    return kRules[r].chunks(n);
}

template <class P>
integ_status_t merge(P *into, const P *from)
{
    if (into == nullptr || from == nullptr) {
        return INTEG_ERR_BAD_ARGS;
    }
    using T = typename value_of<P>::type;
    const P y = *from; // into may be from
    if (y.n == 0) {
        return INTEG_OK;
    }
    if (into->n == 0) {
        *into = y;
        return INTEG_OK;
    }
    if (!same_integral(*into, y) || (into->integral >> 32) != tag<T>()) {
        return INTEG_ERR_PARTIAL;
    }
    P x = *into;
    uint64_t carry = 0;
    for (int k = 0; k < exact<T>::words; ++k) {
        const uint64_t s = x.sum[k] + carry;
        const uint64_t c1 = s < carry ? 1 : 0;
        x.sum[k] = s + y.sum[k];
        carry = c1 + (x.sum[k] < s ? 1 : 0);
    }
    x.specials |= y.specials;
    x.chunks += y.chunks;
    x.index_sum += y.index_sum;
    x.square_sum += y.square_sum;
    *into = x;
    return INTEG_OK;
}

template <class T, class P>
integ_status_t result(const P *p, T *out)
{
    if (p == nullptr || out == nullptr) {
        return INTEG_ERR_BAD_ARGS;
    }
    const P x = *p;
    const uint32_t rule = uint32_t(x.integral);
    T a, b;
    get_bounds(x, a, b);
    // Only what integrate_partial can have written: a known format and rule,
    // a valid integral, flags it sets.
    if ((x.integral >> 32) != tag<T>() || rule >= integ_detail::kRuleCount || x.n == 0 ||
        x.n > integ_detail::max_count<T>() || !(b > a) || (kRules[rule].even && (x.n & 1u) != 0) ||
        x.specials > 7) {
        return INTEG_ERR_PARTIAL;
    }
    // The weighted sum is a multiple of the values' finest spacing (half of
    // it with trapezoid's halved ends), 2^3 units, and below 2^(bits
    // needed) in magnitude (every point at most 4 times the largest finite
    // value): the top bits of the accumulator are copies of the sign.
    constexpr int spacing = exact<T>::unit_shift - traits<T>::denorm_shift;
    const uint64_t low_bits = (uint64_t(1) << (spacing + kRules[rule].lowest_weight)) - 1;
    constexpr int copies = 64 * exact<T>::words -
                           (traits<T>::max_exponent + 2 + exact<T>::unit_shift + traits<T>::count_bits);
    static_assert(copies >= 2 && copies < 64, "the sign's copies fit the top word");
    const uint64_t top = x.sum[exact<T>::words - 1] >> (64 - copies);
    if ((x.sum[0] & low_bits) != 0 || (top != 0 && top != (uint64_t(1) << copies) - 1)) {
        return INTEG_ERR_PARTIAL;
    }
    const uint64_t chunks = kRules[rule].chunks(x.n);
    if (x.chunks != chunks || x.index_sum != index_sum(chunks) || x.square_sum != square_sum(chunks)) {
        return INTEG_ERR_PARTIAL;
    }
    const exact<T> value = exact<T>::from_words(x.sum, uint32_t(x.specials));
    *out = value.times_width_over(a, b, x.n, kRules[rule].divisor);
    return INTEG_OK;
}

} // namespace

namespace integ_detail {

template <class T>
void store_partial(const partial_target<T> &t, const exact<T> &value, T a, T b, uint64_t n)
{
    typename format<T>::partial_t p;
    value.to_words(p.sum);
    p.specials = value.specials();
    p.integral = (tag<T>() << 32) | t.rule;
    set_bounds(p, a, b);
    p.n = n;
    const uint64_t first = t.first_chunk, last = first + t.chunk_count;
    p.chunks = t.chunk_count;
    p.index_sum = index_sum(last) - index_sum(first);
    p.square_sum = square_sum(last) - square_sum(first);
    *t.p = p;
}

template void store_partial<float>(const partial_target<float> &, const exact<float> &, float, float,
                                   uint64_t);
template void store_partial<double>(const partial_target<double> &, const exact<double> &, double,
                                    double, uint64_t);

} // namespace integ_detail

uint32_t integ_chunk_count(integ_rule_t rule, uint32_t n) { return uint32_t(chunk_count<float>(rule, n)); }

uint64_t integ_chunk_count64(integ_rule_t rule, uint64_t n) { return chunk_count<double>(rule, n); }

integ_status_t integ_partial_merge(integ_partial_t *into, const integ_partial_t *from)
{
    return merge(into, from);
}

integ_status_t integ_partial64_merge(integ_partial64_t *into, const integ_partial64_t *from)
{
    return merge(into, from);
}

integ_status_t integ_partial_result(const integ_partial_t *p, float *out) { return result<float>(p, out); }

integ_status_t integ_partial64_result(const integ_partial64_t *p, double *out)
{
    return result<double>(p, out);
}
