// integrate.hpp - the C++17 face of integrate.h: any callable as the
// integrand, results as values, the format deduced from the bounds.
//
//   auto r = integ::integrate(INTEG_SIMPSON, INTEG_COMPENSATED,
//                             [k](double x) { return k * x * x; }, 0.0, 1.0, 1000);
//   if (r) use(r.value); else report(integ_status_str(r.status));
//
//   auto e = integ::integrate_tol([](float x) { return std::exp(-x * x); },
//                                 -INFINITY, INFINITY, 0.0f, 1e-6f);
//   auto s = integ::integrate_tol([](double x) { return std::log(std::fabs(x - 0.3)); },
//                                 0.0, 1.0, {0.3}, 0.0, 1e-10);  // a breakpoint at 0.3
//
// The bounds choose the format: float bounds integrate in binary32 (the
// float API), double bounds in binary64 (the 64 API); bounds of two types
// do not compile.  The integrand F is any callable, told apart at compile
// time: T(T) is a scalar integrand, void(const T *x, T *fx, uint32_t count) a
// batch integrand (see integrand_batch_f for its contract), T the bounds'
// type; a generic lambda serves both formats.  Where the callable's
// parameter type can be read (a function, or a lambda that is not generic),
// it must be T: a lambda taking int would truncate every abscissa.
//
// The results are class templates over the value type, with the names of
// binary32 kept: result and partial are basic_result<float> and
// basic_partial<float>, result64 and partial64 their binary64 twins.  Each
// call is one call of the C API, with the same bits.  Nothing here
// allocates, uses std::function or throws; an exception thrown by the
// callable propagates to the caller, and the result it would have produced
// is never made.  Header only: link the library as for integrate.h.
#ifndef INTEGRATE_HPP
#define INTEGRATE_HPP

#include "integrate.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>

namespace integ {

// The result of a fixed-count rule: value is meaningful when status is
// INTEG_OK, which is what the conversion to bool tests.
template <class T>
struct [[nodiscard]] basic_result {
    integ_status_t status;
    T value;
    explicit operator bool() const { return status == INTEG_OK; }
};
using result = basic_result<float>;
using result64 = basic_result<double>;

// The result of integrate_tol: value, error and evaluations are meaningful
// when status is non-negative; true only for INTEG_OK.
struct [[nodiscard]] estimate {
    integ_status_t status;
    float value;
    float error;
    uint32_t evaluations;
    explicit operator bool() const { return status == INTEG_OK; }
};

// The result of integrate_tol in binary64, with l1, the estimate of the
// integral of |f|.
struct [[nodiscard]] estimate64 {
    integ_status_t status;
    double value;
    double error;
    double l1;
    uint64_t evaluations;
    explicit operator bool() const { return status == INTEG_OK; }
};

namespace detail {

// The C types of each format.
template <class T>
struct c_api;
template <>
struct c_api<float> {
    using count = uint32_t;
    using partial = integ_partial_t;
    using estimate = integ::estimate;
    using evaluations = uint32_t;
};
template <>
struct c_api<double> {
    using count = uint64_t;
    using partial = integ_partial64_t;
    using estimate = integ::estimate64;
    using evaluations = uint64_t;
};

// T, in a parameter that takes no part in deducing T.
template <class T>
struct same {
    using type = T;
};

} // namespace detail

// The breakpoints of integrate_tol: interior points of (a, b) where f may be
// singular, discontinuous or have a kink, in any order.  A view of an array
// or any contiguous container of T (integrate_tol also takes a braced
// list): it refers to them and must not outlive them.
template <class T>
class breakpoints {
public:
    template <class C, class = std::enable_if_t<std::is_same_v<
                           std::remove_cv_t<std::remove_pointer_t<decltype(std::data(std::declval<const C &>()))>>, T>>>
    breakpoints(const C &points) : data_(std::data(points)), size_(std::size(points))
    {
    }
    breakpoints(const T *data, std::size_t size) : data_(data), size_(size) {}
    const T *data() const { return data_; }
    // The count for the C API: a count above its limit stays above it.
    uint32_t count() const { return size_ > UINT32_MAX ? UINT32_MAX : uint32_t(size_); }

private:
    const T *data_;
    std::size_t size_;
};

// A partial: meaningful when status is INTEG_OK.
template <class T>
struct [[nodiscard]] basic_partial {
    integ_status_t status;
    typename detail::c_api<T>::partial data;
    explicit operator bool() const { return status == INTEG_OK; }
};
using partial = basic_partial<float>;
using partial64 = basic_partial<double>;

namespace detail {

// The format of two bounds, or a readable error.
template <class A, class B>
constexpr bool check_bounds()
{
    static_assert(std::is_same_v<A, B>,
                  "integ: both bounds must have the same type: float (binary32) or double (binary64)");
    static_assert(std::is_same_v<A, float> || std::is_same_v<A, double>,
                  "integ: the bounds must be float (binary32) or double (binary64)");
    return true;
}

template <class F, class T>
constexpr bool is_scalar = std::is_invocable_r_v<T, F &, T>;
template <class F, class T>
constexpr bool is_batch = std::is_invocable_v<F &, const T *, T *, uint32_t>;

// The first parameter's type of a callable whose signature can be read:
// a function (pointer), or a class with one non-template operator().
// void where it cannot be read.
template <class S>
struct first_parameter {
    using type = void;
};
template <class R, class P, class... Rest>
struct first_parameter<R (*)(P, Rest...)> {
    using type = P;
};
template <class R, class C, class P, class... Rest>
struct first_parameter<R (C::*)(P, Rest...)> {
    using type = P;
};
template <class R, class C, class P, class... Rest>
struct first_parameter<R (C::*)(P, Rest...) const> {
    using type = P;
};
template <class R, class P, class... Rest>
struct first_parameter<R (*)(P, Rest...) noexcept> {
    using type = P;
};
template <class R, class C, class P, class... Rest>
struct first_parameter<R (C::*)(P, Rest...) noexcept> {
    using type = P;
};
template <class R, class C, class P, class... Rest>
struct first_parameter<R (C::*)(P, Rest...) const noexcept> {
    using type = P;
};

template <class F, class = void>
struct declared {
    using type = typename first_parameter<std::decay_t<F>>::type;
};
template <class F>
struct declared<F, std::void_t<decltype(&F::operator())>> {
    using type = typename first_parameter<decltype(&F::operator())>::type;
};

template <class F, class T>
void check_integrand()
{
    static_assert(is_scalar<F, T> != is_batch<F, T>,
                  "integ: the integrand must be callable as float(float) or double(double) (a scalar "
                  "integrand) or as void(const T *x, T *fx, uint32_t count) (a batch integrand) for "
                  "the bounds' type T, not both");
    using P = std::remove_cv_t<std::remove_reference_t<typename declared<F>::type>>;
    static_assert(std::is_void_v<P> || std::is_same_v<P, T> || std::is_same_v<P, const T *> ||
                      std::is_same_v<P, T *>,
                  "integ: the integrand's parameter must have the bounds' type (float for float "
                  "bounds, double for double bounds): another type would convert every abscissa");
}

// The C callbacks: ctx points at the callable.  An exception leaves through
// the library's frames, which hold nothing to release.
template <class F, class T>
T call_scalar(T x, void *ctx)
{
    return static_cast<T>((*static_cast<std::remove_reference_t<F> *>(ctx))(x));
}

template <class F, class T>
void call_batch(const T *x, T *fx, uint32_t count, void *ctx)
{
    (*static_cast<std::remove_reference_t<F> *>(ctx))(x, fx, count);
}

template <class F>
void *context(F &f)
{
    return const_cast<void *>(static_cast<const volatile void *>(&f));
}

// A function (not a pointer to one) has no object address to pass as ctx:
// the calls below take a pointer to it instead.
template <class F>
constexpr bool is_function = std::is_function_v<std::remove_reference_t<F>>;

// The C API, by format.
inline integ_status_t whole(integ_rule_t r, integ_arith_t m, integrand_f f, void *c, float a, float b,
                            uint32_t n, float *out)
{
    return ::integrate(r, m, f, c, a, b, n, out);
}
inline integ_status_t whole(integ_rule_t r, integ_arith_t m, integrand_batch_f f, void *c, float a,
                            float b, uint32_t n, float *out)
{
    return ::integrate_batch(r, m, f, c, a, b, n, out);
}
inline integ_status_t whole(integ_rule_t r, integ_arith_t m, integrand64_f f, void *c, double a,
                            double b, uint64_t n, double *out)
{
    return ::integrate64(r, m, f, c, a, b, n, out);
}
inline integ_status_t whole(integ_rule_t r, integ_arith_t m, integrand64_batch_f f, void *c,
                            double a, double b, uint64_t n, double *out)
{
    return ::integrate64_batch(r, m, f, c, a, b, n, out);
}
inline integ_status_t part(integ_rule_t r, integrand_f f, void *c, float a, float b, uint32_t n,
                           uint32_t first, uint32_t count, integ_partial_t *out)
{
    return ::integrate_partial(r, f, c, a, b, n, first, count, out);
}
inline integ_status_t part(integ_rule_t r, integrand_batch_f f, void *c, float a, float b, uint32_t n,
                           uint32_t first, uint32_t count, integ_partial_t *out)
{
    return ::integrate_partial_batch(r, f, c, a, b, n, first, count, out);
}
inline integ_status_t part(integ_rule_t r, integrand64_f f, void *c, double a, double b, uint64_t n,
                           uint64_t first, uint64_t count, integ_partial64_t *out)
{
    return ::integrate64_partial(r, f, c, a, b, n, first, count, out);
}
inline integ_status_t part(integ_rule_t r, integrand64_batch_f f, void *c, double a, double b,
                           uint64_t n, uint64_t first, uint64_t count, integ_partial64_t *out)
{
    return ::integrate64_partial_batch(r, f, c, a, b, n, first, count, out);
}

template <class T>
using count_t = typename c_api<T>::count;

} // namespace detail

// The rule in the bounds' format: binary32 for float bounds (n a uint32_t),
// binary64 for double bounds (n a uint64_t).
template <class F, class A, class B, bool = detail::check_bounds<A, B>()>
[[nodiscard]] basic_result<A> integrate(integ_rule_t rule, integ_arith_t arith, F &&f, A a, B b,
                                        detail::count_t<A> n)
{
    if constexpr (detail::is_function<F>) {
        auto *pointer = &f;
        return integrate(rule, arith, pointer, a, b, n);
    } else {
        using G = std::remove_reference_t<F>;
        detail::check_integrand<G, A>();
        basic_result<A> r{INTEG_OK, A(0)};
        if constexpr (detail::is_scalar<G, A>) {
            r.status = detail::whole(rule, arith, detail::call_scalar<G, A>, detail::context(f), a, b, n, &r.value);
        } else if constexpr (detail::is_batch<G, A>) {
            r.status = detail::whole(rule, arith, detail::call_batch<G, A>, detail::context(f), a, b, n, &r.value);
        }
        return r;
    }
}

namespace detail {
inline integ_status_t tol(integrand_f f, void *c, float a, float b, const float *p, uint32_t n, float abs_tol,
                          float rel_tol, uint32_t max, integ_estimate_t *out)
{
    return ::integrate_tol_points(f, c, a, b, p, n, abs_tol, rel_tol, max, out);
}
inline integ_status_t tol(integrand_batch_f f, void *c, float a, float b, const float *p, uint32_t n,
                          float abs_tol, float rel_tol, uint32_t max, integ_estimate_t *out)
{
    return ::integrate_tol_points_batch(f, c, a, b, p, n, abs_tol, rel_tol, max, out);
}
inline integ_status_t tol(integrand64_f f, void *c, double a, double b, const double *p, uint32_t n,
                          double abs_tol, double rel_tol, uint64_t max, integ_estimate64_t *out)
{
    return ::integrate64_tol_points(f, c, a, b, p, n, abs_tol, rel_tol, max, out);
}
inline integ_status_t tol(integrand64_batch_f f, void *c, double a, double b, const double *p, uint32_t n,
                          double abs_tol, double rel_tol, uint64_t max, integ_estimate64_t *out)
{
    return ::integrate64_tol_points_batch(f, c, a, b, p, n, abs_tol, rel_tol, max, out);
}
inline estimate as_estimate(integ_status_t s, const integ_estimate_t &e)
{
    return estimate{s, e.value, e.error, e.evaluations};
}
inline estimate64 as_estimate(integ_status_t s, const integ_estimate64_t &e)
{
    return estimate64{s, e.value, e.error, e.l1, e.evaluations};
}
} // namespace detail

// To a tolerance, as integrate_tol_points (integrate64_tol_points for double
// bounds), with breakpoints where f may be singular.
// (max_evaluations is any integer: a floating-point argument there is a
// tolerance misplaced, and does not compile.)
template <class F, class A, class B, class M = int, bool = detail::check_bounds<A, B>(),
          std::enable_if_t<std::is_integral_v<M>, int> = 0>
[[nodiscard]] typename detail::c_api<A>::estimate
integrate_tol(F &&f, A a, B b, typename detail::same<breakpoints<A>>::type points,
              typename detail::same<A>::type abs_tol, typename detail::same<A>::type rel_tol,
              M max_evaluations = 0)
{
    if constexpr (detail::is_function<F>) {
        auto *pointer = &f;
        return integrate_tol(pointer, a, b, points, abs_tol, rel_tol, max_evaluations);
    } else {
        using G = std::remove_reference_t<F>;
        detail::check_integrand<G, A>();
        std::conditional_t<std::is_same_v<A, float>, integ_estimate_t, integ_estimate64_t> e{};
        integ_status_t status = INTEG_ERR_BAD_ARGS;
        if constexpr (detail::is_scalar<G, A>) {
            status = detail::tol(detail::call_scalar<G, A>, detail::context(f), a, b, points.data(), points.count(),
                                 abs_tol, rel_tol, typename detail::c_api<A>::evaluations(max_evaluations), &e);
        } else if constexpr (detail::is_batch<G, A>) {
            status = detail::tol(detail::call_batch<G, A>, detail::context(f), a, b, points.data(), points.count(),
                                 abs_tol, rel_tol, typename detail::c_api<A>::evaluations(max_evaluations), &e);
        }
        return detail::as_estimate(status, e);
    }
}

// The same, with the breakpoints as a braced list: {0.3, 0.7}.
template <class F, class A, class B, class M = int, bool = detail::check_bounds<A, B>(),
          std::enable_if_t<std::is_integral_v<M>, int> = 0>
[[nodiscard]] typename detail::c_api<A>::estimate
integrate_tol(F &&f, A a, B b, std::initializer_list<typename detail::same<A>::type> points,
              typename detail::same<A>::type abs_tol, typename detail::same<A>::type rel_tol,
              M max_evaluations = 0)
{
    return integrate_tol(std::forward<F>(f), a, b, breakpoints<A>(points.begin(), points.size()), abs_tol, rel_tol,
                         max_evaluations);
}

// To a tolerance, as integrate_tol (integrate64_tol for double bounds).
template <class F, class A, class B, class M = int, bool = detail::check_bounds<A, B>(),
          std::enable_if_t<std::is_integral_v<M>, int> = 0>
[[nodiscard]] typename detail::c_api<A>::estimate
integrate_tol(F &&f, A a, B b, typename detail::same<A>::type abs_tol, typename detail::same<A>::type rel_tol,
              M max_evaluations = 0)
{
    return integrate_tol(std::forward<F>(f), a, b, breakpoints<A>(nullptr, 0), abs_tol, rel_tol, max_evaluations);
}

// Chunks [first_chunk, first_chunk + chunk_count) of the compensated
// integral (rule, a, b, n), as integrate_partial (integrate64_partial for
// double bounds).
template <class F, class A, class B, bool = detail::check_bounds<A, B>()>
[[nodiscard]] basic_partial<A> integrate_partial(integ_rule_t rule, F &&f, A a, B b,
                                                 detail::count_t<A> n, detail::count_t<A> first_chunk,
                                                 detail::count_t<A> chunk_count)
{
    if constexpr (detail::is_function<F>) {
        auto *pointer = &f;
        return integrate_partial(rule, pointer, a, b, n, first_chunk, chunk_count);
    } else {
        using G = std::remove_reference_t<F>;
        detail::check_integrand<G, A>();
        basic_partial<A> p{INTEG_OK, {}};
        if constexpr (detail::is_scalar<G, A>) {
            p.status = detail::part(rule, detail::call_scalar<G, A>, detail::context(f), a, b, n, first_chunk,
                                    chunk_count, &p.data);
        } else if constexpr (detail::is_batch<G, A>) {
            p.status = detail::part(rule, detail::call_batch<G, A>, detail::context(f), a, b, n, first_chunk,
                                    chunk_count, &p.data);
        }
        return p;
    }
}

// Adds from into into, exactly, as integ_partial_merge.
[[nodiscard]] inline integ_status_t merge(integ_partial_t &into, const integ_partial_t &from)
{
    return integ_partial_merge(&into, &from);
}
[[nodiscard]] inline integ_status_t merge(integ_partial64_t &into, const integ_partial64_t &from)
{
    return integ_partial64_merge(&into, &from);
}

// The integral's result once p covers every chunk exactly once.
[[nodiscard]] inline result partial_result(const integ_partial_t &p)
{
    result r{INTEG_OK, 0.0f};
    r.status = integ_partial_result(&p, &r.value);
    return r;
}
[[nodiscard]] inline result64 partial_result(const integ_partial64_t &p)
{
    result64 r{INTEG_OK, 0.0};
    r.status = integ_partial64_result(&p, &r.value);
    return r;
}

// Chunks for array integrands, in the format T (float or double): the
// number of chunks and the points of chunks [first_chunk, first_chunk +
// chunk_count), as integ_chunk_count and integ_chunk_points (their 64 twins
// for double).
template <class T>
[[nodiscard]] uint64_t chunk_count(integ_rule_t rule, detail::count_t<T> n)
{
    if constexpr (std::is_same_v<T, float>) {
        return integ_chunk_count(rule, n);
    } else {
        return integ_chunk_count64(rule, n);
    }
}
template <class T>
[[nodiscard]] uint64_t chunk_points(integ_rule_t rule, detail::count_t<T> n, detail::count_t<T> first_chunk,
                                    detail::count_t<T> chunk_count)
{
    if constexpr (std::is_same_v<T, float>) {
        return integ_chunk_points(rule, n, first_chunk, chunk_count);
    } else {
        return integ_chunk_points64(rule, n, first_chunk, chunk_count);
    }
}

// Their abscissae into x, as integ_chunk_abscissae (integ_chunk_abscissae64
// for double bounds).
template <class A, class B, bool = detail::check_bounds<A, B>()>
[[nodiscard]] integ_status_t chunk_abscissae(integ_rule_t rule, A a, B b, detail::count_t<A> n,
                                             detail::count_t<A> first_chunk, detail::count_t<A> chunk_count,
                                             typename detail::same<A>::type *x)
{
    if constexpr (std::is_same_v<A, float>) {
        return integ_chunk_abscissae(rule, a, b, n, first_chunk, chunk_count, x);
    } else {
        return integ_chunk_abscissae64(rule, a, b, n, first_chunk, chunk_count, x);
    }
}

// Their partial from the values fx at those abscissae, as
// integrate_partial_values (integrate64_partial_values for double bounds).
template <class A, class B, bool = detail::check_bounds<A, B>()>
[[nodiscard]] basic_partial<A> partial_values(integ_rule_t rule, const typename detail::same<A>::type *fx, A a,
                                              B b, detail::count_t<A> n, detail::count_t<A> first_chunk,
                                              detail::count_t<A> chunk_count)
{
    basic_partial<A> p{INTEG_OK, {}};
    if constexpr (std::is_same_v<A, float>) {
        p.status = integrate_partial_values(rule, fx, a, b, n, first_chunk, chunk_count, &p.data);
    } else {
        p.status = integrate64_partial_values(rule, fx, a, b, n, first_chunk, chunk_count, &p.data);
    }
    return p;
}

} // namespace integ

#endif // INTEGRATE_HPP
