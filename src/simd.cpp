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

typedef uint32_t i4 __attribute__((vector_size(16)));
typedef uint32_t i8 __attribute__((vector_size(32)));
typedef uint32_t i16 __attribute__((vector_size(64)));

// The 16 lanes in registers of W floats: lane k is element k % W of
// register k / W.  Every member is inlined, so that it runs in the
// instruction set of the function that uses it.
template <class vec>
struct lanes_w {
    static constexpr int W = int(sizeof(vec) / sizeof(float));
    static constexpr int R = 16 / W;
    vec s[R], c[R];

    INTEG_INLINE explicit lanes_w(const lane_state &l)
    {
        for (int r = 0; r < R; ++r) {
            std::memcpy(&s[r], l.s + W * r, sizeof s[r]);
            std::memcpy(&c[r], l.c + W * r, sizeof c[r]);
        }
    }

    // Adds the W values at v to register r's lanes.
    INTEG_INLINE void add(int r, const float *v)
    {
        vec x;
        std::memcpy(&x, v, sizeof x);
        two_sum(s[r], c[r], x);
    }

    // Adds v[0 .. 16 * groups), value 16 g + k to lane k.
    INTEG_INLINE void add_groups(const float *v, uint32_t groups)
    {
        for (uint32_t g = 0; g < groups; ++g) {
            for (int r = 0; r < R; ++r) {
                add(r, v + 16 * g + W * r);
            }
        }
    }

    INTEG_INLINE void store(lane_state &l) const
    {
        for (int r = 0; r < R; ++r) {
            std::memcpy(l.s + W * r, &s[r], sizeof s[r]);
            std::memcpy(l.c + W * r, &c[r], sizeof c[r]);
        }
    }

    // Stores the lanes if no s or c is infinite or NaN, and says whether.
    // All exponent bits are set exactly when (bits & 0x7f800000) + 2^23
    // reaches the top bit: unsigned integer operations, no comparison (which
    // AVX-512F alone would do by halves).
    template <class ivec>
    INTEG_INLINE bool store_if_finite(lane_state &l) const
    {
        const ivec exponent = ivec{} + 0x7f800000u, step = ivec{} + 0x00800000u;
        ivec special = {};
        for (int r = 0; r < R; ++r) {
            ivec bs, bc;
            std::memcpy(&bs, &s[r], sizeof bs);
            std::memcpy(&bc, &c[r], sizeof bc);
            special |= ((bs & exponent) + step) | ((bc & exponent) + step);
        }
        uint32_t lanes[W];
        std::memcpy(lanes, &special, sizeof lanes);
        uint32_t any = 0;
        for (int e = 0; e < W; ++e) {
            any |= lanes[e];
        }
        if ((any & 0x80000000u) != 0) {
            return false;
        }
        store(l);
        return true;
    }
};

template <class vec>
INTEG_INLINE void add_groups_w(lane_state &l, const float *v, uint32_t groups)
{
    lanes_w<vec> t(l);
    t.add_groups(v, groups);
    t.store(l);
}

// As add_groups_w, but the lanes change only if they all stay finite.
template <class vec, class ivec>
INTEG_INLINE bool add_groups_finite_w(lane_state &l, const float *v, uint32_t groups)
{
    lanes_w<vec> t(l);
    t.add_groups(v, groups);
    return t.template store_if_finite<ivec>(l);
}

// The sums of one block and the abscissae of the next: the same operations
// as add_groups_finite_w and fill_offsets_w, interleaved so that neither
// waits for the other.
template <class vec, class ivec>
INTEG_INLINE bool add_and_fill_w(lane_state &l, const float *v, uint32_t groups, float hi, float lo,
                                 const float *offset, float *xo)
{
    lanes_w<vec> t(l);
    const vec vhi = vec{} + hi, vlo = vec{} + lo;
    for (uint32_t g = 0; g < groups; ++g) {
        for (int r = 0; r < t.R; ++r) {
            const uint32_t k = 16 * g + t.W * r;
            t.add(r, v + k);
            vec o;
            std::memcpy(&o, offset + k, sizeof o);
            const vec xs = vhi + (vlo + o);
            std::memcpy(xo + k, &xs, sizeof xs);
        }
    }
    return t.template store_if_finite<ivec>(l);
}

template <class vec>
INTEG_INLINE void fill_offsets_w(float hi, float lo, const float *offset, float *x, uint32_t count)
{
    constexpr int W = int(sizeof(vec) / sizeof(float));
    uint32_t k = 0;
    const vec vhi = vec{} + hi, vlo = vec{} + lo;
    for (; k + W <= count; k += W) {
        vec o;
        std::memcpy(&o, offset + k, sizeof o);
        const vec xs = vhi + (vlo + o);
        std::memcpy(x + k, &xs, sizeof xs);
    }
    for (; k < count; ++k) {
        x[k] = hi + (lo + offset[k]);
    }
}

void add_groups_portable(lane_state &l, const float *v, uint32_t groups) { add_groups_w<v4>(l, v, groups); }
bool add_groups_finite_portable(lane_state &l, const float *v, uint32_t groups)
{
    return add_groups_finite_w<v4, i4>(l, v, groups);
}
bool add_and_fill_portable(lane_state &l, const float *v, uint32_t groups, float hi, float lo,
                           const float *offset, float *x)
{
    return add_and_fill_w<v4, i4>(l, v, groups, hi, lo, offset, x);
}
void fill_offsets_portable(float hi, float lo, const float *offset, float *x, uint32_t count)
{
    fill_offsets_w<v4>(hi, lo, offset, x, count);
}

#ifdef INTEG_X86_DISPATCH
__attribute__((target("avx2"))) void add_groups_avx2(lane_state &l, const float *v, uint32_t groups)
{
    add_groups_w<v8>(l, v, groups);
}
__attribute__((target("avx2"))) void fill_offsets_avx2(float hi, float lo, const float *offset, float *x,
                                                      uint32_t count)
{
    fill_offsets_w<v8>(hi, lo, offset, x, count);
}
__attribute__((target("avx2"))) bool add_groups_finite_avx2(lane_state &l, const float *v, uint32_t groups)
{
    return add_groups_finite_w<v8, i8>(l, v, groups);
}
__attribute__((target("avx2"))) bool add_and_fill_avx2(lane_state &l, const float *v, uint32_t groups,
                                                      float hi, float lo, const float *offset, float *x)
{
    return add_and_fill_w<v8, i8>(l, v, groups, hi, lo, offset, x);
}
__attribute__((target("avx512f"))) bool add_groups_finite_avx512(lane_state &l, const float *v,
                                                                uint32_t groups)
{
    return add_groups_finite_w<v16, i16>(l, v, groups);
}
__attribute__((target("avx512f"))) bool add_and_fill_avx512(lane_state &l, const float *v, uint32_t groups,
                                                           float hi, float lo, const float *offset, float *x)
{
    return add_and_fill_w<v16, i16>(l, v, groups, hi, lo, offset, x);
}
__attribute__((target("avx512f"))) void add_groups_avx512(lane_state &l, const float *v, uint32_t groups)
{
    add_groups_w<v16>(l, v, groups);
}
__attribute__((target("avx512f"))) void fill_offsets_avx512(float hi, float lo, const float *offset,
                                                           float *x, uint32_t count)
{
    fill_offsets_w<v16>(hi, lo, offset, x, count);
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

namespace {

// Each version's loops, in the order of isa_t.
struct kernels {
    void (*add_groups)(lane_state &, const float *, uint32_t);
    bool (*add_groups_finite)(lane_state &, const float *, uint32_t);
    bool (*add_and_fill)(lane_state &, const float *, uint32_t, float, float, const float *, float *);
    void (*fill_offsets)(float, float, const float *, float *, uint32_t);
};

const kernels kVersions[] = {
    {add_groups_portable, add_groups_finite_portable, add_and_fill_portable, fill_offsets_portable},
#ifdef INTEG_X86_DISPATCH
    {add_groups_avx2, add_groups_finite_avx2, add_and_fill_avx2, fill_offsets_avx2},
    {add_groups_avx512, add_groups_finite_avx512, add_and_fill_avx512, fill_offsets_avx512},
#endif
};

const kernels &in_use() { return kVersions[isa_in_use()]; }

} // namespace

void add_groups(lane_state &l, const float *v, uint32_t groups) { in_use().add_groups(l, v, groups); }

bool add_groups_finite(lane_state &l, const float *v, uint32_t groups)
{
    return in_use().add_groups_finite(l, v, groups);
}

bool add_and_fill(lane_state &l, const float *v, uint32_t groups, float hi, float lo, const float *offset, float *x)
{
    return in_use().add_and_fill(l, v, groups, hi, lo, offset, x);
}

void fill_offsets(float hi, float lo, const float *offset, float *x, uint32_t count)
{
    in_use().fill_offsets(hi, lo, offset, x, count);
}

} // namespace integ_detail
