// The three composite rules, each written once, for any integrand kind and
// any arithmetic.
//
// A rule is its sampling points, their weights and the order in which the
// values are combined.  Two parameters supply the rest:
//
//   F, the integrand kind: evaluates a block of points, f(x, fx, count).  The
//      scalar kind calls the caller's integrand once per point, in order; the
//      batch kind hands the block over in one call.
//   A, the arithmetic (arith.h): how the abscissae of the run of interior
//      points are formed (A::grid), how their values are summed (A::sum), the
//      type in which the final combination is formed (A::real: float, or
//      exact for the compensated sums), how the result is stored (A::store),
//      and whether the end points are called in abscissa order
//      (A::abscissa_order) or in the order the plain rules specify.
//
// Every value of the run reaches the sum in index order, whatever the block
// boundaries, so a result never depends on how the points were grouped.
#ifndef INTEGRATE_RULES_H
#define INTEGRATE_RULES_H

#include "arith.h"
#include "integrate.h"

#include <cstdint>

namespace integ_detail {

// The integrand kinds, both seen by the rules as "evaluate this block".
struct scalar_integrand {
    integrand_f fn;
    void *ctx;
    void operator()(const float *x, float *fx, uint32_t count) const
    {
        for (uint32_t i = 0; i < count; ++i) {
            fx[i] = fn(x[i], ctx);
        }
    }
};

struct batch_integrand {
    integrand_batch_f fn;
    void *ctx;
    void operator()(const float *x, float *fx, uint32_t count) const { fn(x, fx, count, ctx); }
};

// Where a rule's result goes: a float for the whole integral, or a partial
// (arith.h) for some of its chunks, with the compensated arithmetic only.
// The chunks select the point indices [first, end) of the rule's
// 0 .. points - 1.

inline bool is_null(const float *out) { return out == nullptr; }
inline bool is_null(const partial_target &t) { return t.p == nullptr; }

inline bool select(const float *, uint64_t points, uint64_t &first, uint64_t &end)
{
    first = 0;
    end = points;
    return true;
}

inline bool select(const partial_target &t, uint64_t points, uint64_t &first, uint64_t &end)
{
    const uint64_t chunks = (points + INTEG_CHUNK - 1) / INTEG_CHUNK;
    if (t.chunk_count == 0 || t.first_chunk >= chunks || t.chunk_count > chunks - t.first_chunk) {
        return false;
    }
    first = uint64_t(t.first_chunk) * INTEG_CHUNK;
    const uint64_t last = (uint64_t(t.first_chunk) + t.chunk_count) * INTEG_CHUNK;
    end = last < points ? last : points;
    return true;
}

// 1 when the call must be refused, 0 when the arguments are usable.  The tests
// stop at the first that holds.  The bounds are refused unless b > a holds
// under IEEE comparison, which also rejects a NaN in either bound.
template <class Fn, class Out>
int bad_args(Fn f, float *a, float *b, uint32_t *n, const Out &out)
{
    if (f == nullptr) {
        return 1;
    }
    if (is_null(out)) {
        return 1;
    }
    if (*n == 0) {
        return 1;
    }
    if (!(*b > *a)) {
        return 1;
    }
    return 0;
}

// The batch core: evaluates the run of points with indices first .. end - 1
// in blocks that end at multiples of A::block (so that all but the first start
// aligned), and adds every value to the sum in index order.  The buffers live
// in this frame; A::step sums one block while it fills the abscissae of the
// next, so that the two run side by side.
template <class A, class F, class S>
void sweep(const F &f, typename A::grid &grid, uint64_t first, uint64_t end, S &sum)
{
    static_assert(A::block >= 1 && A::block <= INTEG_BATCH_MAX, "a block fits a batch call");
    const auto block_size = [end](uint64_t i) {
        const uint64_t to_boundary = A::block - i % A::block;
        return uint32_t(end - i < to_boundary ? end - i : to_boundary);
    };
    float x[A::block];
    float fx[A::block];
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
// A::store.

// Midpoint: the n values at a + (i + 1/2) h, i = 0 .. n-1, weight 1; h * sum.
template <class A, class F, class Out>
integ_status_t midpoint_rule(const F &f, float a, float b, uint32_t n, Out out)
{
    uint64_t first, end;
    if (bad_args(f.fn, &a, &b, &n, out) || !select(out, n, first, end)) {
        return INTEG_ERR_BAD_ARGS;
    }
    typename A::template sum<1> sum;
    const auto h = A::step_width(a, b, n);
    typename A::grid grid(a, b, h, 0, 0.5f);
    sweep<A>(f, grid, first, end, sum);
    A::store(out, sum.total(0), h);
    return INTEG_OK;
}

// Trapezoid: the end values (points 0 and n) with weight 1/2, the n - 1
// interior values at a + i h, i = 1 .. n-1, with weight 1;
// h * (0.5 (f(a) + f(b)) + interior sum), the end values added before they
// are halved.
template <class A, class F, class Out>
integ_status_t trapezoid_rule(const F &f, float a, float b, uint32_t n, Out out)
{
    uint64_t first, end;
    if (bad_args(f.fn, &a, &b, &n, out) || !select(out, uint64_t(n) + 1, first, end)) {
        return INTEG_ERR_BAD_ARGS;
    }
    using real = typename A::real;
    typename A::template sum<1> sum;
    const auto h = A::step_width(a, b, n);
    typename A::grid grid(a, b, h, 1, 0.0f);
    const float ends[2] = {a, b};
    float fe[2] = {0.0f, 0.0f}; // an end outside the selection counts as 0
    const uint64_t inner_first = first > 1 ? first : 1, inner_end = end < n ? end : n;
    if constexpr (A::abscissa_order) { // a, the interior, b; the end values last
        if (first == 0) {
            f(&ends[0], &fe[0], 1);
        }
        sweep<A>(f, grid, inner_first, inner_end, sum);
        if (end > n) {
            f(&ends[1], &fe[1], 1);
        }
        sum.seed(0.5f * (real(fe[0]) + real(fe[1])));
    } else { // a, b, then the interior; the halved end values start the sum
        f(ends, fe, 2);
        sum.seed(0.5f * (real(fe[0]) + real(fe[1])));
        sweep<A>(f, grid, inner_first, inner_end, sum);
    }
    A::store(out, sum.total(0), h);
    return INTEG_OK;
}

// Simpson (n even): the interior values at a + i h with weight 4 for odd i and
// 2 for even i, the end values with weight 1; (h / 3) times
// ((f(a) + 4 odd sum) + 2 even sum) + f(b), rounded in that order.
template <class A, class F, class Out>
integ_status_t simpson_rule(const F &f, float a, float b, uint32_t n, Out out)
{
    uint64_t first, end;
    if (bad_args(f.fn, &a, &b, &n, out) || !select(out, uint64_t(n) + 1, first, end)) {
        return INTEG_ERR_BAD_ARGS;
    }
    if ((n & 1u) != 0) {
        return INTEG_ERR_N_EVEN_REQUIRED;
    }
    using real = typename A::real;
    typename A::template sum<2> sum; // class 1: odd indices, class 0: even
    const auto h = A::step_width(a, b, n);
    typename A::grid grid(a, b, h, 1, 0.0f);
    const float ends[2] = {a, b};
    float fe[2] = {0.0f, 0.0f}; // an end outside the selection counts as 0
    const uint64_t inner_first = first > 1 ? first : 1, inner_end = end < n ? end : n;
    if constexpr (A::abscissa_order) { // a, the interior, b
        if (first == 0) {
            f(&ends[0], &fe[0], 1);
        }
        sweep<A>(f, grid, inner_first, inner_end, sum);
        if (end > n) {
            f(&ends[1], &fe[1], 1);
        }
    } else { // the interior, then a and b
        sweep<A>(f, grid, inner_first, inner_end, sum);
        f(ends, fe, 2);
    }
    const auto scale = h / 3.0f;
    real bracket = real(fe[0]) + (4.0f * sum.total(1));
    bracket = bracket + (2.0f * sum.total(0)); // doubling is exact
    bracket = bracket + real(fe[1]);
    A::store(out, bracket, scale);
    return INTEG_OK;
}

} // namespace integ_detail

#endif
