// _core.cpp - the library for Python: the extension module integrate._core.
//
// The thin layer in __init__.py checks and converts the arguments, tells the
// integrand's kind apart and turns statuses into exceptions and warnings;
// this module calls the library, through the C++ face of integrate.hpp,
// with one of four integrands:
//   - a Python callable of one float (kind 0), through a trampoline on the
//     raw C API, the GIL held;
//   - a vectorized Python callable (kind 1), handed fresh NumPy arrays of
//     abscissae, the GIL held;
//   - a C function, scalar (kinds 2, 4, 5 and 6: its signatures) or batch
//     (kind 3), called with its own user data, the GIL released.
// An exception raised by a Python integrand leaves the trampoline as
// pybind11::error_already_set and unwinds through the library (built with
// -fexceptions for that): the call writes nothing, and pybind11 restores the
// Python error, traceback and all.  A C integrand cannot raise; a signal
// (Ctrl-C) is looked for every few milliseconds by re-taking the GIL, and its
// exception unwinds the same way, as `interrupted`.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "integrate.hpp"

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
#include <type_traits>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <pthread.h>
#endif

namespace py = pybind11;

namespace {

// The formats' C types, as integrate.hpp's C++ face has them.
template <class T>
using count_t = std::conditional_t<std::is_same_v<T, float>, uint32_t, uint64_t>;
template <class T>
using partial_t = decltype(integ::basic_partial<T>::data);

// A C scalar integrand has one of four signatures (SciPy's LowLevelCallable
// forms): T (T, void *), T (T), T (int, T *) and T (int, T *, void *), the
// last two called with n = 1 and the array {x}.
enum kind_t {
    PY_SCALAR = 0,
    PY_VECTORIZED = 1,
    C_SCALAR = 2,
    C_BATCH = 3,
    C_PLAIN = 4,
    C_ARRAY = 5,
    C_ARRAY_DATA = 6
};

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
    if (PyComplex_Check(r)) { // numpy.complex128 would lose its imaginary part with a warning only
        Py_DECREF(r);
        throw py::type_error("the integrand returned a complex value; a real one is needed");
    }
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

// numpy.ma.MaskedArray, looked up once.
PyObject *masked_array()
{
    static PyObject *type = py::object(py::module_::import("numpy.ma").attr("MaskedArray")).release().ptr();
    return type;
}

// A vectorized integrand's answer for n abscissae, as a contiguous array of
// T: anything numpy.asarray takes, of shape (n,) and a real dtype (floating
// or integer; converted as NumPy casts, rounding to nearest).  A masked
// entry is no value: NaN, as NumPy's float() of one is (numpy.asarray
// would pass on the number under the mask).
template <class T>
py::array_t<T, py::array::c_style> checked_values(py::handle r, py::ssize_t n)
{
    py::object values = py::reinterpret_borrow<py::object>(r);
    const int masked = PyObject_IsInstance(r.ptr(), masked_array());
    if (masked < 0)
        throw py::error_already_set();
    if (masked == 1) {
        const char k = py::dtype::from_args(values.attr("dtype")).kind();
        if (k == 'f' || k == 'i' || k == 'u')
            values = values.attr("astype")(py::dtype::of<T>()).attr("filled")(std::numeric_limits<T>::quiet_NaN());
    }
    py::array arr = py::reinterpret_steal<py::array>(call1(asarray(), values.ptr()));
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
    int kind; // which signature fn has (kind_t)
    bool checker;
    std::atomic<bool> *stop;
    int64_t every = 1;
    int64_t countdown = 1;
    steady::time_point last_look;
    steady::time_point last_check;

    static constexpr std::chrono::milliseconds period{10};

    c_guard(void *f, void *ud, int k, bool chk, std::atomic<bool> *s)
        : fn(f), user_data(ud), kind(k), checker(chk), stop(s), last_look(steady::now()),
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
    T y;
    switch (g.kind) {
    case C_PLAIN:
        y = reinterpret_cast<T (*)(T)>(g.fn)(x);
        break;
    case C_ARRAY:
        y = reinterpret_cast<T (*)(int, T *)>(g.fn)(1, &x);
        break;
    case C_ARRAY_DATA:
        y = reinterpret_cast<T (*)(int, T *, void *)>(g.fn)(1, &x, g.user_data);
        break;
    default:
        y = reinterpret_cast<T (*)(T, void *)>(g.fn)(x, g.user_data);
    }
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

// integrate_tol_points (or its binary64 twin) through the C++ face, with
// any callable: (status, value, error, l1, evaluations), l1 NaN in binary32,
// whose estimate has none.
struct tol_result {
    int status;
    double value, error, l1;
    uint64_t evaluations;
};

template <class T, class F>
tol_result tol(F &&f, T a, T b, const std::vector<T> &points, T abs_tol, T rel_tol, uint64_t max_ev)
{
    const integ::breakpoints<T> p(points.data(), points.size());
    if constexpr (std::is_same_v<T, float>) {
        const uint32_t m = uint32_t(std::min<uint64_t>(max_ev, UINT32_MAX));
        const integ::estimate e = integ::integrate_tol(f, a, b, p, abs_tol, rel_tol, m);
        return {int(e.status), e.value, e.error, std::numeric_limits<double>::quiet_NaN(), e.evaluations};
    } else {
        const integ::estimate64 e = integ::integrate_tol(f, a, b, p, abs_tol, rel_tol, max_ev);
        return {int(e.status), e.value, e.error, e.l1, e.evaluations};
    }
}

// The stack left to this thread, or SIZE_MAX where it cannot be told.
// integrate_tol keeps its panels in the call's frame (about 270 KB in
// binary64): a thread started with a small stack_size, or quad nested some
// thirty deep, would overflow it, which Python's recursion limit never sees.
size_t stack_left()
{
#if defined(__linux__) && defined(__GLIBC__)
    thread_local const char *low = nullptr; // the stack's lowest address, looked up once
    thread_local bool known = false;
    if (!known) {
        known = true;
        pthread_attr_t attr;
        void *addr = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            if (pthread_attr_getstack(&attr, &addr, &size) == 0)
                low = static_cast<const char *>(addr);
            pthread_attr_destroy(&attr);
        }
    }
    const char here = 0;
    const char *sp = &here;
    return low != nullptr && sp > low ? size_t(sp - low) : SIZE_MAX;
#else
    return SIZE_MAX;
#endif
}

// What a tolerance call needs: its frame and the library's own calls, with
// room to spare for the integrand.
constexpr size_t kQuadStack = 384 * 1024;

template <class T>
py::tuple quad(int kind, py::object f, uintptr_t fn, uintptr_t user_data, T a, T b,
               const std::vector<T> &points, T abs_tol, T rel_tol, uint64_t max_ev)
{
    if (stack_left() < kQuadStack) {
        PyErr_SetString(PyExc_RecursionError,
                        "not enough stack for quad: a call needs about 384 KB of the thread's "
                        "stack (threading.stack_size too small, or quad nested too deep)");
        throw py::error_already_set();
    }
    PyObject *fp = f.ptr();
    tol_result r{};
    switch (kind) {
    case PY_SCALAR:
        r = tol<T>([fp](T x) { return py_scalar<T>(x, fp); }, a, b, points, abs_tol, rel_tol, max_ev);
        break;
    case PY_VECTORIZED:
        r = tol<T>([fp](const T *x, T *fx, uint32_t count) { py_batch<T>(x, fx, count, fp); }, a, b, points,
                   abs_tol, rel_tol, max_ev);
        break;
    case C_SCALAR:
    case C_BATCH:
    case C_PLAIN:
    case C_ARRAY:
    case C_ARRAY_DATA: {
        std::atomic<bool> stop{false};
        c_guard g(as_pointer(fn), as_pointer(user_data), kind, true, &stop);
        r = without_gil([&] {
            return kind != C_BATCH
                       ? tol<T>([&g](T x) { return c_scalar<T>(x, &g); }, a, b, points, abs_tol, rel_tol, max_ev)
                       : tol<T>([&g](const T *x, T *fx, uint32_t count) { c_batch<T>(x, fx, count, &g); }, a, b,
                                points, abs_tol, rel_tol, max_ev);
        });
        break;
    }
    default:
        throw py::value_error("unknown integrand kind");
    }
    return py::make_tuple(r.status, r.value, r.error, r.l1, r.evaluations);
}

// ---------------------------------------------------------------- fixed

// The refusals of the compensated rules, in the library's order, for the
// routes that call the partial functions: they refuse alike, but this way no
// thread starts for an integral that is refused.
template <class T>
integ_status_t refusal(integ_rule_t rule, T a, T b, count_t<T> n)
{
    if (integ::chunk_count<T>(rule, n) == 0 || !(b > a))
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
                             count_t<T> n, T *out)
{
    using C = count_t<T>;
    const integ_status_t bad = refusal(rule, a, b, n);
    if (bad != INTEG_OK)
        return bad;
    const C chunks = C(integ::chunk_count<T>(rule, n));
    const C per_call = 2;
    partial_t<T> total{};
    for (C first = 0; first < chunks; first += std::min(per_call, chunks - first)) {
        const C cnt = std::min(per_call, chunks - first);
        const py::ssize_t m = py::ssize_t(integ::chunk_points<T>(rule, n, first, cnt));
        py::array_t<T> x(m);
        integ_status_t st = integ::chunk_abscissae(rule, a, b, n, first, cnt, x.mutable_data());
        if (st != INTEG_OK)
            return st;
        py::object r = f(std::move(x));
        auto v = checked_values<T>(r, m);
        const integ::basic_partial<T> p = integ::partial_values(rule, v.data(), a, b, n, first, cnt);
        st = p ? integ::merge(total, p.data) : p.status;
        if (st != INTEG_OK)
            return st;
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    const integ::basic_result<T> r = integ::partial_result(total);
    *out = r.value;
    return r.status;
}

// A C integrand, compensated, on `workers` threads (the calling one among
// them): ranges of chunks handed out by an atomic counter, each thread
// merging its ranges into a partial of its own, all merged at the end.  The
// sums are exact, so the result has integrate's bits for any split.
template <class T>
integ_status_t fixed_threads(int kind, uintptr_t fn, uintptr_t user_data, integ_rule_t rule,
                             T a, T b, count_t<T> n, unsigned workers, T *out)
{
    const bool batch = kind == C_BATCH;
    using C = count_t<T>;
    const integ_status_t bad = refusal(rule, a, b, n);
    if (bad != INTEG_OK)
        return bad;
    const C chunks = C(integ::chunk_count<T>(rule, n));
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
    std::vector<partial_t<T>> mine(workers, partial_t<T>{});

    auto work = [&](unsigned w, c_guard &g) {
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                return;
            const uint64_t first = next.fetch_add(range, std::memory_order_relaxed);
            if (first >= chunks)
                return;
            const C cnt = C(std::min<uint64_t>(range, chunks - first));
            const integ::basic_partial<T> p =
                batch ? integ::integrate_partial(
                            rule, [&g](const T *x, T *fx, uint32_t count) { c_batch<T>(x, fx, count, &g); }, a, b,
                            n, C(first), cnt)
                      : integ::integrate_partial(rule, [&g](T x) { return c_scalar<T>(x, &g); }, a, b, n, C(first),
                                                 cnt);
            integ_status_t st = p.status;
            if (st == INTEG_OK)
                st = integ::merge(mine[w], p.data);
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
                    c_guard g(as_pointer(fn), as_pointer(user_data), kind, false, &stop);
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
        c_guard g(as_pointer(fn), as_pointer(user_data), kind, true, &stop);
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
        const integ_status_t st = integ::merge(mine[0], mine[w]);
        if (st != INTEG_OK)
            return st;
    }
    const integ::basic_result<T> r = integ::partial_result(mine[0]);
    *out = r.value;
    return r.status;
}

template <class T>
py::tuple fixed(int kind, py::object f, uintptr_t fn, uintptr_t user_data, int rule, int arith,
                T a, T b, count_t<T> n, unsigned workers)
{
    const integ_rule_t r = integ_rule_t(rule);
    const integ_arith_t m = integ_arith_t(arith);
    PyObject *fp = f.ptr();
    T out = 0;
    integ_status_t st;
    // integrate or integrate_batch (or a 64 twin) through the C++ face.
    auto whole = [&](auto &&g) {
        const integ::basic_result<T> res = integ::integrate(r, m, g, a, b, n);
        out = res.value;
        return res.status;
    };
    switch (kind) {
    case PY_SCALAR:
        st = whole([fp](T x) { return py_scalar<T>(x, fp); });
        break;
    case PY_VECTORIZED:
        st = m == INTEG_COMPENSATED
                 ? fixed_chunked<T>(f, r, a, b, n, &out)
                 : whole([fp](const T *x, T *fx, uint32_t count) { py_batch<T>(x, fx, count, fp); });
        break;
    case C_SCALAR:
    case C_BATCH:
    case C_PLAIN:
    case C_ARRAY:
    case C_ARRAY_DATA:
        if (m == INTEG_COMPENSATED && workers > 1) {
            st = fixed_threads<T>(kind, fn, user_data, r, a, b, n, workers, &out);
        } else {
            std::atomic<bool> stop{false};
            c_guard g(as_pointer(fn), as_pointer(user_data), kind, true, &stop);
            st = without_gil([&] {
                return kind != C_BATCH
                           ? whole([&g](T x) { return c_scalar<T>(x, &g); })
                           : whole([&g](const T *x, T *fx, uint32_t count) { c_batch<T>(x, fx, count, &g); });
            });
        }
        break;
    default:
        throw py::value_error("unknown integrand kind");
    }
    return py::make_tuple(int(st), double(out));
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
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The package integrate's calls into the library (binary32: suffix 32, binary64: "
              "suffix 64); use the package integrate instead.";
    m.def("version", [] { return std::string(integ_version()); }, "integ_version().");
    m.def("status_str", [](int st) { return std::string(integ_status_str(integ_status_t(st))); },
          py::arg("status"), "integ_status_str(status).");
    m.def("capsule_info", &capsule_info, py::arg("capsule"),
          "(name, pointer, context) of a PyCapsule, as integers.");
    m.attr("MAX_N64") = py::int_(uint64_t(INTEG_MAX_N64));
    // The integrand kinds quad and fixed take, named once, here.
    m.attr("PY_SCALAR") = int(PY_SCALAR);
    m.attr("PY_VECTORIZED") = int(PY_VECTORIZED);
    m.attr("C_SCALAR") = int(C_SCALAR);
    m.attr("C_BATCH") = int(C_BATCH);
    m.attr("C_PLAIN") = int(C_PLAIN);
    m.attr("C_ARRAY") = int(C_ARRAY);
    m.attr("C_ARRAY_DATA") = int(C_ARRAY_DATA);
    m.attr("TOL_MAX_POINTS") = INTEG_TOL_MAX_POINTS;
    bind_format<float>(m, "32");
    bind_format<double>(m, "64");
}
