/*
 * integrate.h - composite quadrature of a caller-supplied function in single
 * precision: midpoint, trapezoid and Simpson rules.
 *
 * The library keeps no state, allocates nothing and prints nothing.  Every
 * result is reproducible to the last bit: each rule performs a fixed sequence
 * of IEEE-754 binary32 operations, each rounded to nearest-even, with no wider
 * intermediates and no fused multiply-add.  The library is built to keep that
 * sequence; the integrand, however, runs under the caller's own compiler flags,
 * so its values are the caller's responsibility.
 *
 * Valid C11 and C++17.  The functions have C linkage.
 */
#ifndef INTEGRATE_H
#define INTEGRATE_H

#include <stdint.h>

/* The version of this header.  The library's build takes its version from
 * these lines; integ_version() reports the version of the library linked. */
#define INTEG_VERSION_MAJOR 1
#define INTEG_VERSION_MINOR 1
#define INTEG_VERSION_PATCH 0

/* Marks the library's public functions.  The shared library is compiled with
 * INTEG_BUILDING_SHARED and hidden visibility, so that it exports these and
 * nothing else; for callers and for the static library the macro is empty. */
#if defined(INTEG_BUILDING_SHARED) && defined(__GNUC__)
#define INTEG_API __attribute__((visibility("default")))
#else
#define INTEG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The integrand: returns f(x).  ctx is the caller's pointer, handed through
 * unchanged to every call; the library never reads, writes, keeps or tests it.
 * The returned value is used as it comes: NaN and infinity simply propagate. */
typedef float (*integrand_f)(float x, void *ctx);

/* The batch integrand: fx[i] = f(x[i]) for 0 <= i < count, where
 * 1 <= count <= INTEG_BATCH_MAX and x and fx do not overlap.  ctx is handed
 * through unchanged, as for integrand_f.  The arrays live in the library's
 * frame for the length of the call only: do not keep the pointers. */
typedef void (*integrand_batch_f)(const float *x, float *fx, uint32_t count, void *ctx);

/* The most points a batch integrand is ever handed in one call. */
#define INTEG_BATCH_MAX 256

/* Outcome of a rule.  Success is zero, failures are negative. */
typedef enum integ_status_t {
    INTEG_OK = 0,                  /* the result was stored through out */
    INTEG_ERR_BAD_ARGS = -1,       /* refused: f or out null, n == 0, or not (b > a) */
    INTEG_ERR_N_EVEN_REQUIRED = -2 /* simpson only: the arguments were valid but n is odd */
} integ_status_t;

/*
 * All three rules share one contract.
 *
 * They approximate the integral of f over [a, b] with n equal subintervals of
 * width h = (b - a) / n, both operations rounded to single precision and n
 * converted to float first (exact up to 2^24).  Abscissae advance by repeated
 * addition of h, never as a + i*h, so for large n rounding drifts them and the
 * last ones may lie beyond b; the number of calls is governed by the count
 * alone and is always exact.
 *
 * The call is refused with INTEG_ERR_BAD_ARGS, before f is ever called, when
 * f is null, out is null, n is 0, or !(b > a) under IEEE comparison (so a == b,
 * -0 against +0, a > b and a NaN bound are all refused; infinite bounds pass if
 * the comparison holds).  Reversed intervals are not integrated with a negative
 * sign.  n is not otherwise limited.
 *
 * On INTEG_OK the result has been stored through out exactly once, as the last
 * act.  On any failure *out is not written and keeps its previous value.
 * ctx may be null; it reaches f unchanged.
 */

/* Midpoint rule: exactly n calls of f, at a + h/2, a + 3h/2, ... in index
 * order.  Returns h * (sum of the values), the sum starting from +0, so that a
 * single -0 value yields +0. */
INTEG_API integ_status_t midpoint(integrand_f f, void *ctx, float a, float b, uint32_t n,
                                  float *out);

/* Trapezoid rule: exactly n + 1 calls of f, at a, then b, then the n - 1
 * interior points a + h, a + 2h, ... in index order.  Returns
 * h * (0.5 * (f(a) + f(b)) + interior values), the end values added before
 * they are halved. */
INTEG_API integ_status_t trapezoid(integrand_f f, void *ctx, float a, float b, uint32_t n,
                                   float *out);

/* Simpson's rule; n must be even.  An odd n with otherwise valid arguments
 * returns INTEG_ERR_N_EVEN_REQUIRED without calling f (bad arguments take
 * precedence and give INTEG_ERR_BAD_ARGS).  Exactly n + 1 calls of f: the
 * n - 1 interior points in index order, then a, then b.  Returns
 * ((f(a) + 4 * odd-indexed sum) + 2 * even-indexed sum + f(b)) * (h / 3),
 * rounding after each operation in that order. */
INTEG_API integ_status_t simpson(integrand_f f, void *ctx, float a, float b, uint32_t n,
                                 float *out);

/* The rule for integrate and integrate_batch. */
typedef enum integ_rule_t {
    INTEG_MIDPOINT = 0,  /* as midpoint() */
    INTEG_TRAPEZOID = 1, /* as trapezoid() */
    INTEG_SIMPSON = 2    /* as simpson(): n must be even */
} integ_rule_t;

/* The arithmetic for integrate and integrate_batch. */
typedef enum integ_arith_t {
    INTEG_PLAIN = 0,      /* the rules' own arithmetic, bit for bit */
    INTEG_COMPENSATED = 1 /* the single-precision limit at any n; see below */
} integ_arith_t;

/*
 * One entry point per integrand kind, for any rule and arithmetic.  The
 * contract is that of the three rules above (the same refusals, checked in
 * the same order before any call of f; *out written once, last, only on
 * success; INTEG_ERR_N_EVEN_REQUIRED for an odd n with INTEG_SIMPSON), and a
 * rule or arith value outside its enumeration is refused with
 * INTEG_ERR_BAD_ARGS before anything else.  No allocation: the batch buffers
 * are a fixed size in the call's frame, whatever n is.
 *
 * INTEG_PLAIN: integrate returns exactly what midpoint, trapezoid or simpson
 * returns for the same arguments, with the same calls of f in the same order.
 * integrate_batch computes the same abscissae, in the same order, and adds the
 * values in the same order: the abscissae of its calls, concatenated, are the
 * scalar rule's call sequence, so for a batch integrand that computes each
 * value on its own the result has the same bits.  Only the grouping into calls
 * is new (each call holds 1 to INTEG_BATCH_MAX points).
 *
 * INTEG_COMPENSATED: the same rules and weights, computed to the accuracy
 * float allows at any n up to 2^32 - 1, with results of their own (not those
 * of INTEG_PLAIN), reproducible to the bit and the same through integrate and
 * integrate_batch.  f is called exactly n (midpoint) or n + 1 (trapezoid,
 * Simpson) times, at abscissae in increasing order: a, the interior points,
 * b.  Each abscissa is formed from its index, within 1 ulp of max(|a|, |b|)
 * of a + (i + 1/2) h (midpoint) or a + i h (the others) for the exact
 * h = (b - a) / n; they lie in [a, b] and never decrease, and the end points
 * are exactly a and b.  The values are summed with compensation in a fixed
 * order, and the result is within 1/2 ulp + 2^-29 h sum(|w_i f(x_i)|) of the
 * exact h sum(w_i f(x_i)) of the values returned (w_i the rule's weights):
 * faithful (within 1 ulp) unless the weighted values cancel by a factor of 16
 * or more.  NaN values propagate; values or sums that overflow give the
 * infinity the plain sum gives; subnormal values are kept.
 */
INTEG_API integ_status_t integrate(integ_rule_t rule, integ_arith_t arith, integrand_f f,
                                   void *ctx, float a, float b, uint32_t n, float *out);

/* As integrate, with a batch integrand. */
INTEG_API integ_status_t integrate_batch(integ_rule_t rule, integ_arith_t arith,
                                         integrand_batch_f f, void *ctx, float a, float b,
                                         uint32_t n, float *out);

/* The version of the library linked, as "MAJOR.MINOR.PATCH": a static string.
 * A program that finds it differs from the INTEG_VERSION_* macros it was
 * compiled with runs against another library than its header's.  Within one
 * major version the library stays compatible: a program built against 1.x
 * runs with any later 1.y. */
INTEG_API const char *integ_version(void);

#ifdef __cplusplus
}
#endif

#endif /* INTEGRATE_H */
