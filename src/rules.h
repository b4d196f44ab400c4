// The three composite rules, each written once, for either format, any
// integrand kind and any arithmetic.
//
// A rule is its sampling points, their weights and the order in which the
// values are combined; its facts (rule_facts) are written once, for the rules,
// the partials and integ_chunk_count alike.  Three parameters supply the rest:
//
//   T, the format (format.h): float or double.
//   F, the integrand kind: evaluates a block of points, f(x, fx, count).  The
//      scalar kind calls the caller's integrand once per point, in order; the
//      batch kind hands the block over in one call.
//   A, the arithmetic (arith.h): how the abscissae of the run of interior
//      points are formed (A::grid), how their values are summed (A::sum), the
//      type in which the final combination is formed (A::real: T, or exact<T>
//      for the compensated sums), how the result is stored (A::store), and
//      whether the end points are called in abscissa order
//      (A::abscissa_order) or in the order the plain rules specify.
//
// Every value of the run reaches the sum in index order, whatever the block
// boundaries, so a result never depends on how the points were grouped.
#ifndef INTEGRATE_RULES_H
#define INTEGRATE_RULES_H

#include "arith.h"
#include "format.h"
#include "integrate.h"

#include <cstdint>

namespace integ_detail {

// What distinguishes the rules, besides how they combine their values.
struct rule_facts {
    bool ends;          // points 0 and n are a and b (n + 1 points), or none is (n points)
    bool even;          // n must be even
    uint32_t divisor;   // the result is the weighted sum times h / divisor
    int lowest_weight;  // log2 of the smallest weight: the sum is a multiple of 2^this values' spacing
    uint64_t points(uint64_t n) const { return ends ? n + 1 : n; }
    uint64_t chunks(uint64_t n) const { return (points(n) + INTEG_CHUNK - 1) / INTEG_CHUNK; }
};

// Indexed by integ_rule_t.
constexpr rule_facts kRules[] = {
    {false, false, 1, 0},  // midpoint: n values at a + (i + 1/2) h, weight 1
    {true, false, 1, -1},  // trapezoid: the end values with weight 1/2, the interior 1
    {true, true, 3, 0},    // Simpson: weights 1, 4, 2, ..., 4, 1, over 3
};
constexpr uint32_t kRuleCount = sizeof kRules / sizeof kRules[0];

// The integrand kinds, both seen by the rules as "evaluate this block".
template <class T>
struct scalar_integrand {
    typename format<T>::integrand fn;
    void *ctx;
    void operator()(const T *x, T *fx, uint32_t count) const
    {
        for (uint32_t i = 0; i < count; ++i) {
            fx[i] = fn(x[i], ctx);
        }
    }
};

template <class T>
struct batch_integrand {
    typename format<T>::batch_integrand fn;
    void *ctx;
    void operator()(const T *x, T *fx, uint32_t count) const { fn(x, fx, count, ctx); }
};

// Where a rule's result goes: a value for the whole integral, or a partial
// (arith.h) for some of its chunks, with the compensated arithmetic only.
// The chunks select the point indices [first, end) of the rule's
// 0 .. points - 1.

template <class T>
inline bool is_null(const T *out)
{
    return out == nullptr;
}
template <class T>
inline bool is_null(const partial_target<T> &t)
{
    return t.p == nullptr;
}

template <class T>
inline bool select(const T *, uint64_t points, uint64_t &first, uint64_t &end)
{
    first = 0;
    end = points;
    return true;
}

template <class T>
inline bool select(const partial_target<T> &t, uint64_t points, uint64_t &first, uint64_t &end)
{
    const uint64_t chunks = (points + INTEG_CHUNK - 1) / INTEG_CHUNK;
    if (t.chunk_count == 0 || t.first_chunk >= chunks || t.chunk_count > chunks - t.first_chunk) {
        return false;
    }
    first = t.first_chunk * INTEG_CHUNK;
    const uint64_t last = t.first_chunk + t.chunk_count; // <= chunks < 2^52
    end = last == chunks ? points : last * INTEG_CHUNK;
    return true;
}

// The largest n of a format: no limit within binary32's uint32_t; in
// binary64, n + 1 points must stay countable.
template <class T>
constexpr uint64_t max_count()
{
    return sizeof(typename format<T>::count_t) == 4 ? UINT32_MAX : INTEG_MAX_N64;
}

// 1 when the call must be refused, 0 when the arguments are usable.  The tests
// stop at the first that holds.  The bounds are refused unless b > a holds
// under IEEE comparison, which also rejects a NaN in either bound.
template <class T, class Fn, class Out>
int bad_args(Fn f, T a, T b, uint64_t n, const Out &out)
{
    if (f == nullptr) {
        return 1;
    }
    if (is_null(out)) {
        return 1;
    }
    if (n == 0 || n > max_count<T>()) {
        return 1;
    }
    if (!(b > a)) {
        return 1;
    }
    return 0;
}

// The batch core: evaluates the run of points with indices first .. end - 1
// in blocks that end at multiples of A::block (so that all but the first start
// aligned), and adds every value to the sum in index order.  The buffers live
// in this frame; A::step sums one block while it fills the abscissae of the
// next, so that the two run side by side.
template <class T, class A, class F, class S>
void sweep(const F &f, typename A::grid &grid, uint64_t first, uint64_t end, S &sum)
{
    static_assert(A::block >= 1 && A::block <= INTEG_BATCH_MAX, "a block fits a batch call");
    const auto block_size = [end](uint64_t i) {
        const uint64_t to_boundary = A::block - i % A::block;
        return uint32_t(end - i < to_boundary ? end - i : to_boundary);
    };
    T x[A::block];
    T fx[A::block];
    uint64_t i = first;
    uint32_t count = block_size(i);
    grid.fill(i, x, count);
    while (count != 0) {
        f(x, fx, count);
        const uint32_t next = block_size(i + count);
        A::step(sum, i, fx, count, grid, x, next);
        i += count;
        count = next;
    }
}

// Each rule below evaluates the points [first, end) that its target selects
// (every point but for a partial) and hands the weighted sum and h to
// A::store.  The refusals come first, in their order.
template <class T, class F, class Out>
integ_status_t refusal(uint32_t rule, const F &f, T a, T b, uint64_t n, const Out &out,
                       uint64_t &first, uint64_t &end)
{
    const rule_facts &r = kRules[rule];
    if (bad_args<T>(f.fn, a, b, n, out) || !select(out, r.points(n), first, end)) {
        return INTEG_ERR_BAD_ARGS;
    }
    if (r.even && (n & 1u) != 0) {
        return INTEG_ERR_N_EVEN_REQUIRED;
    }
    return INTEG_OK;
}

// Trapezoid and Simpson: the end values fe[0] = f(a), fe[1] = f(b) (0 for an
// end outside the selection) and the interior points 1 .. n - 1 into sum.
// In abscissa order: a, the interior, b.  In the plain rules' orders: a and
// b before the interior (ends_first: trapezoid) or after it (Simpson).
// seed() runs once the end values are known, before the interior's sum
// only where ends_first.
template <class T, class A, class F, class S, class Seed>
void ends_and_interior(const F &f, T a, T b, uint64_t n, uint64_t first, uint64_t end,
                       typename A::grid &grid, S &sum, T fe[2], bool ends_first, Seed seed)
{
    const T ends[2] = {a, b};
    const uint64_t inner_first = first > 1 ? first : 1, inner_end = end < n ? end : n;
    if constexpr (A::abscissa_order) {
        if (first == 0) {
            f(&ends[0], &fe[0], 1);
        }
        sweep<T, A>(f, grid, inner_first, inner_end, sum);
        if (end > n) {
            f(&ends[1], &fe[1], 1);
        }
        seed();
    } else if (ends_first) {
        f(ends, fe, 2);
        seed();
        sweep<T, A>(f, grid, inner_first, inner_end, sum);
    } else {
        sweep<T, A>(f, grid, inner_first, inner_end, sum);
        f(ends, fe, 2);
        seed();
    }
}

// Midpoint: the n values at a + (i + 1/2) h, i = 0 .. n-1, weight 1; h * sum.
template <class T, class A, class F, class Out>
integ_status_t midpoint_rule(const F &f, T a, T b, uint64_t n, Out out)
{
    uint64_t first, end;
    const integ_status_t refused = refusal<T>(INTEG_MIDPOINT, f, a, b, n, out, first, end);
    if (refused != INTEG_OK) {
        return refused;
    }
    typename A::template sum<1> sum;
    const auto h = A::step_width(a, b, typename A::count_t(n));
    typename A::grid grid(a, b, h, 0, T(0.5));
    sweep<T, A>(f, grid, first, end, sum);
    A::store(out, sum.total(0), h);
    return INTEG_OK;
}

// Trapezoid: the end values (points 0 and n) with weight 1/2, the n - 1
// interior values at a + i h, i = 1 .. n-1, with weight 1;
// h * (0.5 (f(a) + f(b)) + interior sum), the end values added before they
// are halved.  The plain rule calls a, b, then the interior, and the halved
// end values start the sum.
template <class T, class A, class F, class Out>
integ_status_t trapezoid_rule(const F &f, T a, T b, uint64_t n, Out out)
{
    uint64_t first, end;
    const integ_status_t refused = refusal<T>(INTEG_TRAPEZOID, f, a, b, n, out, first, end);
    if (refused != INTEG_OK) {
        return refused;
    }
    using real = typename A::real;
    typename A::template sum<1> sum;
    const auto h = A::step_width(a, b, typename A::count_t(n));
    typename A::grid grid(a, b, h, 1, T(0));
    T fe[2] = {T(0), T(0)};
    ends_and_interior<T, A>(f, a, b, n, first, end, grid, sum, fe, true,
                            [&] { sum.seed(T(0.5) * (real(fe[0]) + real(fe[1]))); });
    A::store(out, sum.total(0), h);
    return INTEG_OK;
}

// Simpson (n even): the interior values at a + i h with weight 4 for odd i and
// 2 for even i, the end values with weight 1; (h / 3) times
// ((f(a) + 4 odd sum) + 2 even sum) + f(b), rounded in that order.  The plain
// rule calls the interior, then a and b.
template <class T, class A, class F, class Out>
integ_status_t simpson_rule(const F &f, T a, T b, uint64_t n, Out out)
{
    uint64_t first, end;
    const integ_status_t refused = refusal<T>(INTEG_SIMPSON, f, a, b, n, out, first, end);
    if (refused != INTEG_OK) {
        return refused;
    }
    using real = typename A::real;
    typename A::template sum<2> sum; // class 1: odd indices, class 0: even
    const auto h = A::step_width(a, b, typename A::count_t(n));
    typename A::grid grid(a, b, h, 1, T(0));
    T fe[2] = {T(0), T(0)};
    ends_and_interior<T, A>(f, a, b, n, first, end, grid, sum, fe, false, [] {});
    const auto scale = h / T(3);
    real bracket = real(fe[0]) + (T(4) * sum.total(1));
    bracket = bracket + (T(2) * sum.total(0)); // doubling is exact
    bracket = bracket + real(fe[1]);
    A::store(out, bracket, scale);
    return INTEG_OK;
}

// The rule, by its number (rule < kRuleCount).
template <class T, class A, class F, class Out>
integ_status_t run_rule(uint32_t rule, const F &f, T a, T b, uint64_t n, Out out)
{
    switch (rule) {
    case INTEG_MIDPOINT:
        return midpoint_rule<T, A>(f, a, b, n, out);
    case INTEG_TRAPEZOID:
        return trapezoid_rule<T, A>(f, a, b, n, out);
    default:
        return simpson_rule<T, A>(f, a, b, n, out);
    }
}

} // namespace integ_detail

#endif
