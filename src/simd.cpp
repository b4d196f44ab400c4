// The vector versions of the compensated arithmetic's hot loops, and the
// choice between them (see simd.h).
//
// One template per loop, instantiated per vector type (W floats) inside a
// function compiled for the instruction set that has it.
// GCC and clang lower the generic vector types to the widest registers the
// function's target allows; the build passes -ffp-contract=off, and no
// version names "fma" as a target, so none fuses a multiply with an add.

#include "simd.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define INTEG_X86_DISPATCH 1
#endif

#if defined(__GNUC__) || defined(__clang__)
#define INTEG_INLINE inline __attribute__((always_inline))
#else
#define INTEG_INLINE inline
#endif

namespace integ_detail {

namespace {

// The vector types, W floats each (a dependent vector_size in a template is
// not honoured by every compiler: the widths are spelt out).
typedef float v4 __attribute__((vector_size(16)));
typedef float v8 __attribute__((vector_size(32)));
typedef float v16 __attribute__((vector_size(64)));

template <class vec>
INTEG_INLINE void add_groups_w(lane_state &l, const float *v, uint32_t groups)
{
    constexpr int W = int(sizeof(vec) / sizeof(float));
    constexpr int R = 16 / W; // registers per 16 lanes
    vec s[R], c[R];
    for (int r = 0; r < R; ++r) {
        std::memcpy(&s[r], l.s + W * r, sizeof s[r]);
        std::memcpy(&c[r], l.c + W * r, sizeof c[r]);
    }
    for (uint32_t g = 0; g < groups; ++g) {
        for (int r = 0; r < R; ++r) {
            vec x;
            std::memcpy(&x, v + 16 * g + W * r, sizeof x);
            two_sum(s[r], c[r], x);
        }
    }
    for (int r = 0; r < R; ++r) {
        std::memcpy(l.s + W * r, &s[r], sizeof s[r]);
        std::memcpy(l.c + W * r, &c[r], sizeof c[r]);
    }
}

template <class vec>
INTEG_INLINE void fill_offsets_w(float hi, float lo, float h, uint32_t j, float *x, uint32_t count)
{
    constexpr int W = int(sizeof(vec) / sizeof(float));
    uint32_t k = 0;
    vec index; // j + k as floats: integers below 2^24, so every step is exact
    for (int e = 0; e < W; ++e) {
        index[e] = float(int32_t(j) + e);
    }
    const vec vh = vec{} + h, vhi = vec{} + hi, vlo = vec{} + lo, step = vec{} + float(W);
    for (; k + W <= count; k += W) {
        const vec offset = index * vh;
        const vec xs = vhi + (vlo + offset);
        std::memcpy(x + k, &xs, sizeof xs);
        index = index + step;
    }
    for (; k < count; ++k) {
        const float offset = float(int32_t(j + k)) * h;
        x[k] = hi + (lo + offset);
    }
}

void add_groups_portable(lane_state &l, const float *v, uint32_t groups) { add_groups_w<v4>(l, v, groups); }
void fill_offsets_portable(float hi, float lo, float h, uint32_t j, float *x, uint32_t count)
{
    fill_offsets_w<v4>(hi, lo, h, j, x, count);
}

#ifdef INTEG_X86_DISPATCH
__attribute__((target("avx2"))) void add_groups_avx2(lane_state &l, const float *v, uint32_t groups)
{
    add_groups_w<v8>(l, v, groups);
}
__attribute__((target("avx2"))) void fill_offsets_avx2(float hi, float lo, float h, uint32_t j, float *x,
                                                      uint32_t count)
{
    fill_offsets_w<v8>(hi, lo, h, j, x, count);
}
__attribute__((target("avx512f"))) void add_groups_avx512(lane_state &l, const float *v, uint32_t groups)
{
    add_groups_w<v16>(l, v, groups);
}
__attribute__((target("avx512f"))) void fill_offsets_avx512(float hi, float lo, float h, uint32_t j,
                                                           float *x, uint32_t count)
{
    fill_offsets_w<v16>(hi, lo, h, j, x, count);
}
#endif

// The widest version the CPU has, or the one INTEG_ISA names if it has that.
isa_t choose()
{
    isa_t best = isa_portable;
    for (const isa_t i : {isa_avx2, isa_avx512}) {
        if (isa_available(i)) {
            best = i;
        }
    }
    const char *forced = std::getenv("INTEG_ISA");
    if (forced != nullptr) {
        for (const isa_t i : {isa_portable, isa_avx2, isa_avx512}) {
            if (std::strcmp(forced, isa_name(i)) == 0 && isa_available(i)) {
                return i;
            }
        }
    }
    return best;
}

} // namespace

bool isa_available(isa_t isa)
{
#ifdef INTEG_X86_DISPATCH
    __builtin_cpu_init();
    switch (isa) {
    case isa_portable:
        return true;
    case isa_avx2:
        return __builtin_cpu_supports("avx2");
    case isa_avx512:
        return __builtin_cpu_supports("avx512f");
    }
    return false;
#else
    return isa == isa_portable;
#endif
}

const char *isa_name(isa_t isa)
{
    switch (isa) {
    case isa_avx2:
        return "avx2";
    case isa_avx512:
        return "avx512";
    default:
        return "portable";
    }
}

// Chosen on first use; a race between threads only chooses twice, alike.
isa_t isa_in_use()
{
    static int chosen = -1;
    int c = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
    if (c < 0) {
        c = int(choose());
        __atomic_store_n(&chosen, c, __ATOMIC_RELAXED);
    }
    return isa_t(c);
}

void add_groups(lane_state &l, const float *v, uint32_t groups)
{
#ifdef INTEG_X86_DISPATCH
    switch (isa_in_use()) {
    case isa_avx512:
        return add_groups_avx512(l, v, groups);
    case isa_avx2:
        return add_groups_avx2(l, v, groups);
    default:
        break;
    }
#endif
    add_groups_portable(l, v, groups);
}

void fill_offsets(float hi, float lo, float h, uint32_t j, float *x, uint32_t count)
{
#ifdef INTEG_X86_DISPATCH
    switch (isa_in_use()) {
    case isa_avx512:
        return fill_offsets_avx512(hi, lo, h, j, x, count);
    case isa_avx2:
        return fill_offsets_avx2(hi, lo, h, j, x, count);
    default:
        break;
    }
#endif
    fill_offsets_portable(hi, lo, h, j, x, count);
}

} // namespace integ_detail
