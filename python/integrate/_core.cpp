

// _core.cpp - integrate.h for Python: the extension module integrate._core.
//
// The thin layer in __init__.py checks and converts the arguments, tells the
// integrand's kind apart and turns statuses into exceptions and warnings;
// this module only calls the C API, with one of four integrands:
//   - a Python callable of one float (kind 0), through a trampoline on the
//     raw C API, the GIL held;
//   - a vectorized Python callable (kind 1), handed fresh NumPy arrays of
//     abscissae, the GIL held;
//   - a C function, scalar (kind 2) or batch (kind 3), called with its own
//     user data, the GIL released.
// An exception raised by a Python integrand leaves the trampoline as
// pybind11::error_already_set and unwinds through the library (built with
// -fexceptions for that): the call writes nothing, and pybind11 restores the
// Python error, traceback and all.  A C integrand cannot raise; a signal
// (Ctrl-C) is looked for every few milliseconds by re-taking the GIL, and its
// exception unwinds the same way, as `interrupted`.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "integrate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

// The C API of each format, under one set of names.
template <class T>
struct api;

template <>
struct api<float> {
    using scalar_f = integrand_f;
    using batch_f = integrand_batch_f;
    using partial = integ_partial_t;
    using count = uint32_t;
    static integ_status_t fixed(integ_rule_t r, integ_arith_t m, scalar_f f, void *c, float a,
                                float b, count n, float *out)
    {
        return integrate(r, m, f, c, a, b, n, out);
    }
    static integ_status_t fixed(integ_rule_t r, integ_arith_t m, batch_f f, void *c, float a,
                                float b, count n, float *out)
    {
        return integrate_batch(r, m, f, c, a, b, n, out);
    }
    // value, error, l1 (NaN: the binary32 estimate has none), evaluations
    template <class F>
    static integ_status_t tol(F f, void *c, float a, float b, const std::vector<float> &p,
                              float abs_tol, float rel_tol, uint64_t max_ev, double res[3],
                              uint64_t &evals)
    {
        integ_estimate_t e{};
        const uint32_t m = uint32_t(std::min<uint64_t>(max_ev, UINT32_MAX));
        const float *pts = p.empty() ? nullptr : p.data();
        integ_status_t st;
        if constexpr (std::is_same_v<F, scalar_f>)
            st = integrate_tol_points(f, c, a, b, pts, uint32_t(p.size()), abs_tol, rel_tol, m, &e);
        else
            st = integrate_tol_points_batch(f, c, a, b, pts, uint32_t(p.size()), abs_tol, rel_tol,
                                            m, &e);
        res[0] = e.value;
        res[1] = e.error;
        res[2] = std::numeric_limits<double>::quiet_NaN();
        evals = e.evaluations;
        return st;
    }
    static count chunk_count(integ_rule_t r, count n) { return integ_chunk_count(r, n); }
    static integ_status_t part(integ_rule_t r, scalar_f f, void *c, float a, float b, count n,
                               count first, count cnt, partial *out)
    {
        return integrate_partial(r, f, c, a, b, n, first, cnt, out);
    }
    static integ_status_t part(integ_rule_t r, batch_f f, void *c, float a, float b, count n,
                               count first, count cnt, partial *out)
    {
        return integrate_partial_batch(r, f, c, a, b, n, first, cnt, out);
    }
    static integ_status_t merge(partial *into, const partial *from)
    {
        return integ_partial_merge(into, from);
    }
    static integ_status_t result(const partial *p, float *out) { return integ_partial_result(p, out); }
    static uint64_t chunk_points(integ_rule_t r, count n, count first, count cnt)
    {
        return integ_chunk_points(r, n, first, cnt);
    }
    static integ_status_t abscissae(integ_rule_t r, float a, float b, count n, count first,
                                    count cnt, float *x)
    {
        return integ_chunk_abscissae(r, a, b, n, first, cnt, x);
    }
    static integ_status_t values(integ_rule_t r, const float *fx, float a, float b, count n,
                                 count first, count cnt, partial *out)
    {
        return integrate_partial_values(r, fx, a, b, n, first, cnt, out);
    }
};

template <>
struct api<double> {
    using scalar_f = integrand64_f;
    using batch_f = integrand64_batch_f;
    using partial = integ_partial64_t;
    using count = uint64_t;
    static integ_status_t fixed(integ_rule_t r, integ_arith_t m, scalar_f f, void *c, double a,
                                double b, count n, double *out)
    {
        return integrate64(r, m, f, c, a, b, n, out);
    }
    static integ_status_t fixed(integ_rule_t r, integ_arith_t m, batch_f f, void *c, double a,
                                double b, count n, double *out)
    {
        return integrate64_batch(r, m, f, c, a, b, n, out);
    }
    template <class F>
    static integ_status_t tol(F f, void *c, double a, double b, const std::vector<double> &p,
                              double abs_tol, double rel_tol, uint64_t max_ev, double res[3],
                              uint64_t &evals)
    {
        integ_estimate64_t e{};
        const double *pts = p.empty() ? nullptr : p.data();
        integ_status_t st;
        if constexpr (std::is_same_v<F, scalar_f>)
            st = integrate64_tol_points(f, c, a, b, pts, uint32_t(p.size()), abs_tol, rel_tol,
                                        max_ev, &e);
        else
            st = integrate64_tol_points_batch(f, c, a, b, pts, uint32_t(p.size()), abs_tol,
                                              rel_tol, max_ev, &e);
        res[0] = e.value;
        res[1] = e.error;
        res[2] = e.l1;
        evals = e.evaluations;
        return st;
    }
    static count chunk_count(integ_rule_t r, count n) { return integ_chunk_count64(r, n); }
    static integ_status_t part(integ_rule_t r, scalar_f f, void *c, double a, double b, count n,
                               count first, count cnt, partial *out)
    {
        return integrate64_partial(r, f, c, a, b, n, first, cnt, out);
    }
    static integ_status_t part(integ_rule_t r, batch_f f, void *c, double a, double b, count n,
                               count first, count cnt, partial *out)
    {
        return integrate64_partial_batch(r, f, c, a, b, n, first, cnt, out);
    }
    static integ_status_t merge(partial *into, const partial *from)
    {
        return integ_partial64_merge(into, from);
    }
    static integ_status_t result(const partial *p, double *out)
    {
        return integ_partial64_result(p, out);
    }
    static uint64_t chunk_points(integ_rule_t r, count n, count first, count cnt)
    {
        return integ_chunk_points64(r, n, first, cnt);
    }
    static integ_status_t abscissae(integ_rule_t r, double a, double b, count n, count first,
                                    count cnt, double *x)
    {
        return integ_chunk_abscissae64(r, a, b, n, first, cnt, x);
    }
    static integ_status_t values(integ_rule_t r, const double *fx, double a, double b, count n,
                                 count first, count cnt, partial *out)
    {
        return integrate64_partial_values(r, fx, a, b, n, first, cnt, out);
    }
};

enum kind_t { PY_SCALAR = 0, PY_VECTORIZED = 1, C_SCALAR = 2, C_BATCH = 3 };

// ---------------------------------------------------------------- Python integrands

// f(arg), a new reference or null with the error set.
PyObject *call1(PyObject *f, PyObject *arg)
{
#if PY_VERSION_HEX >= 0x03090000
    return PyObject_CallOneArg(f, arg);
#else
    return PyObject_CallFunctionObjArgs(f, arg, nullptr);
#endif
}

// f(x) for a Python callable: anything with __float__ (or __index__) will do
// as its value, which is rounded once to T.
template <class T>
T py_scalar(T x, void *ctx)
{
    // A builtin as f (math.sin) runs no bytecode, so Python would never look
    // for a signal: look here (a load and a test when none is pending).
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    PyObject *arg = PyFloat_FromDouble(double(x));
    if (!arg)
        throw py::error_already_set();
    PyObject *r = call1(static_cast<PyObject *>(ctx), arg);
    Py_DECREF(arg);
    if (!r)
        throw py::error_already_set();
    const double v = PyFloat_AsDouble(r);
    Py_DECREF(r);
    if (v == -1.0 && PyErr_Occurred())
        throw py::error_already_set();
    return T(v);
}

// numpy.asarray, looked up once and kept for the life of the process.
PyObject *asarray()
{
    static PyObject *fn = py::object(py::module_::import("numpy").attr("asarray")).release().ptr();
    return fn;
}

// A vectorized integrand's answer for n abscissae, as a contiguous array of
// T: anything numpy.asarray takes, of shape (n,) and a real dtype (floating
// or integer; converted as NumPy casts, rounding to nearest).
template <class T>
py::array_t<T, py::array::c_style> checked_values(py::handle r, py::ssize_t n)
{
    py::array arr = py::reinterpret_steal<py::array>(call1(asarray(), r.ptr()));
    if (!arr)
        throw py::error_already_set();
    if (arr.ndim() != 1 || arr.shape(0) != n)
        throw py::value_error("the vectorized integrand returned an array of shape " +
                              std::string(py::str(arr.attr("shape"))) + " for abscissae of shape (" +
                              std::to_string(n) + ",); it must return one value per abscissa");
    const char k = arr.dtype().kind();
    if (k != 'f' && k != 'i' && k != 'u')
        throw py::type_error("the vectorized integrand returned values of dtype " +
                             std::string(py::str(arr.dtype())) +
                             "; a real dtype (floating or integer) is needed");
    auto v = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(arr);
    if (!v)
        throw py::type_error("the vectorized integrand's values of dtype " +
                             std::string(py::str(arr.dtype())) + " do not convert to " +
                             std::string(py::str(py::dtype::of<T>())));
    return v;
}

// A fresh array for every call: the integrand may keep it.
template <class T>
py::array_t<T> fresh(const T *x, py::ssize_t n)
{
    py::array_t<T> xs(n);
    std::memcpy(xs.mutable_data(), x, size_t(n) * sizeof(T));
    return xs;
}

template <class T>
void py_batch(const T *x, T *fx, uint32_t count, void *ctx)
{
    // A NumPy ufunc as f runs no bytecode, so Python would never look for a
    // signal: look here.
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    py::handle f(static_cast<PyObject *>(ctx));
    py::object r = f(fresh(x, count));
    auto v = checked_values<T>(r, count);
    std::memcpy(fx, v.data(), size_t(count) * sizeof(T));
}

// ---------------------------------------------------------------- C integrands

// Thrown through the library when a signal handler raised (the Python error
// is then set on the calling thread) or another thread saw one.
struct interrupted {};

using steady = std::chrono::steady_clock;

// What a C integrand is called through: the function, its user data and the
// bookkeeping for signals.  The calling thread ("checker") re-takes the GIL
// at most every 10 ms of integration to run Python's signal handlers, so
// that a cheap integrand pays nearly nothing and Ctrl-C still acts within
// milliseconds; the other threads only watch the stop flag.  The clock is
// read every `every` evaluations, a number kept between 1 (integrands of a
// millisecond) and 4096 (of a nanosecond) so that a look at it comes about
// every 0.1 to 1 ms, far more often than the period and far too rarely to
// cost anything.
struct c_guard {
    void *fn;
    void *user_data;
    bool checker;
    std::atomic<bool> *stop;
    int64_t every = 1;
    int64_t countdown = 1;
    steady::time_point last_look;
    steady::time_point last_check;

    static constexpr std::chrono::milliseconds period{10};

    c_guard(void *f, void *ud, bool chk, std::atomic<bool> *s)
        : fn(f), user_data(ud), checker(chk), stop(s), last_look(steady::now()),
          last_check(last_look)
    {
    }

    void poll()
    {
        if (stop->load(std::memory_order_relaxed))
            throw interrupted{};
        const steady::time_point now = steady::now();
        const auto since = now - last_look;
        last_look = now;
        if (since < std::chrono::microseconds(100))
            every = std::min<int64_t>(every * 2, 4096);
        else if (since > std::chrono::milliseconds(1))
            every = std::max<int64_t>(every / 2, 1);
        countdown = every;
        if (!checker || now - last_check < period)
            return;
        last_check = now;
        if (check_signals()) {
            stop->store(true, std::memory_order_relaxed);
            throw interrupted{};
        }
    }

    // True when a signal handler raised; its error is left set on this
    // thread, for the binding to raise once it holds the GIL again.
    static bool check_signals()
    {
        const PyGILState_STATE s = PyGILState_Ensure();
        const bool raised = PyErr_CheckSignals() != 0;
        PyGILState_Release(s);
        return raised;
    }
};

template <class T>
T c_scalar(T x, void *ctx)
{
    c_guard &g = *static_cast<c_guard *>(ctx);
    const T y = reinterpret_cast<T (*)(T, void *)>(g.fn)(x, g.user_data);
    if (--g.countdown <= 0)
        g.poll();
    return y;
}

template <class T>
void c_batch(const T *x, T *fx, uint32_t count, void *ctx)
{
    c_guard &g = *static_cast<c_guard *>(ctx);
    reinterpret_cast<void (*)(const T *, T *, uint32_t, void *)>(g.fn)(x, fx, count, g.user_data);
    g.countdown -= count;
    if (g.countdown <= 0)
        g.poll();
}

void *as_pointer(uintptr_t p) { return reinterpret_cast<void *>(p); }

// Runs call() without the GIL; an interruption is raised as the Python error
// the signal handler set.
template <class F>
auto without_gil(F &&call) -> decltype(call())
{
    bool stopped = false;
    decltype(call()) r{};
    {
        py::gil_scoped_release release;
        try {
            r = call();
        } catch (const interrupted &) {
            stopped = true;
        }
    }
    if (stopped) {
        if (!PyErr_Occurred())
            PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
    return r;
}

// ---------------------------------------------------------------- quad

template <class T>
py::tuple quad(int kind, py::object f, uintptr_t fn, uintptr_t user_data, T a, T b,
               const std::vector<T> &points, T abs_tol, T rel_tol, uint64_t max_ev)
{
    using A = api<T>;
    double res[3] = {0, 0, 0};
    uint64_t evals = 0;
    integ_status_t st;
    switch (kind) {
    case PY_SCALAR:
        st = A::tol(typename A::scalar_f(py_scalar<T>), f.ptr(), a, b, points, abs_tol, rel_tol,
                    max_ev, res, evals);
        break;
    case PY_VECTORIZED:
        st = A::tol(typename A::batch_f(py_batch<T>), f.ptr(), a, b, points, abs_tol, rel_tol,
                    max_ev, res, evals);
        break;
    case C_SCALAR:
    case C_BATCH: {
        std::atomic<bool> stop{false};
        c_guard g(as_pointer(fn), as_pointer(user_data), true, &stop);
        st = without_gil([&] {
            return kind == C_SCALAR
                       ? A::tol(typename A::scalar_f(c_scalar<T>), &g, a, b, points, abs_tol,
                                rel_tol, max_ev, res, evals)
                       : A::tol(typename A::batch_f(c_batch<T>), &g, a, b, points, abs_tol,
                                rel_tol, max_ev, res, evals);
        });
        break;
    }
    default:
        throw py::value_error("unknown integrand kind");
    }
    return py::make_tuple(int(st), res[0], res[1], res[2], evals);
}

// ---------------------------------------------------------------- fixed

// The refusals of the compensated rules, in the library's order, for the
// routes that call the partial functions: they refuse alike, but this way no
// thread starts for an integral that is refused.
template <class T>
integ_status_t refusal(integ_rule_t rule, T a, T b, typename api<T>::count n)
{
    if (api<T>::chunk_count(rule, n) == 0 || !(b > a))
        return INTEG_ERR_BAD_ARGS;
    if (rule == INTEG_SIMPSON && n % 2 != 0)
        return INTEG_ERR_N_EVEN_REQUIRED;
    return INTEG_OK;
}

// A vectorized Python integrand, compensated: f sees whole ranges of chunks,
// 8192 points (two chunks) a call, and the ranges' partials, exact, merge
// into integrate's bits.  8192 points make a call's overhead small (a few
// microseconds against some 20 of work at n = 10^7 with numpy.sin), and
// their arrays, 64 KB in binary64, come from the heap, warm: arrays of a
// megabyte or more are mapped afresh by malloc (or trimmed off the heap) on
// every call, and the page faults made the route several times slower.
template <class T>
integ_status_t fixed_chunked(py::handle f, integ_rule_t rule, T a, T b,
                             typename api<T>::count n, T *out)
{
    using A = api<T>;
    using C = typename A::count;
    const integ_status_t bad = refusal(rule, a, b, n);
    if (bad != INTEG_OK)
        return bad;
    const C chunks = A::chunk_count(rule, n);
    const C per_call = 2;
    typename A::partial total{}, p{};
    for (C first = 0; first < chunks; first += std::min(per_call, chunks - first)) {
        const C cnt = std::min(per_call, chunks - first);
        const py::ssize_t m = py::ssize_t(A::chunk_points(rule, n, first, cnt));
        py::array_t<T> x(m);
        integ_status_t st = A::abscissae(rule, a, b, n, first, cnt, x.mutable_data());
        if (st != INTEG_OK)
            return st;
        py::object r = f(std::move(x));
        auto v = checked_values<T>(r, m);
        st = A::values(rule, v.data(), a, b, n, first, cnt, &p);
        if (st == INTEG_OK)
            st = A::merge(&total, &p);
        if (st != INTEG_OK)
            return st;
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    return A::result(&total, out);
}

// A C integrand, compensated, on `workers` threads (the calling one among
// them): ranges of chunks handed out by an atomic counter, each thread
// merging its ranges into a partial of its own, all merged at the end.  The
// sums are exact, so the result has integrate's bits for any split.
template <class T>
integ_status_t fixed_threads(bool batch, uintptr_t fn, uintptr_t user_data, integ_rule_t rule,
                             T a, T b, typename api<T>::count n, unsigned workers, T *out)
{
    using A = api<T>;
    using C = typename A::count;
    const integ_status_t bad = refusal(rule, a, b, n);
    if (bad != INTEG_OK)
        return bad;
    const C chunks = A::chunk_count(rule, n);
    // No more threads than chunks, nor than a machine could use: the bits
    // do not depend on the count.
    workers = unsigned(std::min<uint64_t>({workers, chunks, 1024}));
    // A few chunks a range: small enough that the ranges balance over the
    // threads (64 or more each when there are chunks for it: the last range
    // to finish keeps the others waiting), large enough that a range (4096
    // evaluations or more) costs far more than taking and merging it.
    const C range = std::max<C>(1, std::min<C>(16, chunks / (C(workers) * 64)));

    std::atomic<uint64_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<int> failed{INTEG_OK};
    std::vector<typename A::partial> mine(workers, typename A::partial{});

    auto work = [&](unsigned w, c_guard &g) {
        typename A::partial p{};
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const uint64_t first = next.fetch_add(range, std::memory_order_relaxed);
            if (first >= chunks)
                return;
            const C cnt = C(std::min<uint64_t>(range, chunks - first));
            integ_status_t st =
                batch ? A::part(rule, typename A::batch_f(c_batch<T>), &g, a, b, n, C(first), cnt, &p)
                      : A::part(rule, typename A::scalar_f(c_scalar<T>), &g, a, b, n, C(first), cnt,
                                &p);
            if (st == INTEG_OK)
                st = A::merge(&mine[w], &p);
            if (st != INTEG_OK) {
                int expected = INTEG_OK;
                failed.compare_exchange_strong(expected, st);
                stop.store(true);
                return;
            }
        }
    };

    std::mutex m;
    std::condition_variable cv;
    unsigned running = 0;
    std::vector<std::thread> threads;
    bool stopped = false;
    {
        py::gil_scoped_release release;
        try {
            for (unsigned w = 1; w < workers; ++w) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    ++running;
                }
                threads.emplace_back([&, w] {
                    c_guard g(as_pointer(fn), as_pointer(user_data), false, &stop);
                    try {
                        work(w, g);
                    } catch (const interrupted &) {
                    }
                    std::lock_guard<std::mutex> lock(m);
                    --running;
                    cv.notify_one();
                });
            }
        } catch (...) {
            // No more threads to be had: those started, and this one, do the work.
            std::lock_guard<std::mutex> lock(m);
            --running;
        }
        c_guard g(as_pointer(fn), as_pointer(user_data), true, &stop);
        try {
            work(0, g);
            // The others' last ranges: still answer Ctrl-C while they finish.
            std::unique_lock<std::mutex> lock(m);
            while (running > 0) {
                if (cv.wait_for(lock, c_guard::period, [&] { return running == 0; }))
                    break;
                lock.unlock();
                const bool raised = c_guard::check_signals();
                lock.lock();
                if (raised) {
                    stop.store(true);
                    throw interrupted{};
                }
            }
        } catch (const interrupted &) {
            stopped = true;
        }
        for (std::thread &t : threads)
            t.join();
    }
    if (stopped) {
        if (!PyErr_Occurred())
            PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
    if (failed.load() != INTEG_OK)
        return integ_status_t(failed.load());
    for (unsigned w = 1; w < workers; ++w) {
        const integ_status_t st = A::merge(&mine[0], &mine[w]);
        if (st != INTEG_OK)
            return st;
    }
    return A::result(&mine[0], out);
}

template <class T>
py::tuple fixed(int kind, py::object f, uintptr_t fn, uintptr_t user_data, int rule, int arith,
                T a, T b, typename api<T>::count n, unsigned workers)
{
    using A = api<T>;
    const integ_rule_t r = integ_rule_t(rule);
    const integ_arith_t m = integ_arith_t(arith);
    T out = 0;
    integ_status_t st;
    switch (kind) {
    case PY_SCALAR:
        st = A::fixed(r, m, typename A::scalar_f(py_scalar<T>), f.ptr(), a, b, n, &out);
        break;
    case PY_VECTORIZED:
        st = m == INTEG_COMPENSATED
                 ? fixed_chunked<T>(f, r, a, b, n, &out)
                 : A::fixed(r, m, typename A::batch_f(py_batch<T>), f.ptr(), a, b, n, &out);
        break;
    case C_SCALAR:
    case C_BATCH:
        if (m == INTEG_COMPENSATED && workers > 1) {
            st = fixed_threads<T>(kind == C_BATCH, fn, user_data, r, a, b, n, workers, &out);
        } else {
            std::atomic<bool> stop{false};
            c_guard g(as_pointer(fn), as_pointer(user_data), true, &stop);
            st = without_gil([&] {
                return kind == C_SCALAR
                           ? A::fixed(r, m, typename A::scalar_f(c_scalar<T>), &g, a, b, n, &out)
                           : A::fixed(r, m, typename A::batch_f(c_batch<T>), &g, a, b, n, &out);
            });
        }
        break;
    default:
        throw py::value_error("unknown integrand kind");
    }
    return py::make_tuple(int(st), double(out));
}

// ---------------------------------------------------------------- the chunk API, raw

// A refusal of the raw functions below: ValueError with the library's phrase.
void check(integ_status_t st)
{
    if (st != INTEG_OK)
        throw py::value_error(integ_status_str(st));
}

template <class T>
py::array_t<T> chunk_abscissae(int rule, T a, T b, typename api<T>::count n,
                               typename api<T>::count first, typename api<T>::count cnt)
{
    const uint64_t m = api<T>::chunk_points(integ_rule_t(rule), n, first, cnt);
    if (m == 0)
        check(INTEG_ERR_BAD_ARGS);
    py::array_t<T> x{py::ssize_t(m)};
    check(api<T>::abscissae(integ_rule_t(rule), a, b, n, first, cnt, x.mutable_data()));
    return x;
}

template <class T>
py::bytes as_bytes(const typename api<T>::partial &p)
{
    return py::bytes(reinterpret_cast<const char *>(&p), sizeof p);
}

template <class T>
typename api<T>::partial from_bytes(const py::bytes &b)
{
    typename api<T>::partial p{};
    const std::string s = b;
    if (s.size() != sizeof p)
        throw py::value_error("a partial is " + std::to_string(sizeof p) + " bytes, not " +
                              std::to_string(s.size()));
    std::memcpy(&p, s.data(), sizeof p);
    return p;
}

template <class T>
py::bytes partial_values(int rule, py::array_t<T, py::array::c_style | py::array::forcecast> fx,
                         T a, T b, typename api<T>::count n, typename api<T>::count first,
                         typename api<T>::count cnt)
{
    const uint64_t m = api<T>::chunk_points(integ_rule_t(rule), n, first, cnt);
    if (m == 0)
        check(INTEG_ERR_BAD_ARGS);
    if (fx.ndim() != 1 || uint64_t(fx.shape(0)) != m)
        throw py::value_error("fx must hold the " + std::to_string(m) + " values of the range");
    typename api<T>::partial p{};
    check(api<T>::values(integ_rule_t(rule), fx.data(), a, b, n, first, cnt, &p));
    return as_bytes<T>(p);
}

template <class T>
py::bytes partial_merge(const py::bytes &into, const py::bytes &from)
{
    typename api<T>::partial p = from_bytes<T>(into);
    const typename api<T>::partial q = from_bytes<T>(from);
    check(api<T>::merge(&p, &q));
    return as_bytes<T>(p);
}

template <class T>
double partial_result(const py::bytes &p)
{
    const typename api<T>::partial q = from_bytes<T>(p);
    T out = 0;
    check(api<T>::result(&q, &out));
    return double(out);
}

// The name, pointer and context of a PyCapsule (scipy.LowLevelCallable's
// function): the name is the C signature, the context the user data.
py::tuple capsule_info(py::object cap)
{
    if (!PyCapsule_CheckExact(cap.ptr()))
        throw py::type_error("not a PyCapsule");
    const char *name = PyCapsule_GetName(cap.ptr());
    if (!name && PyErr_Occurred())
        throw py::error_already_set();
    void *p = PyCapsule_GetPointer(cap.ptr(), name);
    if (!p)
        throw py::error_already_set();
    void *ctx = PyCapsule_GetContext(cap.ptr());
    if (!ctx && PyErr_Occurred())
        throw py::error_already_set();
    return py::make_tuple(name ? py::object(py::str(name)) : py::object(py::none()),
                          reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(ctx));
}

template <class T>
void bind_format(py::module_ &m, const char *suffix)
{
    using C = typename api<T>::count;
    const std::string s = suffix;
    m.def(("quad" + s).c_str(), &quad<T>, py::arg("kind"), py::arg("f"), py::arg("fn"),
          py::arg("user_data"), py::arg("a"), py::arg("b"), py::arg("points"),
          py::arg("abs_tol"), py::arg("rel_tol"), py::arg("max_evaluations"),
          "integrate_tol_points(_batch) or its binary64 twin: (status, value, error, l1, "
          "evaluations).");
    m.def(("fixed" + s).c_str(), &fixed<T>, py::arg("kind"), py::arg("f"), py::arg("fn"),
          py::arg("user_data"), py::arg("rule"), py::arg("arith"), py::arg("a"), py::arg("b"),
          py::arg("n"), py::arg("workers"),
          "integrate(_batch), its binary64 twin, or their partials: (status, value).");
    m.def(("chunk_count" + s).c_str(),
          [](int rule, C n) { return api<T>::chunk_count(integ_rule_t(rule), n); },
          py::arg("rule"), py::arg("n"), "integ_chunk_count(64).");
    m.def(("chunk_points" + s).c_str(),
          [](int rule, C n, C first, C cnt) {
              return api<T>::chunk_points(integ_rule_t(rule), n, first, cnt);
          },
          py::arg("rule"), py::arg("n"), py::arg("first"), py::arg("count"),
          "integ_chunk_points(64).");
    m.def(("chunk_abscissae" + s).c_str(), &chunk_abscissae<T>, py::arg("rule"), py::arg("a"),
          py::arg("b"), py::arg("n"), py::arg("first"), py::arg("count"),
          "integ_chunk_abscissae(64): the abscissae of chunks [first, first + count), as a new "
          "array; ValueError on a refusal.");
    m.def(("partial_values" + s).c_str(), &partial_values<T>, py::arg("rule"), py::arg("fx"),
          py::arg("a"), py::arg("b"), py::arg("n"), py::arg("first"), py::arg("count"),
          "integrate(64)_partial_values: the partial of those chunks from their values, as "
          "bytes.");
    m.def(("partial_merge" + s).c_str(), &partial_merge<T>, py::arg("into"), py::arg("from"),
          "integ_partial(64)_merge: the merged partial, as bytes.");
    m.def(("partial_result" + s).c_str(), &partial_result<T>, py::arg("partial"),
          "integ_partial(64)_result: the integral of a partial covering every chunk once.");
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The C API of integrate.h (binary32: suffix 32, binary64: suffix 64); "
              "use the package integrate instead.";
    m.def("version", [] { return std::string(integ_version()); }, "integ_version().");
    m.def("status_str", [](int st) { return std::string(integ_status_str(integ_status_t(st))); },
          py::arg("status"), "integ_status_str(status).");
    m.def("capsule_info", &capsule_info, py::arg("capsule"),
          "(name, pointer, context) of a PyCapsule, as integers.");
    m.attr("BATCH_MAX") = INTEG_BATCH_MAX;
    m.attr("CHUNK") = INTEG_CHUNK;
    m.attr("MAX_N64") = py::int_(uint64_t(INTEG_MAX_N64));
    m.attr("TOL_MAX_POINTS") = INTEG_TOL_MAX_POINTS;
    m.attr("TOL_DEFAULT_EVALUATIONS") = INTEG_TOL_DEFAULT_EVALUATIONS;
    bind_format<float>(m, "32");
    bind_format<double>(m, "64");
}
