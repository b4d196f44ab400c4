/*
 * integrate.h - quadrature of a caller-supplied function in single precision:
 * the composite midpoint, trapezoid and Simpson rules, plain or compensated,
 * whole or in partials, and integration to a tolerance.
 *
 * The library keeps no state, allocates nothing and prints nothing.  Every
 * result is reproducible to the last bit: each performs a fixed sequence of
 * IEEE-754 operations, each rounded to nearest-even, with no wider
 * intermediates and no fused multiply-add (a NaN result is NaN; its sign and
 * payload are the processor's).  The library is built to keep that sequence;
 * the integrand, however, runs under the caller's own compiler flags, so its
 * values are the caller's responsibility.
 *
 * Threads: every function is reentrant and keeps no state, so any number of
 * threads may call any of them at once, and no result depends on another
 * thread.  (The one thing read on first use is which vector instructions the
 * processor has; every choice gives the same bits.)  Exceptions: a C++
 * exception thrown by the integrand propagates through the library to the
 * caller, and the interrupted call writes nothing through its output pointer.
 *
 * Valid C11 and C++17.  The functions have C linkage.
 */
#ifndef INTEGRATE_H
#define INTEGRATE_H

#include <stdint.h>

/* The version of this header.  The library's build takes its version from
 * these lines; integ_version() reports the version of the library linked. */
#define INTEG_VERSION_MAJOR 1
#define INTEG_VERSION_MINOR 5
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

/* Outcome of a call.  Non-negative: *out was written; negative: a failure,
 * and *out was not written. */
typedef enum integ_status_t {
    INTEG_TOL_NOT_MET = 1,         /* integrate_tol only: *out holds the best value and an error
                                      that covers it, but the error is above the tolerance */
    INTEG_OK = 0,                  /* the result was stored through out */
    INTEG_ERR_BAD_ARGS = -1,       /* refused: f or out null, n == 0, or not (b > a) */
    INTEG_ERR_N_EVEN_REQUIRED = -2, /* simpson only: the arguments were valid but n is odd */
    INTEG_ERR_PARTIAL = -3          /* partials of different integrals, or not covering each
                                       chunk exactly once (see integ_partial_t) */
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
 * INTEG_COMPENSATED: the same rules and weights, with results of their own
 * (not those of INTEG_PLAIN) that are the same on every build, through
 * integrate and integrate_batch, and for any split of the work into
 * partials (below).  f is called exactly n (midpoint) or n + 1 (trapezoid,
 * Simpson) times, at abscissae in increasing order: a, the interior points,
 * b.  With finite bounds each abscissa is formed from its index, within
 * 1 ulp of max(|a|, |b|) of a + (i + 1/2) h (midpoint) or a + i h (the
 * others) for the exact h = (b - a) / n; they lie in [a, b] and never
 * decrease, and the end points are exactly a and b.  With an infinite bound
 * every interior abscissa is that bound (a if both are infinite): never NaN,
 * still in [a, b] and in order; h and so the result are then infinite or NaN.
 *
 * The values are summed in chunks of INTEG_CHUNK points (by index): within a
 * chunk in TwoSum-compensated float lanes, and the chunks' lane sums and the
 * end values, times the rule's weights, exactly in an integer fixed-point
 * accumulator.  The result is that exact sum S times h (h / 3 for Simpson)
 * for the exact rational h = (b - a) / n, correctly rounded to float
 * (nearest, ties to even): one rounding in all.  S differs from the exact
 * weighted sum of the values returned, sum(w_i f(x_i)), only by the rounding
 * of the lanes' float compensation terms, at most 2^-32 sum(|w_i f(x_i)|), so
 *   |result - h sum(w_i f(x_i))| <= 1/2 ulp(result) + 2^-32 h sum(|w_i f(x_i)|):
 * the correctly rounded value of h sum(w_i f(x_i)) unless that lies within
 * the second term of a rounding boundary, and faithful (within 1 ulp) unless
 * the weighted values cancel by a factor of 128 or more.
 *
 * Values near the float range: finite values give that correctly rounded
 * result, which is +-inf only where it overflows; a float lane that would
 * overflow is never used (its block of values goes to the exact sum
 * directly).  A NaN value gives NaN; infinite values of one sign give that
 * infinity; +inf and -inf together give NaN.  Subnormal values count exactly.
 */
INTEG_API integ_status_t integrate(integ_rule_t rule, integ_arith_t arith, integrand_f f,
                                   void *ctx, float a, float b, uint32_t n, float *out);

/* As integrate, with a batch integrand. */
INTEG_API integ_status_t integrate_batch(integ_rule_t rule, integ_arith_t arith,
                                         integrand_batch_f f, void *ctx, float a, float b,
                                         uint32_t n, float *out);

/*
 * Partials: one compensated integral computed in pieces, in any order, on any
 * number of threads or processes, with the bits of integrate(rule,
 * INTEG_COMPENSATED, ...) on the same arguments.
 *
 * The points of a rule are numbered 0 .. n - 1 (midpoint) or 0 .. n
 * (trapezoid and Simpson, whose end points a and b are points 0 and n), and
 * chunk k holds the point indices [k * INTEG_CHUNK, (k + 1) * INTEG_CHUNK);
 * the last chunk may be short.  A partial holds the exact contribution of a
 * set of chunks.  Since the sum is exact, merging is associative and
 * commutative: every split of the chunks into ranges, evaluated through
 * either integrand kind and merged in any order or tree, gives the same
 * result, which is integrate's.
 */

/* The points of one chunk.  A power of two and a multiple of INTEG_BATCH_MAX. */
#define INTEG_CHUNK 4096

/* The integral's share of some of its chunks: a plain struct of 96 bytes,
 * twelve 64-bit unsigned integers and no padding, so it can be copied,
 * stored, or sent through MPI as 12 MPI_UINT64_T words.  Sent as words it is
 * portable between machines of any endianness (MPI converts them); as raw
 * bytes, only between machines of the same endianness.  A partial with
 * n == 0 (one initialised to all zeros, say) is the empty partial.  The
 * fields are the library's to fill: a caller copies, sends and merges them
 * whole; integ_partial_result refuses contents that integrate_partial cannot
 * have written (as far as it can tell: a sum finer than any float or larger
 * than any integral, unknown flags, an invalid integral).
 *
 * It records which integral it belongs to (the format of the accumulation,
 * the rule, the bit patterns of a and b, n) and which chunks it covers: their
 * number, the sum of their indices and the sum of their squares (mod 2^64).
 * integ_partial_result accepts only a partial whose chunks are each chunk of
 * its integral exactly once, as far as these three tell: they catch any set
 * of up to two chunks missing together with up to two counted twice (any
 * single missing, doubled or substituted chunk among them); some sets of
 * three or more missing together with as many doubled escape them (missing
 * 0, 4, 5 and doubled 1, 2, 6 keep all three). */
typedef struct integ_partial_t {
    uint64_t sum[5];    /* the exact weighted sum: 320-bit two's complement, unit 2^-152,
                           least significant word first */
    uint64_t specials;  /* bit 0: a NaN value, bit 1: +inf, bit 2: -inf */
    uint64_t integral;  /* accumulation format (bits 32-63, nonzero) and rule (bits 0-31) */
    uint64_t bounds;    /* the bits of a (bits 32-63) and of b (bits 0-31) */
    uint64_t n;         /* the integral's n; 0 for the empty partial */
    uint64_t chunks;    /* number of chunks covered, counted with repetition */
    uint64_t index_sum; /* sum of their indices, mod 2^64 */
    uint64_t square_sum; /* sum of the squares of their indices, mod 2^64 */
} integ_partial_t;

/* The number of chunks of the integral: ceil(points / INTEG_CHUNK) with n
 * (midpoint) or n + 1 points; 0 when n is 0 or rule is not a rule. */
INTEG_API uint32_t integ_chunk_count(integ_rule_t rule, uint32_t n);

/* The compensated contribution of chunks [first_chunk, first_chunk +
 * chunk_count) of the integral (rule, a, b, n), stored in *out (the previous
 * contents are ignored and replaced).  f is called exactly once at every
 * point of these chunks, in increasing order of abscissa, at the abscissae
 * integrate uses.  The refusals are integrate's, in its order (out null
 * counts as null out), with one more: chunk_count == 0, or a range that does
 * not lie within 0 .. integ_chunk_count(rule, n) - 1, is INTEG_ERR_BAD_ARGS.
 * On failure *out is not written. */
INTEG_API integ_status_t integrate_partial(integ_rule_t rule, integrand_f f, void *ctx, float a,
                                           float b, uint32_t n, uint32_t first_chunk,
                                           uint32_t chunk_count, integ_partial_t *out);

/* As integrate_partial, with a batch integrand. */
INTEG_API integ_status_t integrate_partial_batch(integ_rule_t rule, integrand_batch_f f,
                                                 void *ctx, float a, float b, uint32_t n,
                                                 uint32_t first_chunk, uint32_t chunk_count,
                                                 integ_partial_t *out);

/* Adds *from into *into, exactly.  Merging the empty partial changes
 * nothing; merging into the empty partial copies.  Partials of different
 * integrals (or of another accumulation format) give INTEG_ERR_PARTIAL and
 * leave *into as it was; a null pointer gives INTEG_ERR_BAD_ARGS.  into and
 * from may be the same partial (which then counts its chunks twice). */
INTEG_API integ_status_t integ_partial_merge(integ_partial_t *into, const integ_partial_t *from);

/* The integral's result, stored in *out, when *p covers every chunk of its
 * integral exactly once; it has the bits of integrate(rule,
 * INTEG_COMPENSATED, ...) on the same arguments.  INTEG_ERR_PARTIAL, with
 * *out unwritten, for the empty partial, a chunk missing or counted twice,
 * or contents no partial of this library can hold; INTEG_ERR_BAD_ARGS for a
 * null pointer. */
INTEG_API integ_status_t integ_partial_result(const integ_partial_t *p, float *out);

/*
 * Chunks for array integrands: the abscissae of some chunks handed out, and
 * their values taken back as a partial, so that an array library (or a GPU)
 * evaluates the integrand on whole ranges of chunks while the sum keeps
 * integrate's bits.  The points of chunks [first_chunk, first_chunk +
 * chunk_count) come in index order, which is increasing abscissa; a range of
 * chunks is valid when chunk_count > 0 and it lies within 0 ..
 * integ_chunk_count(rule, n) - 1.
 */

/* The number of points in that range of chunks; 0 when rule or n is not
 * valid (as integ_chunk_count) or the range is not. */
INTEG_API uint64_t integ_chunk_points(integ_rule_t rule, uint32_t n, uint32_t first_chunk,
                                      uint32_t chunk_count);

/* Writes the abscissae of those points to x[0 .. integ_chunk_points(...) - 1]:
 * exactly the abscissae at which integrate_partial calls f, in its order.
 * The refusals are integrate_partial's, in its order, x null counting as f
 * null; on failure x is not written. */
INTEG_API integ_status_t integ_chunk_abscissae(integ_rule_t rule, float a, float b, uint32_t n,
                                               uint32_t first_chunk, uint32_t chunk_count,
                                               float *x);

/* The partial of those chunks from their values: with fx[i] = f(x[i]) for the
 * abscissae integ_chunk_abscissae writes, *out is what integrate_partial
 * stores for that f (the same bits, so it merges with partials made either
 * way).  fx is read only, once per point.  The refusals are
 * integrate_partial's, in its order, fx null counting as f null. */
INTEG_API integ_status_t integrate_partial_values(integ_rule_t rule, const float *fx, float a,
                                                  float b, uint32_t n, uint32_t first_chunk,
                                                  uint32_t chunk_count, integ_partial_t *out);

/*
 * Integration to a tolerance: the integral of f over [a, b] to
 * max(abs_tol, rel_tol * |value|), with an error estimate that covers the
 * truncation error, the rounding of the sums, the float spacing of the
 * abscissae and the integrand's own rounding.
 *
 * The method: globally adaptive bisection of [a, b], after a smooth change of
 * variables that clusters the points near both ends (and maps an infinite
 * range onto a finite one), with a 15-point Gauss-Kronrod rule on every
 * panel.  A panel's error comes from its embedded 7-point Gauss rule and from
 * how well polynomials through some of its values predict the others, which a
 * step or a kink cannot fool; a split panel's halves must predict its values
 * too, so that a feature any sample saw stays charged until it is resolved;
 * growth toward a bound is followed there and charged from the power it
 * grows by; the seams between panels are checked, and the gaps between
 * neighbouring floats where the points reach the float grid are charged for
 * what may hide there (a step, or the mass of the power-law singularity that
 * the values on both sides fit).  Sums are in binary64 in a fixed order: the
 * bits are the same on every build, and through both entry points.  No
 * allocation: the panels live in the call's frame (about 205 KB), at most
 * INTEG_TOL_MAX_PANELS of them.
 *
 * The error is honest under these assumptions, and only under them: each
 * value is within 2 ulp of the function at its float abscissa, of which at
 * most half an ulp is systematic (the same sign everywhere, as a correctly
 * rounded integrand may be) and the rest independent from point to point
 * (charged at about five standard deviations); and the function has no
 * feature that no sample came within reach of.  Out of reach: a feature
 * narrower than the gaps between the points that no sample touched (next to
 * each bound the first point is about 1.4e-5 of b - a away before any split,
 * and a growth toward a bound is followed only once it shows; at the seams
 * 0.4% of a panel's width), one far out on an infinite range, and what lies
 * between two neighbouring floats beyond the power-law model (a singularity
 * steeper than any integrable power gets an infinite error; one within a
 * float spacing of a sample is charged as if at the far side of its gap).
 */

/* What integrate_tol reports. */
typedef struct integ_estimate_t {
    float value;          /* the integral's estimate */
    float error;          /* an upper estimate of |value - integral|, rounding included */
    uint32_t evaluations; /* points evaluated: calls of f, or points handed to a batch integrand */
} integ_estimate_t;

/* The evaluations integrate_tol allows when max_evaluations is 0. */
#define INTEG_TOL_DEFAULT_EVALUATIONS 15000u

/* The most panels integrate_tol keeps: whatever max_evaluations says, a call
 * evaluates at most 30 * (INTEG_TOL_MAX_PANELS - 1) points. */
#define INTEG_TOL_MAX_PANELS 512

/* Integrates f over [a, b] until error <= max(abs_tol, rel_tol * |value|)
 * (INTEG_OK) or until that cannot be had (INTEG_TOL_NOT_MET: the budget of
 * max_evaluations points, 0 for INTEG_TOL_DEFAULT_EVALUATIONS, ran out, the
 * panels ran out, or the tolerance is below what the float integrand can
 * deliver, e.g. rel_tol = abs_tol = 0); either way *out holds the value and
 * an error that covers it, and evaluations never exceeds the budget.
 *
 * A zero or cancelling integral (f = 0, x^3 on [-1, 1], sin x over a period)
 * has no relative accuracy to reach: with rel_tol > 0 it is also INTEG_OK
 * when |value| <= error (zero within its error), the error is the values'
 * rounding alone (no split would lower it) and error <= rel_tol times the
 * integral of |f|, plus four subnormals per unit of b - a.
 *
 * The bounds differ from the fixed-count rules on purpose, so that iterated
 * integrals over any domain need no special cases: a == b gives value 0,
 * error 0 and no evaluation (INTEG_OK); a > b gives exactly the negated
 * result of [b, a], from the same evaluations; infinite bounds are
 * integrated through x = a + s / (1 - s), x = b - (1 - s) / s or
 * x = (2s - 1) / (4 s (1 - s)) on s in (0, 1), a half line whose finite
 * bound lies beyond the origin split there (f is then called at finite
 * abscissae only, at most FLT_MAX in magnitude).  f is never called at a or
 * b: a point that would round onto a bound moves to the nearest float
 * inside.  An interval with no float strictly inside (b the next float after
 * a, or [FLT_MAX, inf)) cannot be sampled: INTEG_TOL_NOT_MET with value 0,
 * error +inf and no evaluation.  INTEG_OK needs a finite value and error.
 *
 * Values that are not finite: where a NaN or an infinity can be isolated by
 * splitting it is (once seen, it is followed until the floats next to it
 * are sampled); on the float grid it counts as a singular point, 0, with
 * the mass of a singularity there charged to its neighbours.  If no value of
 * the first pass (30 points) is finite (NaN everywhere, say), it ends there:
 * INTEG_TOL_NOT_MET, value NaN (or the infinity), error +inf.  A growth
 * toward a bound faster than any integrable power (1/x at 0) gives an
 * infinite error, whatever the budget; toward an interior point, once the
 * points reach the float grid around it.
 *
 * Refused with INTEG_ERR_BAD_ARGS, before f is called: f or out null, a NaN
 * bound, abs_tol or rel_tol NaN, negative or infinite. */
INTEG_API integ_status_t integrate_tol(integrand_f f, void *ctx, float a, float b, float abs_tol,
                                       float rel_tol, uint32_t max_evaluations,
                                       integ_estimate_t *out);

/* As integrate_tol, with a batch integrand: each panel's points, or the two
 * halves' when a panel is split, go to f in one call. */
INTEG_API integ_status_t integrate_tol_batch(integrand_batch_f f, void *ctx, float a, float b,
                                             float abs_tol, float rel_tol,
                                             uint32_t max_evaluations, integ_estimate_t *out);

/* The most breakpoints the _points functions take. */
#define INTEG_TOL_MAX_POINTS 255u

/* As integrate_tol, with count breakpoints: interior points of (a, b) in
 * any order where f may be singular, discontinuous or have a kink.  The
 * range is cut there into count + 1 pieces, each integrated as [a, b] is
 * above (its ends are bounds: f is never called at a point, and growth
 * toward it is followed as toward a bound); the pieces share the tolerance
 * and the budget, their values and errors add (a piece with no float
 * strictly inside, between neighbouring floats, cannot be sampled: it adds
 * an infinite error).  count == 0 (points may then be null) is
 * integrate_tol.  Refused with INTEG_ERR_BAD_ARGS, after the
 * refusals above and before f is called: points null with count > 0, count
 * above INTEG_TOL_MAX_POINTS, a point NaN, not strictly between a and b, or
 * given twice. */
INTEG_API integ_status_t integrate_tol_points(integrand_f f, void *ctx, float a, float b,
                                              const float *points, uint32_t count, float abs_tol,
                                              float rel_tol, uint32_t max_evaluations,
                                              integ_estimate_t *out);

/* As integrate_tol_points, with a batch integrand. */
INTEG_API integ_status_t integrate_tol_points_batch(integrand_batch_f f, void *ctx, float a,
                                                    float b, const float *points, uint32_t count,
                                                    float abs_tol, float rel_tol,
                                                    uint32_t max_evaluations,
                                                    integ_estimate_t *out);

/*
 * Binary64.  Every function above that integrates has a binary64 twin, named
 * with 64 after its first word, with the same contract read in double: the
 * same refusals in the same order, status values, calls of f in the same
 * order and number, "*out written once, last, only on success", and batch
 * calls of 1 to INTEG_BATCH_MAX points.  What differs:
 *   - n is 64 bits, and at most INTEG_MAX_N64: n == 0 or n > INTEG_MAX_N64 is
 *     INTEG_ERR_BAD_ARGS (the point count n + 1 must stay representable);
 *   - INTEG_PLAIN: the rules' operation sequences in binary64, h = (b - a) / n
 *     with n converted to double (exact up to 2^53, rounded to nearest
 *     beyond), abscissae by repeated addition of h;
 *   - INTEG_COMPENSATED: abscissae from their index within 1 ulp of
 *     max(|a|, |b|) of a + (i + 1/2) h or a + i h for the exact h, in [a, b],
 *     never decreasing, the end points exactly a and b (no fused
 *     multiply-add: h and the group starts are formed in double-double);
 *     values summed in binary64 TwoSum lanes folded into an exact fixed-point
 *     accumulator for the whole binary64 range; the result S h (S h / 3)
 *     correctly rounded to double from the exact rational h, with
 *       |result - h sum(w_i f(x_i))| <= 1/2 ulp(result) + 2^-90 h sum(|w_i f(x_i)|)
 *     (per lane and chunk the compensation sums at most 256 TwoSum errors,
 *     each at most 2^-53 of a partial sum, so its own roundings stay below
 *     255 * 256 * 2^-106 < 2^-90 of the lane's magnitudes).  The special values (NaN,
 *     infinities of one or both signs, overflow only where the result
 *     overflows, subnormals counted exactly) and infinite bounds behave as in
 *     binary32.
 */

/* The binary64 integrands, as integrand_f and integrand_batch_f. */
typedef double (*integrand64_f)(double x, void *ctx);
typedef void (*integrand64_batch_f)(const double *x, double *fx, uint32_t count, void *ctx);

/* The largest n the binary64 functions accept: 2^63. */
#define INTEG_MAX_N64 (UINT64_C(1) << 63)

/* As integrate, in binary64. */
INTEG_API integ_status_t integrate64(integ_rule_t rule, integ_arith_t arith, integrand64_f f,
                                     void *ctx, double a, double b, uint64_t n, double *out);

/* As integrate_batch, in binary64. */
INTEG_API integ_status_t integrate64_batch(integ_rule_t rule, integ_arith_t arith,
                                           integrand64_batch_f f, void *ctx, double a, double b,
                                           uint64_t n, double *out);

/* A binary64 integral's share of some of its chunks: as integ_partial_t, a
 * plain struct of forty-two 64-bit unsigned integers (336 bytes) and no
 * padding, sent through MPI as 42 MPI_UINT64_T words.  The sum needs more
 * bits (binary64's range), and each bound a word of its own. */
typedef struct integ_partial64_t {
    uint64_t sum[34];    /* the exact weighted sum: 2176-bit two's complement, unit 2^-1077,
                            least significant word first */
    uint64_t specials;   /* bit 0: a NaN value, bit 1: +inf, bit 2: -inf */
    uint64_t integral;   /* accumulation format (bits 32-63, nonzero) and rule (bits 0-31) */
    uint64_t a;          /* the bits of a */
    uint64_t b;          /* the bits of b */
    uint64_t n;          /* the integral's n; 0 for the empty partial */
    uint64_t chunks;     /* number of chunks covered, counted with repetition */
    uint64_t index_sum;  /* sum of their indices, mod 2^64 */
    uint64_t square_sum; /* sum of the squares of their indices, mod 2^64 */
} integ_partial64_t;

/* As integ_chunk_count, for a binary64 integral: 0 also when n > INTEG_MAX_N64. */
INTEG_API uint64_t integ_chunk_count64(integ_rule_t rule, uint64_t n);

/* As integrate_partial, in binary64. */
INTEG_API integ_status_t integrate64_partial(integ_rule_t rule, integrand64_f f, void *ctx,
                                             double a, double b, uint64_t n, uint64_t first_chunk,
                                             uint64_t chunk_count, integ_partial64_t *out);

/* As integrate_partial_batch, in binary64. */
INTEG_API integ_status_t integrate64_partial_batch(integ_rule_t rule, integrand64_batch_f f,
                                                   void *ctx, double a, double b, uint64_t n,
                                                   uint64_t first_chunk, uint64_t chunk_count,
                                                   integ_partial64_t *out);

/* As integ_partial_merge, for binary64 partials. */
INTEG_API integ_status_t integ_partial64_merge(integ_partial64_t *into,
                                               const integ_partial64_t *from);

/* As integ_partial_result, for binary64 partials. */
INTEG_API integ_status_t integ_partial64_result(const integ_partial64_t *p, double *out);

/* As integ_chunk_points, for a binary64 integral. */
INTEG_API uint64_t integ_chunk_points64(integ_rule_t rule, uint64_t n, uint64_t first_chunk,
                                        uint64_t chunk_count);

/* As integ_chunk_abscissae, in binary64. */
INTEG_API integ_status_t integ_chunk_abscissae64(integ_rule_t rule, double a, double b, uint64_t n,
                                                 uint64_t first_chunk, uint64_t chunk_count,
                                                 double *x);

/* As integrate_partial_values, in binary64. */
INTEG_API integ_status_t integrate64_partial_values(integ_rule_t rule, const double *fx, double a,
                                                    double b, uint64_t n, uint64_t first_chunk,
                                                    uint64_t chunk_count, integ_partial64_t *out);

/* What integrate64_tol reports. */
typedef struct integ_estimate64_t {
    double value;         /* the integral's estimate */
    double error;         /* an upper estimate of |value - integral|, rounding included */
    double l1;            /* an estimate of the integral of |f| (value / l1 tells the cancellation) */
    uint64_t evaluations; /* points evaluated: calls of f, or points handed to a batch integrand */
} integ_estimate64_t;

/* As integrate_tol, in binary64: the same method, statuses, refusals, bounds
 * and treatment of values that are not finite, on the double grid.  The
 * error is honest under the same assumptions read in double: each value
 * within 2 ulp of the function at its double abscissa, at most one ulp of
 * it systematic (the values' rounding and the map's), and no feature that
 * no sample came within reach of.  The roundings charged include the
 * abscissae's (finite maps are rounded once, from double-double), each
 * point's t rounded to a double, and the fits' own sums.  max_evaluations
 * == 0 allows INTEG_TOL_DEFAULT_EVALUATIONS; whatever it says, a call
 * evaluates at most 30 * (INTEG_TOL_MAX_PANELS - 1) points.  The sums are
 * double-double (TwoSum), so that their rounding does not grow with the
 * panels' count; a range wider than DBL_MAX / 4 is cut into pieces (at the
 * origin, then halves), so that x' stays finite; integrals up to DBL_MAX
 * can be met (from the first mass past 2^896 on, f x' or f over a panel's
 * span, even one whose product overflows, the values and all that was made
 * of them are scaled by a power of two), and one beyond it is +inf with an
 * infinite error.  The panels live
 * in the call's frame (about 270 KB).
 *
 * One more limit, of the change of variables: the points are placed from a
 * binary64 t in [0, 1], whose spacing of 2^-54 near the middle of [a, b] is
 * coarser than the doubles near an interior zero (on [-1, 1], about 1.7e-16
 * from 0): a singularity there is followed to that distance only, and one
 * given in points to any.  Toward a piece's lower end t is as fine as the
 * doubles; toward its upper end the samples come within about 4e-32 of its
 * width (or the double below it): on ranges reaching the largest doubles,
 * cut at the origin, a feature beside the origin on the lower side is out of
 * reach that way, and charged only where the samples show it. */
INTEG_API integ_status_t integrate64_tol(integrand64_f f, void *ctx, double a, double b,
                                         double abs_tol, double rel_tol, uint64_t max_evaluations,
                                         integ_estimate64_t *out);

/* As integrate64_tol, with a batch integrand. */
INTEG_API integ_status_t integrate64_tol_batch(integrand64_batch_f f, void *ctx, double a,
                                               double b, double abs_tol, double rel_tol,
                                               uint64_t max_evaluations, integ_estimate64_t *out);

/* As integrate_tol_points, in binary64. */
INTEG_API integ_status_t integrate64_tol_points(integrand64_f f, void *ctx, double a, double b,
                                                const double *points, uint32_t count,
                                                double abs_tol, double rel_tol,
                                                uint64_t max_evaluations, integ_estimate64_t *out);

/* As integrate64_tol_points, with a batch integrand. */
INTEG_API integ_status_t integrate64_tol_points_batch(integrand64_batch_f f, void *ctx, double a,
                                                      double b, const double *points,
                                                      uint32_t count, double abs_tol,
                                                      double rel_tol, uint64_t max_evaluations,
                                                      integ_estimate64_t *out);

/* A fixed English phrase for status, such as "refused: bad arguments"; for a
 * value outside integ_status_t, "unknown status".  Never null; a static
 * string. */
INTEG_API const char *integ_status_str(integ_status_t status);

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
