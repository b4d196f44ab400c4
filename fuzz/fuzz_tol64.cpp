// Fuzz target: integrate64_tol and its batch and breakpoint forms on any
// bounds, tolerances, budget, breakpoints and integrand values (huge,
// subnormal, infinite, NaN).  Whatever the input:
//   - a refusal writes nothing and calls f never;
//   - otherwise the status is INTEG_OK or INTEG_TOL_NOT_MET; f is called
//     exactly `evaluations` times, never more than the budget allows, only
//     strictly inside (a, b) and never at a breakpoint;
//   - the error is never negative nor NaN; INTEG_OK comes with a finite value
//     and error, the error within max(abs_tol, rel_tol |value|) or, for a
//     zero within rounding, within |value|'s own scale (error >= |value|);
//   - the scalar and batch entry points, a repeated call, the breakpoints in
//     reverse order and the reversed bounds (value negated) give the same
//     bits.
//
// Input layout (missing bytes read as zero):
//   byte 0       bits 0-1: the number of breakpoints (0 to 3); bit 2 set:
//                out is null; bit 3 set: f is null
//   bytes 1-8    a, raw binary64 bits (NaN, infinities, subnormals, -0 reach it)
//   bytes 9-16   b
//   bytes 17-24  abs_tol
//   bytes 25-32  rel_tol
//   bytes 33-34  max_evaluations (0: the default)
//   bytes 35-    the breakpoints, 8 bytes each, raw bits
//   the rest     the integrand's values, 8 bytes each: f(x) is the value that
//                a hash of x's bits picks, so that f is a function of x
//                (1 where there are none)

#include "check.h"
#include "integrate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct feed {
    const uint8_t *values;
    size_t count; // number of 8-byte values
    double lo, hi;
    const double *points;
    uint32_t point_count;
    uint64_t calls;
};

double fed(double x, void *ctx)
{
    feed *fd = static_cast<feed *>(ctx);
    CHECK(x > fd->lo && x < fd->hi); // strictly inside, so never NaN
    for (uint32_t i = 0; i < fd->point_count; ++i) {
        CHECK(x != fd->points[i]);
    }
    ++fd->calls;
    if (fd->count == 0) {
        return 1.0;
    }
    uint64_t h;
    std::memcpy(&h, &x, sizeof h);
    h = (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9u;
    h = h ^ (h >> 32);
    double v;
    std::memcpy(&v, fd->values + 8 * (h % fd->count), sizeof v);
    return v;
}

void fed_batch(const double *x, double *fx, uint32_t count, void *ctx)
{
    CHECK(count >= 1 && count <= INTEG_BATCH_MAX);
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = fed(x[i], ctx);
    }
}

double word(const uint8_t *data, size_t size, size_t at)
{
    uint8_t b[8] = {};
    for (size_t i = 0; i < 8 && at + i < size; ++i) {
        b[i] = data[at + i];
    }
    double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

struct result {
    integ_status_t status;
    integ_estimate64_t out;
    uint64_t calls;
};

result call(bool batch, bool null_f, bool null_out, const feed &values, double a, double b,
            const double *points, uint32_t count, double abs_tol, double rel_tol, uint64_t budget)
{
    result r{};
    std::memset(&r.out, 0x5a, sizeof r.out);
    feed fd = values;
    fd.calls = 0;
    integ_estimate64_t *out = null_out ? nullptr : &r.out;
    if (batch) {
        r.status = integrate64_tol_points_batch(null_f ? nullptr : fed_batch, &fd, a, b, points, count,
                                                abs_tol, rel_tol, budget, out);
    } else {
        r.status = integrate64_tol_points(null_f ? nullptr : fed, &fd, a, b, points, count, abs_tol,
                                          rel_tol, budget, out);
    }
    r.calls = fd.calls;
    return r;
}

bool same(const result &x, const result &y)
{
    return x.status == y.status && std::memcmp(&x.out, &y.out, sizeof x.out) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t flags = size > 0 ? data[0] : 0;
    const uint32_t count = flags & 3u;
    const bool null_out = (flags & 4u) != 0, null_f = (flags & 8u) != 0;
    const double a = word(data, size, 1), b = word(data, size, 9);
    const double abs_tol = word(data, size, 17), rel_tol = word(data, size, 25);
    const uint64_t budget = uint64_t(size > 33 ? data[33] : 0) | uint64_t(size > 34 ? data[34] : 0) << 8;
    double points[3], reversed_points[3];
    for (uint32_t i = 0; i < count; ++i) {
        points[i] = word(data, size, 35 + 8 * i);
        reversed_points[count - 1 - i] = points[i];
    }
    const size_t values_at = 35 + 8 * size_t(count);
    feed values{data + values_at, size > values_at ? (size - values_at) / 8 : 0,
                a < b ? a : b, a < b ? b : a, points, count, 0};

    const result scalar = call(false, null_f, null_out, values, a, b, points, count, abs_tol, rel_tol, budget);
    if (scalar.status == INTEG_ERR_BAD_ARGS) {
        result untouched{};
        std::memset(&untouched.out, 0x5a, sizeof untouched.out);
        CHECK(std::memcmp(&scalar.out, &untouched.out, sizeof untouched.out) == 0);
        CHECK(scalar.calls == 0);
        return 0;
    }
    CHECK(!null_f && !null_out);
    CHECK(scalar.status == INTEG_OK || scalar.status == INTEG_TOL_NOT_MET);
    const integ_estimate64_t &e = scalar.out;
    CHECK(e.evaluations == scalar.calls);
    const uint64_t allowed = budget == 0 ? INTEG_TOL_DEFAULT_EVALUATIONS : budget;
    CHECK(e.evaluations <= allowed && e.evaluations <= 30u * (INTEG_TOL_MAX_PANELS - 1));
    CHECK(e.error >= 0.0); // neither negative nor NaN
    if (scalar.status == INTEG_OK) {
        CHECK(std::isfinite(e.value) && std::isfinite(e.error));
        CHECK(e.error <= abs_tol || e.error <= rel_tol * std::fabs(e.value) || e.error >= std::fabs(e.value));
    }

    CHECK(same(scalar, call(true, false, false, values, a, b, points, count, abs_tol, rel_tol, budget)));
    CHECK(same(scalar, call(false, false, false, values, a, b, points, count, abs_tol, rel_tol, budget)));
    CHECK(same(scalar, call(false, false, false, values, a, b, reversed_points, count, abs_tol, rel_tol, budget)));
    result reversed = call(false, false, false, values, b, a, points, count, abs_tol, rel_tol, budget);
    reversed.out.value = -reversed.out.value;
    CHECK(a == b || same(scalar, reversed));
    return 0;
}
