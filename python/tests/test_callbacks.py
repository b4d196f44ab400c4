"""Integrands: vectorized Python, exceptions and references, C functions, workers, Ctrl-C."""
import ctypes
import gc
import math
import signal
import subprocess
import sys
import textwrap
import tracemalloc
import warnings

import numpy as np
import pytest

import integrate
from helpers import C32, C32B, C64, C64B, SCIPY_FORMS, bits, py_cube32, py_cube64

RULES = ["midpoint", "trapezoid", "simpson"]
ARITHS = ["plain", "compensated"]
DTYPES = [np.float64, np.float32]


def vec_cube(x):
    # Elementwise the same operations as py_cube64 / py_cube32, in the array's dtype.
    return x * x * x - x.dtype.type(2.0) * x


def scalar_cube(dtype):
    return py_cube64 if dtype == np.float64 else py_cube32


# --- vectorized Python integrands ----------------------------------------------------------

@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("arithmetic", ARITHS)
@pytest.mark.parametrize("rule", RULES)
@pytest.mark.parametrize("a,b,n", [(-1.3, 2.7, 10), (0.1, 0.7, 5000), (-2.0, 3.0, 1 << 13)])
def test_vectorized_fixed_same_bits(rule, arithmetic, dtype, a, b, n):
    s = integrate.fixed(scalar_cube(dtype), a, b, n, rule=rule, arithmetic=arithmetic, dtype=dtype)
    v = integrate.fixed(vec_cube, a, b, n, rule=rule, arithmetic=arithmetic, dtype=dtype, vectorized=True)
    assert bits(v, dtype) == bits(s, dtype)


def test_vectorized_compensated_large_n_same_bits():
    # Several calls of the vectorized integrand (about 2^20 points a call) and many chunks.
    n = (1 << 20) + 10
    calls = []

    def f(x):
        calls.append(x.size)
        return vec_cube(x)

    v = integrate.fixed(f, -1.0, 2.0, n, rule="simpson", vectorized=True)
    assert len(calls) >= 2 and sum(calls) == n + 1
    s = integrate.fixed(py_cube64, -1.0, 2.0, n, rule="simpson")
    assert bits(v) == bits(s)
    # Simpson is exact for a cubic: int_{-1}^{2} x^3 - 2x = 15/4 - 3.
    assert abs(v - 0.75) <= 1e-12


@pytest.mark.filterwarnings("ignore::integrate.IntegrationWarning")
@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("f,a,b,points", [
    (None, 0.0, 1.0, None),
    (None, -math.inf, math.inf, None),
    ("sing", 0.0, 1.0, [0.3]),
])
def test_vectorized_quad_same_bits(f, a, b, points, dtype):
    if f == "sing":
        # sqrt and division are correctly rounded in both math and NumPy (pow may not be).
        sf, vf = (lambda x: 1.0 / math.sqrt(abs(x - 0.3))), (lambda x: 1.0 / np.sqrt(np.abs(x - 0.3)))
    else:
        sf, vf = (lambda x: 1.0 / (1.0 + x * x)), (lambda x: 1.0 / (1.0 + x * x))
    sizes = []

    def g(x):
        assert isinstance(x, np.ndarray) and x.dtype == dtype and x.ndim == 1
        sizes.append(x.size)
        return vf(x.astype(np.float64))

    eps = 1.49e-8 if dtype == np.float64 else 1e-6
    s = integrate.quad(sf, a, b, epsrel=eps, points=points, dtype=dtype)
    v = integrate.quad(g, a, b, epsrel=eps, points=points, dtype=dtype, vectorized=True)
    assert bits(v.value) == bits(s.value) and bits(v.error) == bits(s.error)
    assert v.evaluations == s.evaluations == sum(sizes)
    assert v.status == s.status
    if dtype == np.float64:
        assert bits(v.l1) == bits(s.l1)


@pytest.mark.parametrize("result,exc", [
    (lambda x: x[:-1], ValueError),
    (lambda x: np.stack([x, x]), ValueError),
    (lambda x: np.float64(1.0), ValueError),
    (lambda x: x.astype(np.complex128), TypeError),
    (lambda x: np.array([object()] * x.size), TypeError),
    (lambda x: np.array(["1.0"] * x.size), TypeError),
    (lambda x: x > 0, TypeError),
])
@pytest.mark.parametrize("call", ["quad", "fixed_plain", "fixed_compensated"])
def test_vectorized_bad_result(result, exc, call):
    with pytest.raises(exc):
        if call == "quad":
            integrate.quad(result, 0.0, 1.0, vectorized=True)
        else:
            integrate.fixed(result, 0.0, 1.0, 8, arithmetic=call[6:], vectorized=True)


@pytest.mark.parametrize("convert,factor", [
    (lambda x: [float(t) for t in x], 1),               # a list of floats
    (lambda x: tuple(x.tolist()), 1),                   # a tuple
    (lambda x: (x * 64).astype(np.int64), 64),          # integers (exact here), as NumPy casts
    (lambda x: np.repeat(x, 2)[::2], 1),                # a strided view
    (lambda x: x.astype(np.float32).astype(np.float64), 1),
])
@pytest.mark.parametrize("arithmetic", ARITHS)
def test_vectorized_array_likes(convert, factor, arithmetic):
    # On [0, 1] with n = 16 the abscissae are multiples of 1/32: exact in every form above.
    ref = integrate.fixed(lambda x: factor * x, 0.0, 1.0, 16, rule="simpson", arithmetic=arithmetic)
    got = integrate.fixed(convert, 0.0, 1.0, 16, rule="simpson", arithmetic=arithmetic, vectorized=True)
    assert bits(got) == bits(ref)


@pytest.mark.parametrize("call", ["quad", "fixed_plain", "fixed_compensated"])
def test_vectorized_masked_values_are_nan(call):
    # A masked entry is no value (NumPy's float() of one is NaN): under the
    # mask here lies 1, which integrated as a value would give 1 on [0, 1].
    def f(x):
        return np.ma.masked_where(x > 0.5, np.ones_like(x))

    def run(g):
        if call == "quad":
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", integrate.IntegrationWarning)
                return integrate.quad(g, 0.0, 1.0, vectorized=True, max_evaluations=300).value
        return integrate.fixed(g, 0.0, 1.0, 16, arithmetic=call[6:], vectorized=True)

    assert math.isnan(run(f))
    # With nothing masked, the values are the array's own: exactly 1.
    assert run(lambda x: np.ma.masked_array(np.ones_like(x), mask=False)) == 1.0


def test_masked_points_refused():
    points = np.ma.masked_array([0.3, 0.6], mask=[False, True])
    with pytest.raises(ValueError, match="NaN"):
        integrate.quad(np.sin, 0.0, 1.0, points=points)


# --- exceptions raised by the integrand ----------------------------------------------------

class Boom(Exception):
    pass


def _routes():
    # name, call(f) running the route with the integrand f (scalar or vectorized)
    return [
        # a tolerance of 0: the calls go on until f raises
        ("quad", False, lambda f: integrate.quad(f, 0.0, 1.0, epsabs=0, epsrel=0)),
        ("quad_vec", True, lambda f: integrate.quad(f, 0.0, 1.0, epsabs=0, epsrel=0, vectorized=True)),
        ("quad32", False, lambda f: integrate.quad(f, 0.0, 1.0, epsabs=0, epsrel=0, dtype=np.float32)),
        ("quad_points", False, lambda f: integrate.quad(f, 0.0, 1.0, epsabs=0, epsrel=0, points=[0.5])),
        ("fixed_plain", False, lambda f: integrate.fixed(f, 0.0, 1.0, 10000, arithmetic="plain")),
        ("fixed_comp", False, lambda f: integrate.fixed(f, 0.0, 1.0, 10000)),
        ("fixed_vec_plain", True, lambda f: integrate.fixed(f, 0.0, 1.0, 10000, arithmetic="plain",
                                                           vectorized=True)),
        # about 2^20 points a call: three calls
        ("fixed_vec_comp", True, lambda f: integrate.fixed(f, 0.0, 1.0, (1 << 21) + 10, vectorized=True)),
    ]


ROUTES = _routes()


@pytest.mark.parametrize("name,vec,run", ROUTES, ids=[r[0] for r in ROUTES])
@pytest.mark.parametrize("after", [0, 2])
def test_exception_propagates_unchanged(name, vec, run, after):
    calls = [0]
    marker = object()

    def raising_integrand(x):
        calls[0] += 1
        if calls[0] > after:
            e = Boom("integrand failed at", marker)
            raise e
        return np.sqrt(x) * np.cos(3 * x) if vec else math.sqrt(x) * math.cos(3 * x)

    with pytest.raises(Boom) as info:
        run(raising_integrand)
    assert type(info.value) is Boom
    assert info.value.args == ("integrand failed at", marker)
    assert calls[0] == after + 1  # nothing called f after it raised
    tb, frames = info.value.__traceback__, []
    while tb is not None:
        frames.append(tb.tb_frame.f_code)
        tb = tb.tb_next
    assert frames[-1] is raising_integrand.__code__


@pytest.mark.parametrize("exc", [KeyError("k"), ZeroDivisionError("z"), MemoryError(), SystemExit(3)])
def test_exception_types(exc):
    def f(x):
        raise exc

    with pytest.raises(type(exc)) as info:
        integrate.quad(f, 0.0, 1.0)
    assert info.value is exc


def test_float_conversion_error_propagates():
    with pytest.raises(TypeError):
        integrate.quad(lambda x: "1.0", 0.0, 1.0)
    with pytest.raises(TypeError):
        integrate.fixed(lambda x: None, 0.0, 1.0, 4)
    # Anything with __float__ is a value.
    class V:
        def __float__(self):
            return 2.0

    assert integrate.fixed(lambda x: V(), 0.0, 1.0, 4) == 2.0


def test_state_clean_after_exception():
    # After a raising integrand the next call works and no exception lingers.
    for _ in range(3):
        with pytest.raises(Boom):
            integrate.quad(lambda x: (_ for _ in ()).throw(Boom()), 0.0, 1.0)
        assert sys.exc_info() == (None, None, None)
        assert abs(integrate.quad(math.exp, 0.0, 1.0)[0] - (math.e - 1)) < 1e-12


# --- references and memory -----------------------------------------------------------------

def test_refcounts_stable():
    ctx = object()

    def f(x):
        return ctx is not None and x

    def g(x):
        raise Boom(ctx)

    for fn in (f, g):
        gc.collect()
        rf, rc = sys.getrefcount(fn), sys.getrefcount(ctx)
        for _ in range(2000):
            try:
                integrate.quad(fn, 0.0, 1.0)
                integrate.fixed(fn, 0.0, 1.0, 8)
                integrate.quad(fn, 0.0, 1.0, vectorized=True)
                integrate.fixed(fn, 0.0, 1.0, 8, vectorized=True)
            except Boom:
                pass
        gc.collect()
        assert sys.getrefcount(fn) == rf
        assert sys.getrefcount(ctx) == rc


def test_no_leak_over_many_calls():
    # 10^5 calls, half raising: the Python heap grows by a bounded amount, not per call.
    def ok(x):
        return x

    def bad(x):
        raise Boom("x")

    def run(k):
        for _ in range(k):
            integrate.fixed(ok, 0.0, 1.0, 2)
            try:
                integrate.quad(bad, 0.0, 1.0)
            except Boom:
                pass

    run(1000)
    tracemalloc.start()
    try:
        run(1000)
        gc.collect()
        before = tracemalloc.get_traced_memory()[0]
        run(49000)
        gc.collect()
        after = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    assert after - before < 200_000  # a leak of one small object per call is > 1.5 MB


def test_interrupt_from_python_integrand():
    calls = [0]

    def f(x):
        calls[0] += 1
        if calls[0] == 50:
            signal.raise_signal(signal.SIGINT)
        return x

    old = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with pytest.raises(KeyboardInterrupt):
            integrate.fixed(f, 0.0, 1.0, 10**7)
        with pytest.raises(KeyboardInterrupt):
            calls[0] = 0
            integrate.fixed(lambda x: f(x[0]) * 0 + x, 0.0, 1.0, 10**7, vectorized=True, arithmetic="plain")
    finally:
        signal.signal(signal.SIGINT, old)
    assert calls[0] == 50


# --- C integrands --------------------------------------------------------------------------

def _c_routes(clib, dtype):
    """name -> a C integrand of lib's cube function in dtype, through each wrapper."""
    lib, path, _ = clib
    scalar_t, batch_t = (C64, C64B) if dtype == np.float64 else (C32, C32B)
    sname, bname = ("cube64", "cube64_batch") if dtype == np.float64 else ("cube32", "cube32_batch")
    routes = {
        "ctypes": scalar_t((sname, lib)),
        "ctypes_batch": batch_t((bname, lib)),
    }
    t = "64" if dtype == np.float64 else "32"
    for form, kind in zip(("plain", "array", "array_data"), SCIPY_FORMS[t]):
        routes["ctypes_" + form] = kind((f"cube{t}_{form}", lib))
    try:
        import scipy
        routes["llc"] = scipy.LowLevelCallable(scalar_t((sname, lib)))
        for form in ("plain", "array", "array_data"):
            routes["llc_" + form] = scipy.LowLevelCallable(routes["ctypes_" + form])
        # scipy names a ctypes batch function "void (double *, double *, uint, void *)"
        routes["llc_batch"] = scipy.LowLevelCallable(batch_t((bname, lib)))
        t = "double" if dtype == np.float64 else "float"
        routes["llc_batch_sig"] = scipy.LowLevelCallable(
            batch_t((bname, lib)), signature=f"void (const {t} *, {t} *, uint32_t, void *)")
    except ImportError:
        pass
    try:
        import cffi
        ffi = cffi.FFI()
        ffi.cdef("double cube64(double, void *); float cube32(float, void *);"
                 "void cube64_batch(const double *, double *, uint32_t, void *);"
                 "void cube32_batch(const float *, float *, uint32_t, void *);")
        cl = ffi.dlopen(path)
        routes["cffi"] = getattr(cl, sname)
        routes["cffi_batch"] = getattr(cl, bname)
        routes["_keep"] = (ffi, cl)
    except ImportError:
        pass
    return routes


ROUTE_NAMES = ["ctypes", "ctypes_batch", "llc", "llc_batch", "llc_batch_sig", "cffi", "cffi_batch",
               "ctypes_plain", "ctypes_array", "ctypes_array_data", "llc_plain", "llc_array", "llc_array_data"]


def _route(clib, dtype, name):
    routes = _c_routes(clib, dtype)
    if name not in routes:
        pytest.skip(f"{name}: its module is missing")
    return routes[name]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("name", ROUTE_NAMES)
def test_c_integrand_fixed_same_bits(clib, name, dtype):
    f = _route(clib, dtype, name)
    for rule in RULES:
        for arithmetic in ARITHS:
            for a, b, n in [(-1.3, 2.7, 10), (0.1, 0.7, 10000)]:
                want = integrate.fixed(scalar_cube(dtype), a, b, n, rule=rule, arithmetic=arithmetic, dtype=dtype)
                got = integrate.fixed(f, a, b, n, rule=rule, arithmetic=arithmetic, dtype=dtype)
                assert bits(got, dtype) == bits(want, dtype), (rule, arithmetic, a, b, n)


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("name", ROUTE_NAMES)
def test_c_integrand_quad_same_bits(clib, name, dtype):
    f = _route(clib, dtype, name)
    eps = 1.49e-8 if dtype == np.float64 else 1e-6
    for a, b, points in [(-1.3, 2.7, None), (0.0, 3.0, [1.0, 2.5]), (2.0, -1.0, None)]:
        want = integrate.quad(scalar_cube(dtype), a, b, epsrel=eps, points=points, dtype=dtype)
        got = integrate.quad(f, a, b, epsrel=eps, points=points, dtype=dtype)
        assert bits(got.value) == bits(want.value) and bits(got.error) == bits(want.error)
        assert got.evaluations == want.evaluations and got.status == want.status
        assert bits(got.l1) == bits(want.l1)


def test_c_user_data_reaches_f(clib):
    scipy = pytest.importorskip("scipy")
    lib = clib[0]
    k = ctypes.c_double(3.0)
    ud = ctypes.cast(ctypes.pointer(k), ctypes.c_void_p)
    llc = scipy.LowLevelCallable(C64(("scaled64", lib)), ud)
    assert integrate.fixed(llc, 0.0, 1.0, 4, rule="trapezoid") == 1.5  # int_0^1 3x
    r = integrate.quad(llc, 0.0, 2.0)
    assert abs(r.value - 6.0) <= r.error
    k.value = -1.0  # read at every call, not copied
    assert integrate.fixed(llc, 0.0, 1.0, 4, rule="trapezoid") == -0.5
    # SciPy's form double (int, double *, void *) gets it too.
    array_data = scipy.LowLevelCallable(SCIPY_FORMS["64"][2](("scaled64_array_data", lib)), ud)
    assert integrate.fixed(array_data, 0.0, 1.0, 4, rule="trapezoid") == -0.5
    assert integrate.fixed(array_data, 0.0, 1.0, 10**5, rule="trapezoid", workers=4) == -0.5
    gc.collect()
    before = sys.getrefcount(llc), sys.getrefcount(ud)
    for _ in range(2000):
        integrate.fixed(llc, 0.0, 1.0, 4)
        integrate.quad(llc, 0.0, 1.0)
    gc.collect()
    assert (sys.getrefcount(llc), sys.getrefcount(ud)) == before


def test_c_signature_mismatch(clib):
    lib, path, _ = clib
    noctx = ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_double, ctypes.c_double)(("noctx64", lib))
    bad = [
        (noctx, np.float64),                       # double (double, double): no such form
        (C32(("cube32", lib)), np.float64),        # a float function for float64
        (C64(("cube64", lib)), np.float32),        # and the other way round
        (C32B(("cube32_batch", lib)), np.float64),
    ]
    raw = lib.cube64  # no argtypes: its signature is unknown
    raw.argtypes = None
    bad.append((raw, np.float64))
    try:
        import scipy
        bad.append((scipy.LowLevelCallable(noctx), np.float64))
        bad.append((scipy.LowLevelCallable(C32(("cube32", lib))), np.float64))
    except ImportError:
        pass
    try:
        import cffi
        ffi = cffi.FFI()
        ffi.cdef("double noctx64(double, double); float cube32(float, void *);")
        cl = ffi.dlopen(path)
        bad += [(cl.noctx64, np.float64), (cl.cube32, np.float64)]
    except ImportError:
        pass
    for f, dtype in bad:
        with pytest.raises(TypeError):
            integrate.fixed(f, 0.0, 1.0, 4, dtype=dtype)
        with pytest.raises(TypeError):
            integrate.quad(f, 0.0, 1.0, dtype=dtype)


def test_c_integrand_from_many_threads(clib):
    # The GIL is released around a C integrand: concurrent calls must not share state.
    from concurrent.futures import ThreadPoolExecutor
    f = C64(("cube64", clib[0]))
    want_q = integrate.quad(py_cube64, -1.0, 2.0, points=[0.5])
    want_f = integrate.fixed(py_cube64, -1.0, 2.0, 50_000)

    def job(i):
        if i % 2:
            return bits(integrate.fixed(f, -1.0, 2.0, 50_000))
        r = integrate.quad(f, -1.0, 2.0, points=[0.5])
        return bits(r.value), bits(r.error), r.evaluations

    with ThreadPoolExecutor(4) as ex:
        got = set(ex.map(job, range(32)))
    assert got == {bits(want_f), (bits(want_q.value), bits(want_q.error), want_q.evaluations)}


# --- workers -------------------------------------------------------------------------------

@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("name", ["ctypes", "ctypes_batch", "ctypes_plain", "ctypes_array"])
@pytest.mark.parametrize("rule", RULES)
def test_workers_same_bits(clib, name, rule, dtype):
    f = _route(clib, dtype, name)
    n = 200_000  # 49 chunks of 4096 points
    want = integrate.fixed(scalar_cube(dtype), -1.5, 2.25, n, rule=rule, dtype=dtype)
    got = {w: integrate.fixed(f, -1.5, 2.25, n, rule=rule, dtype=dtype, workers=w) for w in range(1, 9)}
    got[-1] = integrate.fixed(f, -1.5, 2.25, n, rule=rule, dtype=dtype, workers=-1)
    assert {bits(v, dtype) for v in got.values()} == {bits(want, dtype)}


def test_workers_refused(clib):
    f = C64(("cube64", clib[0]))
    with pytest.raises(ValueError):
        integrate.fixed(py_cube64, 0.0, 1.0, 100, workers=2)
    with pytest.raises(ValueError):
        integrate.fixed(vec_cube, 0.0, 1.0, 100, workers=2, vectorized=True)
    with pytest.raises(ValueError):
        integrate.fixed(f, 0.0, 1.0, 100, workers=2, arithmetic="plain")
    for w in (0, -2):
        with pytest.raises(ValueError):
            integrate.fixed(f, 0.0, 1.0, 100, workers=w)
    # Refusals of the integral itself come through the threaded route too.
    with pytest.raises(ValueError):
        integrate.fixed(f, 0.0, 1.0, 101, workers=4)
    with pytest.raises(ValueError):
        integrate.fixed(f, 1.0, 0.0, 100, workers=4)


# --- Ctrl-C during a C integrand -----------------------------------------------------------

INTERRUPT_SCRIPT = textwrap.dedent("""
    import ctypes, sys, time
    import numpy
    import integrate
    lib = ctypes.CDLL(sys.argv[1])
    f = ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_double, ctypes.c_void_p)(("slow64", lib))
    kw = dict(workers=int(sys.argv[2]))
    if sys.argv[3] != "c":  # a NumPy ufunc: no Python bytecode runs between its calls
        f, kw = numpy.sin, dict(vectorized=True, arithmetic=sys.argv[3])
    print("ready", flush=True)
    t = time.monotonic()
    try:
        integrate.fixed(f, 0.0, 1.0, 10**12, **kw)
    except KeyboardInterrupt:
        print("interrupted %.3f" % (time.monotonic() - t), flush=True)
        sys.exit(0)
    print("finished", flush=True)
    sys.exit(1)
""")


@pytest.mark.skipif(sys.platform == "win32", reason="POSIX signals")
@pytest.mark.parametrize("workers,mode", [(1, "c"), (4, "c"), (1, "plain"), (1, "compensated")])
def test_interrupt_long_call(clib, workers, mode):
    import os
    import time
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    p = subprocess.Popen([sys.executable, "-c", INTERRUPT_SCRIPT, clib[1], str(workers), mode],
                         stdout=subprocess.PIPE, text=True, env=env)
    try:
        assert p.stdout.readline().strip() == "ready"
        time.sleep(0.5)
        p.send_signal(signal.SIGINT)
        out, _ = p.communicate(timeout=10)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    assert p.returncode == 0, out
    assert out.startswith("interrupted")
