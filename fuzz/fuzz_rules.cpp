// Fuzz target: the contract of the rules and of both entry points must hold
// for every possible input; integrate / integrate_batch with INTEG_PLAIN must
// give the rule's own status, bits and number of calls, and with
// INTEG_COMPENSATED the rule's status and number of calls, the same bits
// through both entry points and on a repeated call, and the same bits again
// through partials over any split of the chunks, merged in any order.
//
// Input layout (missing bytes read as zero):
//   byte 0       bits 0-1: rule (0 midpoint, 1 trapezoid, 2 simpson; 3 is
//                simpson for the rule's own function, an unknown rule for
//                the entry points, and also runs integrate_tol);
//                bits 2-4 all zero: out is null; bits 5-7 all zero: f is null
//   bytes 1-4    a, raw binary32 bits (NaN, infinities, subnormals, -0 all reach it)
//   bytes 5-8    b, raw bits
//   bytes 9-12   n, reduced modulo 65537 so that a run stays fast (0 and odd included)
//   bytes 13-16  the bytes *out holds before the call
//   byte 17      the arithmetic: bit 7 clear: bit 0 (0 plain, 1 compensated);
//                bit 7 set: the byte as a signed value (mostly unknown ones);
//                with the compensated arithmetic the whole byte also seeds
//                how the integral is split into partials
//   the rest     the integrand's return values, 4 bytes each, used in turn:
//                the k-th call of a run gets value k, whatever the entry point

#include "check.h"
#include "integrate.h"
#include "raw_enums.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

struct feed {
    const uint8_t *values;
    size_t count; // number of 4-byte values
    uint64_t calls;
    bool ctx_intact;
    // integrate_tol never calls f at a bound: calls at lo or hi are counted.
    float lo, hi;
    uint64_t at_bound;
};

feed *g_expected_ctx = nullptr;

float fed_integrand(float x, void *ctx)
{
    if (ctx != g_expected_ctx) {
        g_expected_ctx->ctx_intact = false;
        return 0.0f;
    }
    feed *fd = static_cast<feed *>(ctx);
    fd->at_bound += x == fd->lo || x == fd->hi;
    float v = 1.0f;
    if (fd->count != 0) {
        std::memcpy(&v, fd->values + 4 * (fd->calls % fd->count), 4);
    }
    ++fd->calls;
    return v;
}

void fed_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    CHECK(count >= 1 && count <= INTEG_BATCH_MAX);
    CHECK(fx + count <= x || x + count <= fx);
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = fed_integrand(x[i], ctx);
    }
}

uint32_t word(const uint8_t *data, size_t size, size_t at)
{
    uint8_t b[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && at + i < size; ++i) {
        b[i] = data[at + i];
    }
    uint32_t w;
    std::memcpy(&w, b, 4);
    return w;
}

// b > a decided on the bit patterns, without a floating-point comparison:
// NaNs are unordered, -0 equals +0, and otherwise the sign-magnitude patterns
// map to a monotonic unsigned key.
bool strictly_greater(uint32_t b, uint32_t a)
{
    const auto is_nan = [](uint32_t u) { return (u & 0x7fffffffu) > 0x7f800000u; };
    const auto key = [](uint32_t u) {
        if ((u & 0x7fffffffu) == 0) {
            return uint32_t{0x80000000u};
        }
        return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
    };
    return !is_nan(a) && !is_nan(b) && key(b) > key(a);
}

// One call through an entry point; the outcome and the feed's record of it.
struct outcome {
    integ_status_t status;
    uint32_t out; // the bits of *out afterwards
    feed fd;
};

template <class Call>
outcome run(const feed &values, uint32_t before, Call call)
{
    outcome r{INTEG_OK, before, {values.values, values.count, 0, true, 0.0f, 0.0f, 0}};
    g_expected_ctx = &r.fd;
    float out;
    std::memcpy(&out, &before, 4);
    r.status = call(&r.fd, &out);
    std::memcpy(&r.out, &out, 4);
    CHECK(r.fd.ctx_intact);
    return r;
}

// The same integral split into chunk ranges (cut where a generator seeded
// from the input says), each through the entry point it says, merged in a
// shuffled order: the status of the whole, and its bits.  The feed's call
// counter starts at each range's first point, so every point gets the value
// it gets in the whole run.
void check_partials(unsigned rule, integrand_f f, integrand_batch_f g, const feed &values, float a,
                    float b, uint32_t n, bool null_out, uint32_t before, integ_status_t status,
                    uint32_t whole, uint8_t seed)
{
    const integ_rule_t which = integ_rule_t(rule); // a known rule: 0 .. 2
    const uint32_t chunks = integ_chunk_count(which, n);
    const uint64_t points = rule == 0 ? uint64_t{n} : uint64_t{n} + 1;
    uint64_t state = (uint64_t{seed} << 32) ^ n ^ 0x9e3779b97f4a7c15u;
    const auto next = [&state]() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return uint32_t(state >> 33);
    };
    if (status != INTEG_OK || chunks == 0) {
        // Refused as a whole: refused as a partial over every chunk too.
        integ_partial_t p;
        std::memset(&p, 0xa5, sizeof p);
        const integ_partial_t untouched = p;
        feed fd{values.values, values.count, 0, true, 0.0f, 0.0f, 0};
        g_expected_ctx = &fd;
        const integ_status_t st =
            integrate_partial(which, f, &fd, a, b, n, 0, chunks == 0 ? 1 : chunks, null_out ? nullptr : &p);
        CHECK(st == status);
        CHECK(std::memcmp(&p, &untouched, sizeof p) == 0 && fd.calls == 0);
        return;
    }
    integ_partial_t parts[32];
    unsigned count = 0;
    uint32_t first = 0;
    for (uint32_t k = 1; k <= chunks; ++k) {
        if (k != chunks && next() % 3 != 0) {
            continue;
        }
        feed fd{values.values, values.count, uint64_t{first} * INTEG_CHUNK, true, 0.0f, 0.0f, 0};
        g_expected_ctx = &fd;
        const uint64_t end = uint64_t{k} * INTEG_CHUNK < points ? uint64_t{k} * INTEG_CHUNK : points;
        const integ_status_t st =
            next() % 2 == 0 ? integrate_partial(which, f, &fd, a, b, n, first, k - first, &parts[count])
                            : integrate_partial_batch(which, g, &fd, a, b, n, first, k - first, &parts[count]);
        CHECK(st == INTEG_OK && fd.ctx_intact && fd.calls == end);
        ++count;
        first = k;
    }
    // Merge in a shuffled order, into a partial that starts empty.
    integ_partial_t total = {};
    while (count != 0) {
        const unsigned i = next() % count;
        CHECK(integ_partial_merge(&total, &parts[i]) == INTEG_OK);
        parts[i] = parts[--count];
    }
    float out;
    std::memcpy(&out, &before, 4);
    CHECK(integ_partial_result(&total, &out) == INTEG_OK);
    uint32_t got;
    std::memcpy(&got, &out, 4);
    CHECK(got == whole);
}

// integrate_tol on the same input: the bounds a and b (and reversed), the
// bytes of *out's former value as abs_tol (NaN, negative and infinite ones
// included), rel_tol 2^-k from byte 17 (or a NaN or a negative one), and a
// budget from n.  Refusals write nothing and call nothing; otherwise the
// budget holds, evaluations counts the calls, f is never called at a or b,
// OK means the tolerance was met (or the integral is zero within its error), both entry points agree bit for bit, and
// [b, a] is exactly -[a, b].
void check_tolerance(integrand_f f, integrand_batch_f g, const feed &values, float a, float b,
                     bool null_out, uint32_t tol_bits, uint8_t rel_byte, uint32_t n)
{
    float abs_tol;
    std::memcpy(&abs_tol, &tol_bits, 4);
    const float rel_tol = (rel_byte & 0xc0u) == 0xc0u ? -1e-3f
                          : (rel_byte & 0xc0u) == 0x80u ? std::nanf("")
                                                        : std::ldexp(1.0f, -int(rel_byte & 31u));
    const uint32_t budget = n % 3001u;
    const auto once = [&](bool batch, float lo, float hi, integ_estimate_t *out, feed *fd) {
        g_expected_ctx = fd;
        return batch ? integrate_tol_batch(g, fd, lo, hi, abs_tol, rel_tol, budget, null_out ? nullptr : out)
                     : integrate_tol(f, fd, lo, hi, abs_tol, rel_tol, budget, null_out ? nullptr : out);
    };
    const bool tol_ok = abs_tol >= 0.0f && abs_tol <= FLT_MAX && rel_tol >= 0.0f && rel_tol <= FLT_MAX;
    const bool refused = f == nullptr || null_out || std::isnan(a) || std::isnan(b) || !tol_ok;
    integ_estimate_t r[3];
    integ_status_t st[3];
    feed fds[3];
    for (int k = 0; k < 3; ++k) {
        std::memset(&r[k], 0x5a, sizeof r[k]);
        fds[k] = feed{values.values, values.count, 0, true, a, b, 0};
        st[k] = once(k == 1, k == 2 ? b : a, k == 2 ? a : b, &r[k], &fds[k]);
        CHECK(fds[k].ctx_intact);
    }
    if (refused) {
        for (int k = 0; k < 3; ++k) {
            integ_estimate_t untouched;
            std::memset(&untouched, 0x5a, sizeof untouched);
            CHECK(st[k] == INTEG_ERR_BAD_ARGS && fds[k].calls == 0);
            CHECK(std::memcmp(&r[k], &untouched, sizeof untouched) == 0);
        }
        return;
    }
    const uint32_t limit = budget == 0 ? INTEG_TOL_DEFAULT_EVALUATIONS : budget;
    CHECK(st[0] == INTEG_OK || st[0] == INTEG_TOL_NOT_MET);
    for (int k = 0; k < 3; ++k) {
        CHECK(fds[k].at_bound == 0);
    }
    CHECK(r[0].evaluations == fds[0].calls && r[0].evaluations <= limit);
    CHECK(!(r[0].error < 0.0f));
    if (st[0] == INTEG_OK) {
        // Met: within the tolerance, or an integral zero within its error
        // (the relative tolerance judged against the integral of |f|).
        const double target = std::max(double(abs_tol), double(rel_tol) * std::fabs(double(r[0].value)));
        CHECK(double(r[0].error) <= target ||
              (rel_tol > 0.0f && std::fabs(double(r[0].value)) <= double(r[0].error)));
    }
    // The batch entry point and the reversed interval.
    uint32_t v[3], e[3];
    for (int k = 0; k < 3; ++k) {
        std::memcpy(&v[k], &r[k].value, 4);
        std::memcpy(&e[k], &r[k].error, 4);
    }
    CHECK(st[1] == st[0] && v[1] == v[0] && e[1] == e[0] && r[1].evaluations == r[0].evaluations);
    CHECK(st[2] == st[0] && e[2] == e[0] && r[2].evaluations == r[0].evaluations);
    if (a == b) { // value 0 (+0 both ways), error 0, nothing evaluated
        CHECK(st[0] == INTEG_OK && v[0] == 0 && v[2] == 0 && e[0] == 0 && r[0].evaluations == 0);
    } else {
        CHECK(v[2] == (v[0] ^ 0x80000000u) || (std::isnan(r[0].value) && std::isnan(r[2].value)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t mode = size > 0 ? data[0] : 0;
    const unsigned which = mode & 3u;
    const bool null_out = ((mode >> 2) & 7u) == 0;
    const bool null_f = ((mode >> 5) & 7u) == 0;
    const uint32_t a_bits = word(data, size, 1);
    const uint32_t b_bits = word(data, size, 5);
    const uint32_t n = word(data, size, 9) % 65537u;
    const uint32_t before = word(data, size, 13);
    const uint8_t arith_byte = size > 17 ? data[17] : 0;
    const int arith = (arith_byte & 0x80u) != 0 ? int(int8_t(arith_byte)) : int(arith_byte & 1u);
    float a, b;
    std::memcpy(&a, &a_bits, 4);
    std::memcpy(&b, &b_bits, 4);

    static constexpr integ_status_t (*rules[])(integrand_f, void *, float, float, uint32_t,
                                                float *) = {midpoint, trapezoid, simpson, simpson};
    const auto rule = rules[which];
    const bool is_simpson = which >= 2;
    const feed values{data + 18, size > 18 ? (size - 18) / 4 : 0, 0, true, 0.0f, 0.0f, 0};
    const integrand_f f = null_f ? nullptr : fed_integrand;
    const integrand_batch_f g = null_f ? nullptr : fed_batch;
    float *const no_out = nullptr;

    // The rule's own function.
    const auto direct = [&](feed *fd, float *out) {
        return rule(f, fd, a, b, n, null_out ? no_out : out);
    };
    const outcome d = run(values, before, direct);
    CHECK(d.status == INTEG_OK || d.status == INTEG_ERR_BAD_ARGS ||
          d.status == INTEG_ERR_N_EVEN_REQUIRED);
    const bool refused = null_f || null_out || n == 0 || !strictly_greater(b_bits, a_bits);
    CHECK((d.status == INTEG_ERR_BAD_ARGS) == refused);
    CHECK((d.status == INTEG_ERR_N_EVEN_REQUIRED) == (!refused && is_simpson && n % 2 == 1));
    if (d.status != INTEG_OK) {
        CHECK(d.out == before);
        CHECK(d.fd.calls == 0);
    } else {
        CHECK(d.fd.calls == (which == 0 ? uint64_t{n} : uint64_t{n} + 1));
        // The same call again gives the same bits.
        const outcome again = run(values, before, direct);
        CHECK(again.status == INTEG_OK && again.out == d.out && again.fd.calls == d.fd.calls);
    }

    // The two entry points, with the arithmetic of byte 17.
    const auto scalar = [&](feed *fd, float *out) {
        return integrate_raw(int(which), arith, f, fd, a, b, n, null_out ? no_out : out);
    };
    const auto batch = [&](feed *fd, float *out) {
        return integrate_batch_raw(int(which), arith, g, fd, a, b, n, null_out ? no_out : out);
    };
    const bool known = which <= 2 && (arith == INTEG_PLAIN || arith == INTEG_COMPENSATED);
    const outcome s = run(values, before, scalar);
    const outcome t = run(values, before, batch);
    for (const outcome &e : {s, t}) {
        if (!known) {
            CHECK(e.status == INTEG_ERR_BAD_ARGS && e.out == before && e.fd.calls == 0);
            continue;
        }
        // Every arithmetic: the rule's refusals and number of calls.
        CHECK(e.status == d.status && e.fd.calls == d.fd.calls);
        if (arith == INTEG_PLAIN || e.status != INTEG_OK) {
            CHECK(e.out == d.out);
        }
    }
    if (known && arith == INTEG_COMPENSATED && s.status == INTEG_OK) {
        // Its own bits, the same through both entry points and on a repeated call.
        CHECK(t.out == s.out);
        const outcome again = run(values, before, batch);
        CHECK(again.status == INTEG_OK && again.out == s.out);
    }
    if (known && arith == INTEG_COMPENSATED) {
        check_partials(which, f, g, values, a, b, n, null_out, before, s.status, s.out, arith_byte);
    }
    if (which == 3) { // the byte's fourth choice: integrate_tol
        check_tolerance(f, g, values, a, b, null_out, before, arith_byte, n);
    }
    return 0;
}
