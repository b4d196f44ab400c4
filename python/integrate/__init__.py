"""Quadrature with honest error estimates and reproducible bits.

The Python face of the C library integrate (``integrate.h``):

- :func:`quad` integrates to a tolerance (adaptive Gauss-Kronrod after a
  change of variables; infinite and reversed bounds, breakpoints), with an
  error estimate that covers the truncation error and the rounding;
- :func:`fixed` applies the composite midpoint, trapezoid or Simpson rule at a
  fixed n, by default exactly summed and correctly rounded (the same bits
  through every route: scalar, vectorized, C integrand, any number of
  threads).

Both compute in binary64 (``dtype=numpy.float64``, the default) or binary32
(``dtype=numpy.float32``).  The integrand may be a Python callable of one
float, a vectorized callable of a 1-D NumPy array (``vectorized=True``), or a C
function (``scipy.LowLevelCallable``, a ctypes or cffi function pointer, or an
object whose ``.ctypes`` is one, as numba's ``cfunc``), which runs without the
GIL and without Python in the loop.
"""

from __future__ import annotations

import enum
import functools
import math
import operator
import os
import re
import sys
import types
import warnings
from typing import Any, Callable, Iterable, Optional, Tuple, Union

import numpy

from . import _core

__all__ = ["quad", "fixed", "QuadResult", "Status", "IntegrationWarning", "__version__"]

#: The version of the C library linked (``integ_version()``).
__version__: str = _core.version()


class Status(enum.IntEnum):
    """The outcome of a call of the C library (``integ_status_t``).

    Non-negative: a result was produced; negative: a refusal, which
    :func:`quad` and :func:`fixed` raise as :class:`ValueError`.
    ``str(member)`` and ``member.phrase`` give the library's phrase for it
    (``integ_status_str``).

    Attributes
    ----------
    OK : 0
        The result was produced (for :func:`quad`: the tolerance was met).
    TOL_NOT_MET : 1
        :func:`quad` only: the value and an error that covers it, but the
        error is above the tolerance.
    ERR_BAD_ARGS : -1
        Refused: bad arguments.
    ERR_N_EVEN_REQUIRED : -2
        Refused: Simpson's rule needs an even n.
    ERR_PARTIAL : -3
        Refused: partials of different integrals, or not covering each chunk
        exactly once.
    """

    OK = 0
    TOL_NOT_MET = 1
    ERR_BAD_ARGS = -1
    ERR_N_EVEN_REQUIRED = -2
    ERR_PARTIAL = -3

    @property
    def phrase(self) -> str:
        """The library's fixed English phrase for this status."""
        return _core.status_str(int(self))

    def __str__(self) -> str:
        return self.phrase

    def __format__(self, fmt: str) -> str:
        return format(self.phrase, fmt)


class IntegrationWarning(UserWarning):
    """Warned by :func:`quad` when the tolerance was not met.

    The result is still returned; its error covers its value's distance from
    the integral (under the conditions :func:`quad` states), but is above the
    tolerance asked for.
    """


_STATUSES = {int(m): m for m in Status}


class QuadResult(tuple):
    """The result of :func:`quad`: a tuple ``(value, error)`` with more.

    It unpacks like SciPy's ``quad``: ``value, error = quad(f, a, b)``.

    Attributes
    ----------
    value : float
        The estimate of the integral.
    error : float
        An upper estimate of ``|value - integral|``, the rounding included
        (see :func:`quad` for when it is honest).
    l1 : float
        An estimate of the integral of ``|f|`` (``value / l1`` tells the
        cancellation); NaN for ``dtype=numpy.float32``, whose estimate has
        none.
    evaluations : int
        The points evaluated.
    status : Status
        ``Status.OK`` (tolerance met) or ``Status.TOL_NOT_MET``.
    """

    l1: float
    evaluations: int
    status: Status

    def __new__(cls, value: float, error: float, l1: float = math.nan, evaluations: int = 0,
                status: Status = Status.OK) -> "QuadResult":
        self = super().__new__(cls, (value, error))
        self.l1 = l1
        self.evaluations = evaluations
        self.status = status if type(status) is Status else Status(status)
        return self

    def __getnewargs__(self) -> Tuple[float, float, float, int, Status]:
        return (self[0], self[1], self.l1, self.evaluations, self.status)

    @property
    def value(self) -> float:
        """The estimate of the integral."""
        return self[0]

    @property
    def error(self) -> float:
        """An upper estimate of ``|value - integral|``, rounding included."""
        return self[1]

    def __repr__(self) -> str:
        return (f"QuadResult(value={self[0]!r}, error={self[1]!r}, l1={self.l1!r}, "
                f"evaluations={self.evaluations!r}, status=Status.{self.status.name})")


# Integrand kinds, as _core numbers them.
_PY_SCALAR, _PY_VECTORIZED = _core.PY_SCALAR, _core.PY_VECTORIZED
_C_SCALAR, _C_BATCH, _C_PLAIN, _C_ARRAY, _C_ARRAY_DATA = (_core.C_SCALAR, _core.C_BATCH, _core.C_PLAIN,
                                                          _core.C_ARRAY, _core.C_ARRAY_DATA)

_PLAIN_CALLABLES = (types.FunctionType, types.BuiltinFunctionType, types.MethodType)

_RULES = {"midpoint": 0, "trapezoid": 1, "simpson": 2}
_ARITHMETICS = {"plain": 0, "compensated": 1}

# The C signatures, as written in messages; each is compared in a canonical
# form (no spaces, no const; unsigned int, unsigned and uint, SciPy's name
# for ctypes.c_uint, read as uint32_t, which it is on every platform the
# library builds for).
_SIGNATURES = {
    True: ("double (double, void *)", "void (const double *, double *, uint32_t, void *)"),
    False: ("float (float, void *)", "void (const float *, float *, uint32_t, void *)"),
}
# SciPy's other scalar forms, called with n = 1 and the array {x}.
_SCIPY_SIGNATURES = {
    True: ("double (double)", "double (int, double *)", "double (int, double *, void *)"),
    False: ("float (float)", "float (int, float *)", "float (int, float *, void *)"),
}


def _canonical(signature: str) -> str:
    s = re.sub(r"\bconst\b", " ", signature).replace("(*)", "")
    s = re.sub(r"\bunsigned\s+int\b|\bunsigned\b|\buint\b", "uint32_t", s)
    return re.sub(r"\s+", "", s)


def _dtype_is_64(dtype: Any) -> bool:
    if dtype is numpy.float64 or dtype is numpy.float32:
        return dtype is numpy.float64
    try:
        dt = numpy.dtype(dtype)
    except TypeError as e:
        raise TypeError(f"dtype must be numpy.float64 or numpy.float32, not {dtype!r}") from e
    if dt == numpy.float64:
        return True
    if dt == numpy.float32:
        return False
    raise TypeError(f"dtype must be numpy.float64 or numpy.float32, not {dt}")


@functools.lru_cache(maxsize=64)  # a call's set-up costs as much as a short integral
def _match_signature(signature: str, float64: bool) -> int:
    """The kind of a C integrand of this signature, or TypeError."""
    c = _canonical(signature)
    scalar, batch = _SIGNATURES[float64]
    plain, array, array_data = _SCIPY_SIGNATURES[float64]
    kinds = {_canonical(scalar): _C_SCALAR, _canonical(batch): _C_BATCH, _canonical(plain): _C_PLAIN,
             _canonical(array): _C_ARRAY, _canonical(array_data): _C_ARRAY_DATA}
    if c in kinds:
        return kinds[c]
    name = "float64" if float64 else "float32"
    hint = ""
    if c in (_canonical(s) for s in _SIGNATURES[not float64] + _SCIPY_SIGNATURES[not float64]):
        hint = f" (it fits dtype=numpy.{'float64' if not float64 else 'float32'})"
    raise TypeError(f"a C integrand for dtype {name} must have the signature '{scalar}', "
                    f"'{batch}', '{plain}', '{array}' or '{array_data}', not '{signature}'{hint}")


def _ctypes_name(t: Any) -> str:
    import ctypes
    if t is None:
        return "void"
    names = {ctypes.c_double: "double", ctypes.c_float: "float", ctypes.c_void_p: "void *",
             ctypes.c_uint: "unsigned int", ctypes.c_uint32: "uint32_t", ctypes.c_int: "int"}
    if t in names:
        return names[t]
    if isinstance(t, type) and issubclass(t, ctypes._Pointer):
        return _ctypes_name(t._type_) + " *"
    return getattr(t, "__name__", repr(t))


def _ctypes_integrand(f: Any, float64: bool) -> Tuple[int, int, int]:
    import ctypes
    if f.argtypes is None:
        raise TypeError("a ctypes integrand needs its argtypes (and restype) set")
    signature = "%s (%s)" % (_ctypes_name(f.restype), ", ".join(_ctypes_name(t) for t in f.argtypes))
    kind = _match_signature(signature, float64)
    address = ctypes.cast(f, ctypes.c_void_p).value
    if not address:
        raise ValueError("the ctypes integrand is a null function pointer")
    return kind, address, 0


_ffi = None


def _cffi_integrand(f: Any, float64: bool) -> Tuple[int, int, int]:
    global _ffi
    import cffi
    if _ffi is None:
        _ffi = cffi.FFI()
    ctype = _ffi.typeof(f)
    if ctype.kind != "function":
        raise TypeError(f"a cffi integrand must be a function pointer, not <cdata '{ctype.cname}'>")
    kind = _match_signature(ctype.cname, float64)
    address = int(_ffi.cast("uintptr_t", f))
    if not address:
        raise ValueError("the cffi integrand is a null function pointer")
    return kind, address, 0


def _capsule_integrand(capsule: Any, float64: bool) -> Tuple[int, int, int]:
    name, pointer, context = _core.capsule_info(capsule)
    if name is None:
        raise TypeError("a PyCapsule integrand must be named by its C signature")
    return _match_signature(name, float64), pointer, context


def _c_integrand(f: Any, float64: bool) -> Optional[Tuple[int, int, int]]:
    """(kind, address, user data) of a C integrand, None for anything else."""
    scipy = sys.modules.get("scipy")
    llc = getattr(scipy, "LowLevelCallable", None) if scipy is not None else None
    if llc is not None and isinstance(f, llc):
        # A tuple (capsule, function, user_data): the capsule carries the
        # signature as its name and the user data as its context.
        return _capsule_integrand(tuple.__getitem__(f, 0), float64)
    if type(f).__name__ == "PyCapsule":
        return _capsule_integrand(f, float64)
    if "ctypes" in sys.modules:
        import ctypes
        if isinstance(f, ctypes._CFuncPtr):
            return _ctypes_integrand(f, float64)
        c = getattr(f, "ctypes", None) if not isinstance(f, numpy.ndarray) else None
        if isinstance(c, ctypes._CFuncPtr):  # numba's cfunc, for one
            return _ctypes_integrand(c, float64)
    if type(f).__module__ == "_cffi_backend":
        return _cffi_integrand(f, float64)
    return None


def _integrand(f: Any, float64: bool, vectorized: bool) -> Tuple[int, Any, int, int]:
    if type(f) in _PLAIN_CALLABLES:  # a def, a lambda or a builtin: no C function
        return (_PY_VECTORIZED if vectorized else _PY_SCALAR), f, 0, 0
    c = _c_integrand(f, float64)
    if c is not None:
        return c[0], None, c[1], c[2]
    if not callable(f):
        raise TypeError(f"f must be callable or a C function, not {type(f).__name__}")
    return (_PY_VECTORIZED if vectorized else _PY_SCALAR), f, 0, 0


def _real(name: str, v: Any) -> float:
    if type(v) is float:
        return v
    if isinstance(v, (str, bytes, bytearray)):  # float() would parse them
        raise TypeError(f"{name} must be a real number, not {type(v).__name__}")
    try:
        return float(v)
    except TypeError as e:
        raise TypeError(f"{name} must be a real number, not {type(v).__name__}") from e
    except OverflowError as e:  # an int beyond the doubles
        raise ValueError(f"{name} is beyond the largest float: {v!r}") from e


def _count(name: str, v: Any) -> int:
    if isinstance(v, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        return operator.index(v)
    except TypeError as e:
        raise TypeError(f"{name} must be an integer, not {type(v).__name__}") from e


def _refused(status: int, reasons: Iterable[str]) -> ValueError:
    why = "; ".join(reasons)
    return ValueError(Status(status).phrase + (f": {why}" if why else ""))


def _quad_reasons(a: float, b: float, pts: list, epsabs: float, epsrel: float,
                  float64: bool) -> Iterable[str]:
    cast = float if float64 else numpy.float32
    if math.isnan(a) or math.isnan(b):
        yield "the bounds must not be NaN"
    for name, eps in (("epsabs", epsabs), ("epsrel", epsrel)):
        if not (0 <= cast(eps) < math.inf):
            yield f"{name} must be finite and non-negative" + (
                "" if float64 or not math.isfinite(eps) else " in float32")
    if len(pts) > _core.TOL_MAX_POINTS:
        yield f"at most {_core.TOL_MAX_POINTS} points may be given, not {len(pts)}"
    lo, hi = min(a, b), max(a, b)
    if any(math.isnan(p) for p in pts):
        yield "points must not be NaN"
    elif any(not (lo < p < hi) for p in pts):
        yield "points must lie strictly inside (a, b)"
    elif len(set(pts)) != len(pts):
        yield "points must differ from each other"


def _warn_not_met(r: QuadResult, stacklevel: int) -> None:
    warnings.warn(IntegrationWarning(
        f"{r.status.phrase}: value {r[0]!r}, error {r[1]!r} after {r.evaluations} evaluations; "
        "the error covers the value but is above the tolerance (a singularity, a step or a kink "
        "may want points=, or the budget max_evaluations=, or the tolerance, more room)"),
        stacklevel=stacklevel + 1)


def quad(f: Union[Callable[..., Any], Any], a: float, b: float, *, epsabs: float = 1.49e-8,
         epsrel: float = 1.49e-8, points: Optional[Iterable[float]] = None,
         max_evaluations: Optional[int] = None, vectorized: bool = False,
         dtype: Any = numpy.float64) -> QuadResult:
    """Integrate f over [a, b] to a tolerance, with an error estimate.

    Stops once ``error <= max(epsabs, epsrel * |value|)``, or when that
    cannot be had: the budget of evaluations or of panels ran out, or the
    tolerance is below what the integrand's format can deliver.  In that case
    an :class:`IntegrationWarning` is warned (never silence) and the result
    is still returned, with ``status`` ``Status.TOL_NOT_MET`` and an error
    that covers the value but is above the tolerance.

    A zero or cancelling integral (``sin`` over a period, say) has no
    relative accuracy to reach: with ``epsrel > 0`` it is also OK when
    ``|value| <= error``, the error is the values' rounding alone and
    ``error <= epsrel * l1`` (about ``epsrel`` times the integral of ``|f|``).
    The error still covers the true one; ``epsabs`` says how small a zero
    must be.

    A call keeps its work in its own C frame, about 270 KB of the thread's
    stack: where less than 384 KB is left (a thread with a small
    ``threading.stack_size``, or ``quad`` nested some thirty deep) it raises
    RecursionError rather than overflow it.

    Parameters
    ----------
    f : callable or C function
        ``f(x) -> float`` for a float ``x`` (any value with ``__float__``
        will do); with ``vectorized=True``, ``f(x) -> array`` for a 1-D array
        ``x`` of the computing dtype, returning one real value per abscissa
        (at most 256 abscissae a call; ``x`` is a fresh array every call; a
        masked array's masked entries count as NaN).
        Or a C function, called without Python and without the GIL:
        ``scipy.LowLevelCallable``, a ctypes or cffi function pointer, or an
        object whose ``.ctypes`` is one, of signature
        ``double (double, void *)`` or
        ``void (const double *, double *, uint32_t, void *)`` for float64,
        ``float (float, void *)`` or
        ``void (const float *, float *, uint32_t, void *)`` for float32
        (the signature decides scalar or batch; the ``void *`` is the
        LowLevelCallable's user data, NULL otherwise), or one of SciPy's
        other scalar forms, ``double (double)``, ``double (int, double *)``
        and ``double (int, double *, void *)`` (float for float32), the
        last two called with n = 1 and the array {x}.  An exception raised
        by f propagates unchanged; Ctrl-C raises KeyboardInterrupt within
        milliseconds.
    a, b : float
        The bounds.  Infinite bounds are integrated through a change of
        variables; ``a > b`` gives the negated integral over [b, a] (from the
        same evaluations), ``a == b`` gives 0 with no evaluation.  f is never
        called at a or b.
    epsabs, epsrel : float, optional
        The absolute and relative tolerances, finite and non-negative.  With
        ``dtype=numpy.float32`` the defaults are below float32's precision,
        so ask for more room (``epsrel=1e-6``, say) there.
    points : sequence of float, optional
        Breakpoints strictly inside (a, b), in any order, at most 255, where
        f is singular, discontinuous or has a kink: each piece is then
        integrated with its ends as bounds.
    max_evaluations : int, optional
        The budget of points; None (or 0) for the library's default, 15000.
        Whatever it says, a call evaluates at most 15330 points.
    vectorized : bool, optional
        f takes arrays of abscissae (for a Python callable; a C function's
        signature says it itself).
    dtype : numpy.float64 or numpy.float32, optional
        The format of the computation: abscissae, values, bounds and
        tolerances (converted to float32, rounding to nearest, for float32).

    Returns
    -------
    QuadResult
        A tuple ``(value, error)`` with attributes ``value``, ``error``,
        ``l1`` (an estimate of the integral of ``|f|``, NaN for float32),
        ``evaluations`` and ``status``.

    Raises
    ------
    ValueError
        A refusal of the library: a NaN bound, a tolerance negative, NaN or
        infinite, or breakpoints NaN, outside (a, b), repeated or too many.
    TypeError
        f neither callable nor a C function, a C function of another
        signature, a dtype other than float64 and float32.
    RecursionError
        Too little of the thread's stack left for the call.

    Warns
    -----
    IntegrationWarning
        When the tolerance was not met.

    Notes
    -----
    What the error means: an upper estimate of ``|value - integral|``, the
    truncation error, the rounding of the sums, the spacing of the floats at
    the abscissae and the integrand's own rounding included.  It is honest
    under these assumptions, and only under them: each value is within 2 ulp
    of the function at its abscissa (at most one ulp of it systematic in
    float64, half an ulp in float32), and the function has no feature that
    no sample came within reach of (a spike narrower than the gaps between
    the points, one far out on an infinite range, or a feature between two
    neighbouring floats beyond the power-law model of singularities; next to
    each bound the first point is about 1.4e-5 of ``b - a`` away before any
    split).  In float64 the points
    are placed from a float64 t in [0, 1], so a singularity at an interior
    point is followed only to about 1e-16 of the width unless it is given in
    ``points``.  A growth toward a bound or a breakpoint faster than any
    integrable power gets an infinite error.  The bits of the result are the
    same on every machine and through every integrand kind.

    Examples
    --------
    >>> import math, integrate
    >>> value, error = integrate.quad(math.sin, 0.0, math.pi)
    >>> abs(value - 2.0) <= error
    True
    """
    float64 = _dtype_is_64(dtype)
    kind, obj, address, user_data = _integrand(f, float64, bool(vectorized))
    a, b = _real("a", a), _real("b", b)
    epsabs, epsrel = _real("epsabs", epsabs), _real("epsrel", epsrel)
    if points is None:
        pts: list = []
    else:
        if not isinstance(points, numpy.ndarray):  # any iterable: a generator, a set
            points = list(points)
            if any(isinstance(p, (str, bytes, bytearray)) or p is None for p in points):
                raise TypeError("points must be real numbers")
        if isinstance(points, numpy.ma.MaskedArray):  # a masked point is none: NaN, refused
            points = points.astype(numpy.float64).filled(numpy.nan)
        arr = numpy.asarray(points, dtype=numpy.float64 if float64 else numpy.float32)
        if arr.ndim > 1:
            raise ValueError(f"points must be a sequence of numbers, not of shape {arr.shape}")
        pts = [float(p) for p in arr.ravel()]
    if max_evaluations is None:
        budget = 0
    else:
        budget = _count("max_evaluations", max_evaluations)
        if budget < 0:
            raise ValueError(f"max_evaluations must be non-negative, not {budget}")
        budget = min(budget, 2**64 - 1)
    if float64:
        call = _core.quad64
    else:
        call = _core.quad32
        with numpy.errstate(over="ignore"):  # beyond float32's range: infinite
            a, b = float(numpy.float32(a)), float(numpy.float32(b))
            epsabs, epsrel = float(numpy.float32(epsabs)), float(numpy.float32(epsrel))
    if len(pts) > _core.TOL_MAX_POINTS:
        raise _refused(Status.ERR_BAD_ARGS, _quad_reasons(a, b, pts, epsabs, epsrel, float64))
    status, value, error, l1, evaluations = call(kind, obj, address, user_data, a, b, pts,
                                                 epsabs, epsrel, budget)
    if status < 0:
        raise _refused(status, _quad_reasons(a, b, pts, epsabs, epsrel, float64))
    r = QuadResult(value, error, l1, evaluations, _STATUSES[status])
    if r.status == Status.TOL_NOT_MET:
        _warn_not_met(r, 2)
    return r


def _fixed_reasons(rule: str, a: float, b: float, n: int, float64: bool) -> Iterable[str]:
    if n == 0:
        yield "n must be at least 1"
    if float64 and n > _core.MAX_N64:
        yield "n must be at most 2**63 in float64"
    if not float64 and n > 2**32 - 1:
        yield "n must be at most 2**32 - 1 in float32"
    if math.isnan(a) or math.isnan(b):
        yield "the bounds must not be NaN"
    elif not b > a:
        yield ("the rules need b > a" + ("" if float64 else " in float32")
               + " (use quad for reversed or empty intervals)")
    if rule == "simpson" and n % 2:
        yield f"Simpson's rule needs an even n, not {n}"


def fixed(f: Union[Callable[..., Any], Any], a: float, b: float, n: int, *,
          rule: str = "simpson", arithmetic: str = "compensated", vectorized: bool = False,
          dtype: Any = numpy.float64, workers: int = 1) -> float:
    """The composite midpoint, trapezoid or Simpson rule at a fixed n.

    n equal subintervals of [a, b]: midpoint calls f n times, trapezoid and
    Simpson n + 1 times (Simpson needs an even n).

    Parameters
    ----------
    f : callable or C function
        As for :func:`quad`: ``f(x) -> float``, with ``vectorized=True``
        ``f(x) -> array`` for a 1-D array ``x`` of the computing dtype (a
        fresh array every call), or a C function of the signatures
        :func:`quad` lists.  An exception raised by f propagates unchanged.
    a, b : float
        The bounds; ``b > a`` is required (reversed or empty intervals are
        refused, not integrated with a sign).  Infinite bounds give an
        infinite or NaN result.
    n : int
        The number of subintervals, 1 to 2**63 (float64) or 2**32 - 1
        (float32).
    rule : {"simpson", "trapezoid", "midpoint"}, optional
    arithmetic : {"compensated", "plain"}, optional
        "compensated" (the default): the values summed exactly in chunks and
        the result rounded once, within half an ulp plus 2**-90 (float64) or
        2**-32 (float32) of the values' weighted magnitudes; the abscissae
        formed from their index.  The same bits through every route: scalar,
        vectorized (f then sees 8192 abscissae a call), C function,
        any number of workers.  "plain": the rules' own operation sequence
        (abscissae by repeated addition of h, one running sum), bit for bit
        as the C functions midpoint, trapezoid and simpson; vectorized calls
        see at most 256 abscissae and give the scalar route's bits.
    vectorized : bool, optional
        f takes arrays of abscissae (for a Python callable).
    dtype : numpy.float64 or numpy.float32, optional
        The format of the computation; the bounds are rounded to it.
    workers : int, optional
        Threads for a C integrand with arithmetic "compensated" (-1: one per
        CPU); the result has the bits of ``workers=1``.  Other integrands run
        on the calling thread only.

    Returns
    -------
    float
        The rule's value (a float32 result converted exactly to float).

    Raises
    ------
    ValueError
        A refusal of the library (n == 0 or too large, not ``b > a``, a NaN
        bound, an odd n for Simpson), an unknown rule or arithmetic, or
        ``workers`` other than 1 where it cannot apply.
    TypeError
        f neither callable nor a C function, a C function of another
        signature, n not an integer, a dtype other than float64 and float32.

    Examples
    --------
    >>> import integrate
    >>> integrate.fixed(lambda x: x * x, 0.0, 3.0, 2)  # Simpson is exact on quadratics
    9.0
    """
    float64 = _dtype_is_64(dtype)
    if not isinstance(rule, str):
        raise TypeError(f"rule must be a str, not {type(rule).__name__}")
    if rule not in _RULES:
        raise ValueError(f"rule must be one of {', '.join(map(repr, _RULES))}, not {rule!r}")
    if not isinstance(arithmetic, str):
        raise TypeError(f"arithmetic must be a str, not {type(arithmetic).__name__}")
    if arithmetic not in _ARITHMETICS:
        raise ValueError(f"arithmetic must be 'compensated' or 'plain', not {arithmetic!r}")
    n = _count("n", n)
    if n < 0:
        raise ValueError(f"n must be positive, not {n}")
    workers = _count("workers", workers)
    if workers == -1:
        workers = os.cpu_count() or 1
    if workers < 1:
        raise ValueError(f"workers must be a positive integer or -1, not {workers}")
    kind, obj, address, user_data = _integrand(f, float64, bool(vectorized))
    if workers > 1 and kind in (_PY_SCALAR, _PY_VECTORIZED):
        raise ValueError("workers > 1 needs a C integrand: a Python integrand runs under the "
                         "GIL, one call at a time")
    if workers > 1 and arithmetic != "compensated":
        raise ValueError("workers > 1 needs arithmetic='compensated', whose partials merge "
                         "exactly; the plain rules are one running sum")
    a, b = _real("a", a), _real("b", b)
    if float64:
        call, limit = _core.fixed64, 2**64 - 1
    else:
        call, limit = _core.fixed32, 2**32 - 1
        with numpy.errstate(over="ignore"):  # beyond float32's range: infinite
            a, b = float(numpy.float32(a)), float(numpy.float32(b))
    if n > limit:
        raise _refused(Status.ERR_BAD_ARGS, _fixed_reasons(rule, a, b, n, float64))
    status, value = call(kind, obj, address, user_data, _RULES[rule], _ARITHMETICS[arithmetic],
                         a, b, n, min(workers, 2**31))
    if status != Status.OK:
        raise _refused(status, _fixed_reasons(rule, a, b, n, float64))
    return value
