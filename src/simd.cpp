// The vector versions of the compensated arithmetic's hot loops, and the
// choice between them (see simd.h).
//
// One template per loop, over the format and the register width, expanded
// inside functions compiled for the instruction set that has that width;
// one record per version names it, says when the CPU has it and holds its
// loops for both formats.  GCC and clang lower the generic vector types to
// the widest registers the function's target allows; the build passes
// -ffp-contract=off, and no version names "fma" as a target, so none fuses
// a multiply with an add.

#include "format.h"
#include "simd.h"

#include <cstdlib>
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

// The vector types of B bytes, and the unsigned integers of the same
// layout (a dependent vector_size in a template is not honoured by every
// compiler: the types are spelt out).
template <class T, int B>
struct vectors;
#define INTEG_VECTORS(T, U, B)                                                                     \
    template <>                                                                                    \
    struct vectors<T, B> {                                                                         \
        typedef T value __attribute__((vector_size(B)));                                           \
        typedef U mask __attribute__((vector_size(B)));                                            \
    };
INTEG_VECTORS(float, uint32_t, 16)
INTEG_VECTORS(float, uint32_t, 32)
INTEG_VECTORS(float, uint32_t, 64)
INTEG_VECTORS(double, uint64_t, 16)
INTEG_VECTORS(double, uint64_t, 32)
INTEG_VECTORS(double, uint64_t, 64)
#undef INTEG_VECTORS

// The 16 lanes in registers of W values: lane k is element k % W of
// register k / W.  Every member is inlined, so that it runs in the
// instruction set of the function that uses it.
template <class T, int B>
struct lanes_w {
    using vec = typename vectors<T, B>::value;
    using ivec = typename vectors<T, B>::mask;
    using ibits = typename format<T>::bits_t;
    static constexpr int W = B / int(sizeof(T));
    static constexpr int R = 16 / W;
    vec s[R], c[R];

    INTEG_INLINE explicit lanes_w(const lane_state<T> &l)
    {
        for (int r = 0; r < R; ++r) {
            std::memcpy(&s[r], l.s + W * r, sizeof s[r]);
            std::memcpy(&c[r], l.c + W * r, sizeof c[r]);
        }
    }

    // Adds the W values at v to register r's lanes.
    INTEG_INLINE void add(int r, const T *v)
    {
        vec x;
        std::memcpy(&x, v, sizeof x);
        two_sum(s[r], c[r], x);
    }

    // Adds v[0 .. 16 * groups), value 16 g + k to lane k.
    INTEG_INLINE void add_groups(const T *v, uint32_t groups)
    {
        for (uint32_t g = 0; g < groups; ++g) {
            for (int r = 0; r < R; ++r) {
                add(r, v + 16 * g + W * r);
            }
        }
    }

    INTEG_INLINE void store(lane_state<T> &l) const
    {
        for (int r = 0; r < R; ++r) {
            std::memcpy(l.s + W * r, &s[r], sizeof s[r]);
            std::memcpy(l.c + W * r, &c[r], sizeof c[r]);
        }
    }

    // Stores the lanes if no s or c is infinite or NaN, and says whether.
    // All exponent bits are set exactly when (bits & exponent) plus the
    // exponent's lowest bit reaches the sign bit: unsigned integer
    // operations, no comparison (which AVX-512F alone would do by halves).
    INTEG_INLINE bool store_if_finite(lane_state<T> &l) const
    {
        const ivec exponent = ivec{} + traits<T>::exponent_mask;
        const ivec step = ivec{} + traits<T>::lowest_exponent;
        ivec special = {};
        for (int r = 0; r < R; ++r) {
            ivec bs, bc;
            std::memcpy(&bs, &s[r], sizeof bs);
            std::memcpy(&bc, &c[r], sizeof bc);
            special |= ((bs & exponent) + step) | ((bc & exponent) + step);
        }
        ibits lanes[W];
        std::memcpy(lanes, &special, sizeof lanes);
        ibits any = 0;
        for (int e = 0; e < W; ++e) {
            any |= lanes[e];
        }
        if ((any & traits<T>::sign_mask) != 0) {
            return false;
        }
        store(l);
        return true;
    }
};

template <class T, int B>
INTEG_INLINE void add_groups_w(lane_state<T> &l, const T *v, uint32_t groups)
{
    lanes_w<T, B> t(l);
    t.add_groups(v, groups);
    t.store(l);
}

// As add_groups_w, but the lanes change only if they all stay finite.
template <class T, int B>
INTEG_INLINE bool add_groups_finite_w(lane_state<T> &l, const T *v, uint32_t groups)
{
    lanes_w<T, B> t(l);
    t.add_groups(v, groups);
    return t.store_if_finite(l);
}

// The sums of one block and the abscissae of the next: the same operations
// as add_groups_finite_w and fill_offsets_w, interleaved so that neither
// waits for the other.
template <class T, int B>
INTEG_INLINE bool add_and_fill_w(lane_state<T> &l, const T *v, uint32_t groups, T hi, T lo,
                                 const T *offset, T *xo)
{
    using vec = typename vectors<T, B>::value;
    lanes_w<T, B> t(l);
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
    return t.store_if_finite(l);
}

template <class T, int B>
INTEG_INLINE void fill_offsets_w(T hi, T lo, const T *offset, T *x, uint32_t count)
{
    using vec = typename vectors<T, B>::value;
    constexpr int W = B / int(sizeof(T));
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

// One version's loops: each template above, expanded at the version's
// register width in a function compiled for its instruction set.
#define INTEG_LOOPS(name, bytes, target)                                                           \
    struct name {                                                                                  \
        template <class T>                                                                         \
        target static void add_groups(lane_state<T> &l, const T *v, uint32_t groups)          \
        {                                                                                          \
            add_groups_w<T, bytes>(l, v, groups);                                                  \
        }                                                                                          \
        template <class T>                                                                         \
        target static bool add_groups_finite(lane_state<T> &l, const T *v, uint32_t groups)   \
        {                                                                                          \
            return add_groups_finite_w<T, bytes>(l, v, groups);                                    \
        }                                                                                          \
        template <class T>                                                                         \
        target static bool add_and_fill(lane_state<T> &l, const T *v, uint32_t groups, T hi,  \
                                             T lo, const T *offset, T *x)                          \
        {                                                                                          \
            return add_and_fill_w<T, bytes>(l, v, groups, hi, lo, offset, x);                      \
        }                                                                                          \
        template <class T>                                                                         \
        target static void fill_offsets(T hi, T lo, const T *offset, T *x, uint32_t count)    \
        {                                                                                          \
            fill_offsets_w<T, bytes>(hi, lo, offset, x, count);                                    \
        }                                                                                          \
    };

INTEG_LOOPS(portable_loops, 16, )
#ifdef INTEG_X86_DISPATCH
INTEG_LOOPS(avx2_loops, 32, __attribute__((target("avx2"))))
INTEG_LOOPS(avx512_loops, 64, __attribute__((target("avx512f"))))
#else
using avx2_loops = portable_loops; // never chosen: not available
using avx512_loops = portable_loops;
#endif
#undef INTEG_LOOPS

// A version's loops for one format.
template <class T>
struct kernels {
    void (*add_groups)(lane_state<T> &, const T *, uint32_t);
    bool (*add_groups_finite)(lane_state<T> &, const T *, uint32_t);
    bool (*add_and_fill)(lane_state<T> &, const T *, uint32_t, T, T, const T *, T *);
    void (*fill_offsets)(T, T, const T *, T *, uint32_t);
};

template <class L, class T>
constexpr kernels<T> kernels_of()
{
    return {L::template add_groups<T>, L::template add_groups_finite<T>, L::template add_and_fill<T>,
            L::template fill_offsets<T>};
}

// One record per version, in the order of isa_t.
struct version {
    const char *name;
    bool (*available)();
    kernels<float> f32;
    kernels<double> f64;
};

template <class L>
constexpr version version_of(const char *name, bool (*available)())
{
    return {name, available, kernels_of<L, float>(), kernels_of<L, double>()};
}

bool always() { return true; }
#ifdef INTEG_X86_DISPATCH
bool has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
bool has_avx512f()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}
#else
bool has_avx2() { return false; }
bool has_avx512f() { return false; }
#endif

const version kVersions[] = {
    version_of<portable_loops>("portable", always),
    version_of<avx2_loops>("avx2", has_avx2),
    version_of<avx512_loops>("avx512", has_avx512f),
};
constexpr int kVersionCount = int(sizeof kVersions / sizeof kVersions[0]);

// The widest version the CPU has, or the one INTEG_ISA names if it has that.
isa_t choose()
{
    int best = 0;
    for (int i = 1; i < kVersionCount; ++i) {
        if (kVersions[i].available()) {
            best = i;
        }
    }
    const char *forced = std::getenv("INTEG_ISA");
    if (forced != nullptr) {
        for (int i = 0; i < kVersionCount; ++i) {
            if (std::strcmp(forced, kVersions[i].name) == 0 && kVersions[i].available()) {
                return isa_t(i);
            }
        }
    }
    return isa_t(best);
}

template <class T>
const kernels<T> &in_use();
template <>
const kernels<float> &in_use<float>()
{
    return kVersions[isa_in_use()].f32;
}
template <>
const kernels<double> &in_use<double>()
{
    return kVersions[isa_in_use()].f64;
}

} // namespace

bool isa_available(isa_t isa) { return int(isa) >= 0 && int(isa) < kVersionCount && kVersions[isa].available(); }

const char *isa_name(isa_t isa)
{
    return int(isa) > 0 && int(isa) < kVersionCount ? kVersions[isa].name : kVersions[0].name;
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

template <class T>
void add_groups(lane_state<T> &l, const T *v, uint32_t groups)
{
    in_use<T>().add_groups(l, v, groups);
}

template <class T>
bool add_groups_finite(lane_state<T> &l, const T *v, uint32_t groups)
{
    return in_use<T>().add_groups_finite(l, v, groups);
}

template <class T>
bool add_and_fill(lane_state<T> &l, const T *v, uint32_t groups, T hi, T lo, const T *offset, T *x)
{
    return in_use<T>().add_and_fill(l, v, groups, hi, lo, offset, x);
}

template <class T>
void fill_offsets(T hi, T lo, const T *offset, T *x, uint32_t count)
{
    in_use<T>().fill_offsets(hi, lo, offset, x, count);
}

#define INTEG_INSTANTIATE(T)                                                                       \
    template void add_groups<T>(lane_state<T> &, const T *, uint32_t);                            \
    template bool add_groups_finite<T>(lane_state<T> &, const T *, uint32_t);                     \
    template bool add_and_fill<T>(lane_state<T> &, const T *, uint32_t, T, T, const T *, T *);    \
    template void fill_offsets<T>(T, T, const T *, T *, uint32_t);
INTEG_INSTANTIATE(float)
INTEG_INSTANTIATE(double)
#undef INTEG_INSTANTIATE

} // namespace integ_detail
