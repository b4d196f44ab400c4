// Fuzz target: the rules' contract must hold for every possible input.
//
// Input layout (missing bytes read as zero):
//   byte 0       bits 0-1: rule (0 midpoint, 1 trapezoid, 2 simpson, 3 simpson);
//                bits 2-4 all zero: out is null; bits 5-7 all zero: f is null
//   bytes 1-4    a, raw binary32 bits (NaN, infinities, subnormals, -0 all reach it)
//   bytes 5-8    b, raw bits
//   bytes 9-12   n, reduced modulo 65537 so that a run stays fast (0 and odd included)
//   bytes 13-16  the bytes *out holds before the call
//   the rest     the integrand's return values, 4 bytes each, used in turn

#include "integrate.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);        \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

struct feed {
    const uint8_t *values;
    size_t count; // number of 4-byte values
    uint64_t calls;
    bool ctx_intact;
};

feed *g_expected_ctx = nullptr;

float fed_integrand(float, void *ctx)
{
    if (ctx != g_expected_ctx) {
        g_expected_ctx->ctx_intact = false;
        return 0.0f;
    }
    feed *fd = static_cast<feed *>(ctx);
    float v = 1.0f;
    if (fd->count != 0) {
        std::memcpy(&v, fd->values + 4 * (fd->calls % fd->count), 4);
    }
    ++fd->calls;
    return v;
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
    float a, b;
    std::memcpy(&a, &a_bits, 4);
    std::memcpy(&b, &b_bits, 4);

    static constexpr integ_status_t (*rules[])(integrand_f, void *, float, float, uint32_t,
                                                float *) = {midpoint, trapezoid, simpson, simpson};
    const auto rule = rules[which];
    const bool is_simpson = which >= 2;

    feed fd{data + 17, size > 17 ? (size - 17) / 4 : 0, 0, true};
    g_expected_ctx = &fd;
    float out;
    std::memcpy(&out, &before, 4);
    const integrand_f f = null_f ? nullptr : fed_integrand;

    const integ_status_t st = rule(f, &fd, a, b, n, null_out ? nullptr : &out);

    CHECK(st == INTEG_OK || st == INTEG_ERR_BAD_ARGS || st == INTEG_ERR_N_EVEN_REQUIRED);
    const bool refused = null_f || null_out || n == 0 || !strictly_greater(b_bits, a_bits);
    CHECK((st == INTEG_ERR_BAD_ARGS) == refused);
    CHECK((st == INTEG_ERR_N_EVEN_REQUIRED) == (!refused && is_simpson && n % 2 == 1));
    CHECK(fd.ctx_intact);
    uint32_t after;
    std::memcpy(&after, &out, 4);
    if (st != INTEG_OK) {
        CHECK(after == before);
        CHECK(fd.calls == 0);
        return 0;
    }
    CHECK(fd.calls == (which == 0 ? uint64_t{n} : uint64_t{n} + 1));

    // The same call again gives the same bits.
    feed again{fd.values, fd.count, 0, true};
    g_expected_ctx = &again;
    float out2;
    std::memcpy(&out2, &before, 4);
    CHECK(rule(f, &again, a, b, n, &out2) == INTEG_OK);
    CHECK(std::memcmp(&out, &out2, 4) == 0);
    CHECK(again.calls == fd.calls);
    return 0;
}
