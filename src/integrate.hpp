// integrate.hpp - the C++17 face of integrate.h: any callable as the
// integrand, results as values.
//
//   auto r = integ::integrate(INTEG_SIMPSON, INTEG_COMPENSATED,
//                             [k](float x) { return k * x * x; }, 0.0f, 1.0f, 1000);
//   if (r) use(r.value); else report(integ_status_str(r.status));
//
//   auto e = integ::integrate_tol([](float x) { return std::exp(-x * x); },
//                                 -INFINITY, INFINITY, 0.0f, 1e-6f);
//
// The integrand F is any callable, told apart at compile time: float(float)
// is a scalar integrand, void(const float *x, float *fx, uint32_t count) a
// batch integrand (see integrand_batch_f for its contract).  Each call is one
// call of the C API, with the same bits.  Nothing here allocates, uses
// std::function or throws; an exception thrown by the callable propagates to
// the caller, and the result it would have produced is never made.  Header
// only: link the library as for integrate.h.
#ifndef INTEGRATE_HPP
#define INTEGRATE_HPP

#include "integrate.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace integ {

// The result of a fixed-count rule: value is meaningful when status is
// INTEG_OK, which is what the conversion to bool tests.
struct result {
    integ_status_t status;
    float value;
    explicit operator bool() const { return status == INTEG_OK; }
};

// The result of integrate_tol: value, error and evaluations are meaningful
// when status is non-negative; true only for INTEG_OK.
struct estimate {
    integ_status_t status;
    float value;
    float error;
    uint32_t evaluations;
    explicit operator bool() const { return status == INTEG_OK; }
};

// A partial: meaningful when status is INTEG_OK.
struct partial {
    integ_status_t status;
    integ_partial_t data;
    explicit operator bool() const { return status == INTEG_OK; }
};

namespace detail {

template <class F>
constexpr bool is_scalar = std::is_invocable_r_v<float, F &, float>;
template <class F>
constexpr bool is_batch = std::is_invocable_v<F &, const float *, float *, uint32_t>;

template <class F>
void check_integrand()
{
    static_assert(is_scalar<F> != is_batch<F>,
                  "integ: the integrand must be callable as float(float) (a scalar integrand) or as "
                  "void(const float *x, float *fx, uint32_t count) (a batch integrand), not both");
}

// The C callbacks: ctx points at the callable.  An exception leaves through
// the library's frames, which hold nothing to release.
template <class F>
float call_scalar(float x, void *ctx)
{
    return static_cast<float>((*static_cast<std::remove_reference_t<F> *>(ctx))(x));
}

template <class F>
void call_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    (*static_cast<std::remove_reference_t<F> *>(ctx))(x, fx, count);
}

template <class F>
void *context(F &f)
{
    return const_cast<void *>(static_cast<const volatile void *>(&f));
}

} // namespace detail

template <class F>
result integrate(integ_rule_t rule, integ_arith_t arith, F &&f, float a, float b, uint32_t n)
{
    using G = std::remove_reference_t<F>;
    detail::check_integrand<G>();
    result r{INTEG_OK, 0.0f};
    if constexpr (detail::is_scalar<G>) {
        r.status = ::integrate(rule, arith, detail::call_scalar<G>, detail::context(f), a, b, n, &r.value);
    } else if constexpr (detail::is_batch<G>) {
        r.status = ::integrate_batch(rule, arith, detail::call_batch<G>, detail::context(f), a, b, n,
                                     &r.value);
    }
    return r;
}

template <class F>
estimate integrate_tol(F &&f, float a, float b, float abs_tol, float rel_tol,
                       uint32_t max_evaluations = 0)
{
    using G = std::remove_reference_t<F>;
    detail::check_integrand<G>();
    integ_estimate_t e{0.0f, 0.0f, 0};
    integ_status_t status = INTEG_ERR_BAD_ARGS;
    if constexpr (detail::is_scalar<G>) {
        status = ::integrate_tol(detail::call_scalar<G>, detail::context(f), a, b, abs_tol, rel_tol,
                                 max_evaluations, &e);
    } else if constexpr (detail::is_batch<G>) {
        status = ::integrate_tol_batch(detail::call_batch<G>, detail::context(f), a, b, abs_tol,
                                       rel_tol, max_evaluations, &e);
    }
    return estimate{status, e.value, e.error, e.evaluations};
}

// Chunks [first_chunk, first_chunk + chunk_count) of the compensated
// integral (rule, a, b, n), as integrate_partial.
template <class F>
partial integrate_partial(integ_rule_t rule, F &&f, float a, float b, uint32_t n,
                          uint32_t first_chunk, uint32_t chunk_count)
{
    using G = std::remove_reference_t<F>;
    detail::check_integrand<G>();
    partial p{INTEG_OK, integ_partial_t{}};
    if constexpr (detail::is_scalar<G>) {
        p.status = ::integrate_partial(rule, detail::call_scalar<G>, detail::context(f), a, b, n,
                                       first_chunk, chunk_count, &p.data);
    } else if constexpr (detail::is_batch<G>) {
        p.status = ::integrate_partial_batch(rule, detail::call_batch<G>, detail::context(f), a, b, n,
                                             first_chunk, chunk_count, &p.data);
    }
    return p;
}

// Adds from into into, exactly, as integ_partial_merge.
inline integ_status_t merge(integ_partial_t &into, const integ_partial_t &from)
{
    return integ_partial_merge(&into, &from);
}

// The integral's result once p covers every chunk exactly once.
inline result partial_result(const integ_partial_t &p)
{
    result r{INTEG_OK, 0.0f};
    r.status = integ_partial_result(&p, &r.value);
    return r;
}

} // namespace integ

#endif // INTEGRATE_HPP
