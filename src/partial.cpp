// Partials: a compensated integral's exact sum over some of its chunks, with
// what identifies the integral and the chunks.  Merging adds the sums as
// 320-bit integers, so it is exact, associative and commutative; the result
// is the one rounding of integrate's compensated path (exact.h).

#include "arith.h"
#include "integrate.h"

#include <cstdint>
#include <cstring>

namespace {

// The accumulation this library's partials hold: 16 lanes, chunks of
// INTEG_CHUNK points, 320 bits in units of 2^-152.  Partials of another
// format never merge with these.
constexpr uint64_t kFormat = 0x49510000u | 12u; // "IQ", log2 of INTEG_CHUNK
static_assert(INTEG_CHUNK == 1u << 12, "the format names the chunk size");

using integ_detail::bits;
using integ_detail::from_bits;

uint64_t points(uint32_t rule, uint32_t n) { return rule == INTEG_MIDPOINT ? n : uint64_t(n) + 1; }

// The sums of k and of k^2 over 0 <= k < m (m <= 2^20 + 1: no overflow).
uint64_t index_sum(uint64_t m) { return m == 0 ? 0 : m * (m - 1) / 2; }
uint64_t square_sum(uint64_t m) { return m == 0 ? 0 : (m - 1) * m * (2 * m - 1) / 6; }

bool same_integral(const integ_partial_t &x, const integ_partial_t &y)
{
    return x.integral == y.integral && x.bounds == y.bounds && x.n == y.n;
}

} // namespace

namespace integ_detail {

void store_partial(const partial_target &t, const exact &value, float a, float b, uint32_t n)
{
    integ_partial_t p;
    value.to_words(p.sum);
    p.specials = value.specials();
    p.integral = (kFormat << 32) | t.rule;
    p.bounds = (uint64_t(bits(a)) << 32) | bits(b);
    p.n = n;
    const uint64_t first = t.first_chunk, last = first + t.chunk_count;
    p.chunks = t.chunk_count;
    p.index_sum = index_sum(last) - index_sum(first);
    p.square_sum = square_sum(last) - square_sum(first);
    *t.p = p;
}

} // namespace integ_detail

uint32_t integ_chunk_count(integ_rule_t rule, uint32_t n)
{
    uint32_t r;
    std::memcpy(&r, &rule, sizeof r);
    if (n == 0 || r > INTEG_SIMPSON) {
        return 0;
    }
    return uint32_t((points(r, n) + INTEG_CHUNK - 1) / INTEG_CHUNK);
}

integ_status_t integ_partial_merge(integ_partial_t *into, const integ_partial_t *from)
{
    if (into == nullptr || from == nullptr) {
        return INTEG_ERR_BAD_ARGS;
    }
    const integ_partial_t y = *from; // into may be from
    if (y.n == 0) {
        return INTEG_OK;
    }
    if (into->n == 0) {
        *into = y;
        return INTEG_OK;
    }
    if (!same_integral(*into, y) || (into->integral >> 32) != kFormat) {
        return INTEG_ERR_PARTIAL;
    }
    integ_partial_t x = *into;
    uint64_t carry = 0;
    for (int k = 0; k < 5; ++k) {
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

integ_status_t integ_partial_result(const integ_partial_t *p, float *out)
{
    if (p == nullptr || out == nullptr) {
        return INTEG_ERR_BAD_ARGS;
    }
    const integ_partial_t x = *p;
    const uint32_t rule = uint32_t(x.integral);
    const float a = from_bits(uint32_t(x.bounds >> 32)), b = from_bits(uint32_t(x.bounds));
    // Only what integrate_partial can have written: a known format and rule,
    // a valid integral, flags it sets.
    if ((x.integral >> 32) != kFormat || rule > INTEG_SIMPSON || x.n == 0 || x.n > UINT32_MAX ||
        !(b > a) || (rule == INTEG_SIMPSON && (x.n & 1u) != 0) || x.specials > 7) {
        return INTEG_ERR_PARTIAL;
    }
    // The sum of floats times the weights is a multiple of 2^-149 units of
    // 2^-152 (2^-150 with trapezoid's halved ends), and below 2^315 units in
    // magnitude (2^32 points of at most 4 FLT_MAX, and their compensations):
    // the top six bits are copies of the sign.
    const uint64_t low_bits = rule == INTEG_TRAPEZOID ? 3u : 7u;
    const uint64_t top = x.sum[4] >> 58;
    if ((x.sum[0] & low_bits) != 0 || (top != 0 && top != 0x3f)) {
        return INTEG_ERR_PARTIAL;
    }
    const uint64_t chunks = (points(rule, uint32_t(x.n)) + INTEG_CHUNK - 1) / INTEG_CHUNK;
    if (x.chunks != chunks || x.index_sum != index_sum(chunks) ||
        x.square_sum != square_sum(chunks)) {
        return INTEG_ERR_PARTIAL;
    }
    const integ_detail::exact value = integ_detail::exact::from_words(x.sum, uint32_t(x.specials));
    *out = value.times_width_over(a, b, uint32_t(x.n), rule == INTEG_SIMPSON ? 3 : 1);
    return INTEG_OK;
}
