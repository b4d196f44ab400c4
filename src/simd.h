// The compensated arithmetic's two hot loops, in as many vector widths as
// the processor has: the TwoSum lanes over whole groups of 16 values, and the
// abscissae of a group of points; each for binary32 and binary64.  Each
// version performs, element by element, the same IEEE operations in the same
// order (no fused multiply-add), and a value's lane depends on its index
// alone, so every version returns the same bits; only the number of
// elements per instruction differs.
//
// On x86-64 with GCC or clang: SSE2 (the baseline), AVX2 and AVX-512F,
// chosen per process from the CPU (simd.cpp).  Elsewhere (aarch64 NEON,
// armhf, ppc64le, s390x, riscv64, i686, wasm32): one portable version, which
// the compiler vectorises as it can.
#ifndef INTEGRATE_SIMD_H
#define INTEGRATE_SIMD_H

#include <cstdint>

namespace integ_detail {

// 16 compensated lanes: s[k] the rounded running sum of lane k, c[k] the sum
// of its TwoSum errors.
template <class T>
struct lane_state {
    alignas(64) T s[16];
    alignas(64) T c[16];
};

// Knuth's TwoSum, on a value or on every element of a vector: s + v = t + e
// exactly for finite values whose sum and intermediates do not overflow (no
// branch, no condition on the magnitudes); t replaces s and e goes into c.
template <class V>
inline void two_sum(V &s, V &c, const V &v)
{
    const V t = s + v;
    const V v_part = t - s;
    const V s_part = t - v_part;
    const V v_err = v - v_part;
    const V s_err = s - s_part;
    const V e = s_err + v_err;
    s = t;
    c = c + e;
}

// The loops, for T float or double (simd.cpp):
//   add_groups: adds v[0 .. 16 * groups) to the lanes, value 16 g + k to lane k;
//   add_groups_finite: the same, but the lanes change only where every s and
//     c stays finite; returns whether they did;
//   add_and_fill: add_groups_finite(l, v, groups), and x[k] = hi + (lo + offset[k])
//     for k < 16 * groups, in one loop: this block's sums beside the next
//     block's abscissae;
//   fill_offsets: x[k] = hi + (lo + offset[k]) for k < count.
template <class T>
void add_groups(lane_state<T> &l, const T *v, uint32_t groups);
template <class T>
bool add_groups_finite(lane_state<T> &l, const T *v, uint32_t groups);
template <class T>
bool add_and_fill(lane_state<T> &l, const T *v, uint32_t groups, T hi, T lo, const T *offset, T *x);
template <class T>
void fill_offsets(T hi, T lo, const T *offset, T *x, uint32_t count);

// The versions, for the tests and the benchmark: which one runs.  The
// environment variable INTEG_ISA (portable, avx2 or avx512; an internal
// switch, not an interface) forces one, where the CPU has it; it is read once
// per process.
enum isa_t { isa_portable = 0, isa_avx2 = 1, isa_avx512 = 2 };
isa_t isa_in_use();
const char *isa_name(isa_t isa);
bool isa_available(isa_t isa);

} // namespace integ_detail

#endif
