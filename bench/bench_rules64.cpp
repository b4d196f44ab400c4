// What a binary64 batch call costs, per integrand point, against the
// binary64 arithmetic floor, with every form timed in interleaved rounds.
//
// The floor of a rule is that rule's own plain arithmetic written inline: its
// abscissae by repeated addition of h, its values (the integrand inlined) in
// one strictly ordered running sum (Simpson: one per parity of the index),
// and its final combination, the very operations integrate64 with
// INTEG_PLAIN performs.  Two chains of dependent binary64 additions, the sum
// and the abscissa, set its pace; no implementation of the plain rules can
// shorten them.  Beside it, for reference:
//
// - the batch integrand alone, in both builds (below): called on the n
//   points in blocks of INTEG_BATCH_MAX, nothing summed, what every form of
//   the batch interface spends in the caller's code;
// - the unordered floor of the running version: the integrand inlined at the
//   midpoints a + (i + 1/2) h formed from the index, summed in binary64 with
//   no compensation and in no order, in as many accumulators and as wide
//   vectors as the version has: what the hardware does with the binary64
//   operations alone when no order binds them.
//
// The forms: integrate64_batch with INTEG_PLAIN and with INTEG_COMPENSATED,
// each with the batch integrand compiled for baseline x86-64 (as this file
// is, at -O3) and with the very same loop compiled for the running version's
// instruction set (as a caller's -march=native would compile it; the values
// are the same, since the build contracts nothing).  In every round, for
// each rule and integrand, every form runs once, each going first in turn;
// each counts by its fastest round, so that a slow spell of a shared machine
// cannot fall on one form alone.  The goals, at n = 10^6 and 2^22:
//   plain batch <= 1.20 times the floor;
//   compensated batch <= 0.60 times the floor with the AVX-512 loops, 0.80
//   with the AVX2 loops, 1.20 with the portable loops.
// It also prints the compensated batch rules' time per point beside
// 0.77 ns per term, a published speed of the fastest exact summation of
// doubles already in memory (a figure quoted, not a program run here: that
// summation has its values computed beforehand, where these rules also form
// the abscissae and call the integrand).
//
// Checks, each of which fails the run (exit status 1): the plain batch rule
// returns the floor's bits (the same operations on the same values, with
// either build of the integrand); the compensated batch rule returns the
// same bits with either build of the integrand and through integrate64 with
// a scalar integrand; and every version of the compensated loops returns
// the same bits.
//
// Each version runs in a process of its own, forced through INTEG_ISA (read
// once per process): without INTEG_ISA in its environment the program runs
// itself once per version the CPU has and prints a summary; with INTEG_ISA,
// or with --this-version, it measures the one version that runs.
// Pin it to one core (taskset -c N ...): the processes it starts inherit
// the pinning.
// It calls the library's internal isa_in_use(), so it links the static
// library only.
// Usage: bench_rules64 [--n N]... [--rounds R] [--this-version]
//   --n N          measure at n = N (repeatable; default 1000000 and 4194304)
//   --rounds R     interleaved rounds per n (default 100 up to n = 10^6, 50 above)
//   --this-version only the version that runs in this process

#include "integrate.h"
#include "simd.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct quadratic {
    double a2, a1, a0;
};

#if defined(__GNUC__) || defined(__clang__)
#define BENCH_INLINE inline __attribute__((always_inline))
#else
#define BENCH_INLINE inline
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BENCH_X86 1
#endif

// ((a2*x)*x + a1*x) + a0, rounded after each operation.
BENCH_INLINE double eval(const quadratic &q, double x)
{
    const double square = (q.a2 * x) * x;
    const double linear = q.a1 * x;
    const double sum = square + linear;
    return sum + q.a0;
}

double f_quad(double x, void *ctx) { return eval(*static_cast<const quadratic *>(ctx), x); }

// The batch integrand's loop, compiled for the instruction set of the
// function it is inlined into.  The coefficients are copied into locals, so
// that the stores to fx need not be assumed to change them.
BENCH_INLINE void quad_block(const double *x, double *fx, uint32_t count, void *ctx)
{
    const quadratic q = *static_cast<const quadratic *>(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = eval(q, x[i]);
    }
}

void f_quad_batch(const double *x, double *fx, uint32_t count, void *ctx)
{
    quad_block(x, fx, count, ctx);
}

#ifdef BENCH_X86
__attribute__((target("avx2"))) void f_quad_batch_avx2(const double *x, double *fx,
                                                      uint32_t count, void *ctx)
{
    quad_block(x, fx, count, ctx);
}
__attribute__((target("avx512f"))) void f_quad_batch_avx512(const double *x, double *fx,
                                                            uint32_t count, void *ctx)
{
    quad_block(x, fx, count, ctx);
}
#endif

struct integrand_case {
    const char *name;
    quadratic q;
    double a, b;
};

const integrand_case kIntegrands[] = {
    {"x^2", {1.0, 0.0, 0.0}, 0.0, 1.0},
    {"-x^2+3x+50", {-1.0, 3.0, 50.0}, -3.0, 15.0},
};
constexpr int kCases = 2;

const integ_rule_t kRules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};
const char *const kRuleNames[] = {"midpoint", "trapezoid", "simpson"};

// The rules' plain arithmetic written inline (rules.h and arith.h give the
// library's sequence; the two must agree to the bit, which is checked).
// The coefficients pass through DoNotOptimize, so that no constant folds
// into the loop.
double floor_midpoint(const integrand_case &c, uint64_t n)
{
    quadratic q = c.q;
    benchmark::DoNotOptimize(q);
    const double h = (c.b - c.a) / double(n);
    double x = c.a + (h * 0.5);
    double sum = 0.0;
    for (uint64_t i = 0; i < n; ++i) {
        sum = sum + eval(q, x);
        x = x + h;
    }
    return sum * h;
}

double floor_trapezoid(const integrand_case &c, uint64_t n)
{
    quadratic q = c.q;
    benchmark::DoNotOptimize(q);
    const double h = (c.b - c.a) / double(n);
    const double fa = eval(q, c.a), fb = eval(q, c.b);
    double sum = 0.5 * (fa + fb);
    double x = c.a + (h * 1.0);
    for (uint64_t i = 1; i < n; ++i) {
        sum = sum + eval(q, x);
        x = x + h;
    }
    return sum * h;
}

// n even: the interior points 1 .. n - 1 in pairs (odd, even), the last odd
// one alone.
double floor_simpson(const integrand_case &c, uint64_t n)
{
    quadratic q = c.q;
    benchmark::DoNotOptimize(q);
    const double h = (c.b - c.a) / double(n);
    double x = c.a + (h * 1.0);
    double odd = 0.0, even = 0.0;
    uint64_t i = 1;
    for (; i + 2 <= n; i += 2) {
        odd = odd + eval(q, x);
        x = x + h;
        even = even + eval(q, x);
        x = x + h;
    }
    odd = odd + eval(q, x);
    const double fa = eval(q, c.a), fb = eval(q, c.b);
    double bracket = fa + (4.0 * odd);
    bracket = bracket + (2.0 * even);
    bracket = bracket + fb;
    return bracket * (h / 3.0);
}

double arithmetic_floor(int rule, const integrand_case &c, uint64_t n)
{
    switch (rule) {
    case 0:
        return floor_midpoint(c, n);
    case 1:
        return floor_trapezoid(c, n);
    default:
        return floor_simpson(c, n);
    }
}

// The batch integrand alone, on abscissae formed once beforehand.
double integrand_pass(integrand64_batch_f f, const integrand_case &c, uint64_t n)
{
    quadratic q = c.q;
    double x[INTEG_BATCH_MAX], fx[INTEG_BATCH_MAX];
    const double h = (c.b - c.a) / double(n);
    for (uint32_t i = 0; i < INTEG_BATCH_MAX; ++i) {
        x[i] = c.a + (double(i) + 0.5) * h;
    }
    benchmark::DoNotOptimize(f); // from here on the target is unknown
    for (uint64_t i = 0; i < n; i += INTEG_BATCH_MAX) {
        const uint32_t count = n - i < INTEG_BATCH_MAX ? uint32_t(n - i) : INTEG_BATCH_MAX;
        f(x, fx, count, &q);
        benchmark::ClobberMemory();
    }
    return fx[0];
}

// The unordered floors.  Fixed vector widths (a dependent vector_size is not
// honoured by every compiler); each version's function is compiled for its
// instruction set, which lowers them to its registers.
typedef double v2 __attribute__((vector_size(16)));
typedef double v4 __attribute__((vector_size(32)));
typedef double v8 __attribute__((vector_size(64)));

// The sum of eval(q, a + (i + 1/2) h) over i < n, in K accumulators of
// vectors of W doubles: element e of accumulator k takes the indices
// i = W (K m + k) + e.  The index is a double, exact below 2^53.
template <class vec, int K>
BENCH_INLINE double unordered_sum(const quadratic &q, double a, double h, uint64_t n)
{
    constexpr int W = int(sizeof(vec) / sizeof(double));
    const vec va = vec{} + a, vh = vec{} + h, step = vec{} + double(W * K);
    const vec a2 = vec{} + q.a2, a1 = vec{} + q.a1, a0 = vec{} + q.a0;
    vec index[K], acc[K];
    for (int k = 0; k < K; ++k) {
        double first[W];
        for (int e = 0; e < W; ++e) {
            first[e] = double(W * k + e) + 0.5;
        }
        std::memcpy(&index[k], first, sizeof first);
        acc[k] = vec{};
    }
    uint64_t i = 0;
    for (; n - i >= uint64_t(W * K); i += W * K) {
        for (int k = 0; k < K; ++k) {
            const vec x = va + index[k] * vh;
            const vec square = (a2 * x) * x;
            const vec linear = a1 * x;
            acc[k] = acc[k] + ((square + linear) + a0);
            index[k] = index[k] + step;
        }
    }
    vec total = acc[0];
    for (int k = 1; k < K; ++k) {
        total = total + acc[k];
    }
    double sum = 0.0;
    for (int e = 0; e < W; ++e) {
        sum = sum + total[e];
    }
    for (; i < n; ++i) {
        sum = sum + eval(q, a + (double(i) + 0.5) * h);
    }
    return sum;
}

// 16 vector registers for SSE2 and AVX2, 32 for AVX-512; four accumulators
// (eight with AVX-512) hide the additions' latency.
double unordered_portable(const quadratic &q, double a, double h, uint64_t n)
{
    return unordered_sum<v2, 4>(q, a, h, n);
}
#ifdef BENCH_X86
__attribute__((target("avx2"))) double unordered_avx2(const quadratic &q, double a, double h,
                                                      uint64_t n)
{
    return unordered_sum<v4, 4>(q, a, h, n);
}
__attribute__((target("avx512f"))) double unordered_avx512(const quadratic &q, double a,
                                                           double h, uint64_t n)
{
    return unordered_sum<v8, 8>(q, a, h, n);
}
#endif

double unordered_floor(integ_detail::isa_t isa, const integrand_case &c, uint64_t n)
{
    quadratic q = c.q;
    benchmark::DoNotOptimize(q);
    const double h = (c.b - c.a) / double(n);
    double (*sum)(const quadratic &, double, double, uint64_t) = unordered_portable;
#ifdef BENCH_X86
    if (isa == integ_detail::isa_avx2) {
        sum = unordered_avx2;
    } else if (isa == integ_detail::isa_avx512) {
        sum = unordered_avx512;
    }
#else
    (void)isa;
#endif
    return sum(q, c.a, h, n) * h;
}

// The compensated batch rules' goal against the floor, per version.
double compensated_goal(integ_detail::isa_t isa)
{
    switch (isa) {
    case integ_detail::isa_avx512:
        return 0.60;
    case integ_detail::isa_avx2:
        return 0.80;
    default:
        return 1.20;
    }
}

constexpr double kPlainGoal = 1.20;
constexpr double kPublishedNsPerTerm = 0.77;

// The forms of a round, in the order of their columns.
enum form_t {
    form_floor,
    form_alone,
    form_alone_wide,
    form_unordered,
    form_plain,
    form_plain_wide,
    form_compensated,
    form_compensated_wide,
    form_count
};

std::string hex(double v)
{
    char s[40];
    std::snprintf(s, sizeof s, "%a", v);
    return s;
}

// What one n showed: whether each goal was met, the worst ratio of each,
// and the compensated batch rules' fastest and slowest time per point.
struct verdicts {
    bool plain = true, compensated = true, compensated_wide = true;
    double plain_worst = 0, compensated_worst = 0, compensated_wide_worst = 0;
    double ns_lo = 1e30, ns_hi = 0; // compensated, baseline integrand
};

// One n: the rounds, the table, the checks.  Returns false when a check
// failed; v says how the goals fared.
bool measure(integ_detail::isa_t running, uint64_t n, int rounds, bool child, verdicts &v)
{
    integrand64_batch_f wide = nullptr;
#ifdef BENCH_X86
    wide = running == integ_detail::isa_avx512 ? f_quad_batch_avx512
           : running == integ_detail::isa_avx2 ? f_quad_batch_avx2
                                               : nullptr;
#endif
    std::vector<int> forms = {form_floor, form_alone, form_unordered, form_plain, form_compensated};
    if (wide != nullptr) {
        forms.push_back(form_alone_wide);
        forms.push_back(form_plain_wide);
        forms.push_back(form_compensated_wide);
    }
    const int count = int(forms.size());
    double best[3][kCases][form_count];
    double out[3][kCases][form_count];
    bool refused = false;
    for (auto &r : best) {
        for (auto &c : r) {
            for (double &t : c) {
                t = 1e30;
            }
        }
    }
    using clock = std::chrono::steady_clock;
    for (int round = 0; round < rounds; ++round) {
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < kCases; ++i) {
                const integrand_case &c = kIntegrands[i];
                for (int k = 0; k < count; ++k) {
                    const int form = forms[(round + k) % count]; // each goes first in turn
                    quadratic q = c.q;
                    double value = 0;
                    integ_status_t st = INTEG_OK;
                    const auto t0 = clock::now();
                    switch (form) {
                    case form_floor:
                        value = arithmetic_floor(r, c, n);
                        break;
                    case form_alone:
                    case form_alone_wide:
                        value = integrand_pass(form == form_alone ? f_quad_batch : wide, c, n);
                        break;
                    case form_unordered:
                        value = unordered_floor(running, c, n);
                        break;
                    case form_plain:
                    case form_plain_wide:
                        st = integrate64_batch(kRules[r], INTEG_PLAIN,
                                               form == form_plain ? f_quad_batch : wide, &q, c.a,
                                               c.b, n, &value);
                        break;
                    default:
                        st = integrate64_batch(kRules[r], INTEG_COMPENSATED,
                                               form == form_compensated ? f_quad_batch : wide, &q,
                                               c.a, c.b, n, &value);
                        break;
                    }
                    const double t = std::chrono::duration<double>(clock::now() - t0).count();
                    refused = refused || st != INTEG_OK;
                    best[r][i][form] = t < best[r][i][form] ? t : best[r][i][form];
                    out[r][i][form] = value;
                }
            }
        }
    }
    if (refused) {
        std::printf("integrate64_batch refused a call at n=%llu\n", (unsigned long long)n);
        return false;
    }

    const char *isa = integ_detail::isa_name(running);
    const double goal = compensated_goal(running);
    std::printf("\nbinary64 batch against the arithmetic floor at n=%llu, %s loops, ns per point, "
                "fastest of %d interleaved rounds:\n",
                (unsigned long long)n, isa, rounds);
    std::printf("%-10s %-11s %7s %9s", "rule", "integrand", "floor", "integrand");
    if (wide != nullptr) {
        std::printf(" %9s", (std::string("i/") + isa).c_str());
    }
    std::printf(" %9s %7s %6s", "unordered", "plain", "ratio");
    if (wide != nullptr) {
        std::printf(" %7s %6s", (std::string("p/") + isa).c_str(), "ratio");
    }
    std::printf(" %7s %6s", "comp", "ratio");
    if (wide != nullptr) {
        std::printf(" %7s %6s", (std::string("c/") + isa).c_str(), "ratio");
    }
    std::printf("  goals\n");
    bool ok = true;
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < kCases; ++i) {
            const double *t = best[r][i];
            const double *o = out[r][i];
            const double ns = 1e9 / double(n);
            const double floor = t[form_floor];
            std::printf("%-10s %-11s %7.3f %9.3f", kRuleNames[r], kIntegrands[i].name, floor * ns,
                        t[form_alone] * ns);
            if (wide != nullptr) {
                std::printf(" %9.3f", t[form_alone_wide] * ns);
            }
            std::printf(" %9.3f %7.3f %6.3f", t[form_unordered] * ns, t[form_plain] * ns,
                        t[form_plain] / floor);
            v.plain = v.plain && t[form_plain] / floor <= kPlainGoal;
            v.plain_worst = std::fmax(v.plain_worst, t[form_plain] / floor);
            if (wide != nullptr) {
                std::printf(" %7.3f %6.3f", t[form_plain_wide] * ns, t[form_plain_wide] / floor);
                v.plain = v.plain && t[form_plain_wide] / floor <= kPlainGoal;
                v.plain_worst = std::fmax(v.plain_worst, t[form_plain_wide] / floor);
            }
            std::printf(" %7.3f %6.3f", t[form_compensated] * ns, t[form_compensated] / floor);
            v.compensated = v.compensated && t[form_compensated] / floor <= goal;
            v.compensated_worst = std::fmax(v.compensated_worst, t[form_compensated] / floor);
            v.ns_lo = std::fmin(v.ns_lo, t[form_compensated] * ns);
            v.ns_hi = std::fmax(v.ns_hi, t[form_compensated] * ns);
            if (wide != nullptr) {
                std::printf(" %7.3f %6.3f", t[form_compensated_wide] * ns,
                            t[form_compensated_wide] / floor);
                v.compensated_wide = v.compensated_wide && t[form_compensated_wide] / floor <= goal;
                v.compensated_wide_worst =
                    std::fmax(v.compensated_wide_worst, t[form_compensated_wide] / floor);
            }
            std::printf("  <= %.2f, <= %.2f\n", kPlainGoal, goal);

            // The bits.
            const auto differ = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) != 0; };
            if (differ(o[form_plain], o[form_floor]) ||
                (wide != nullptr && differ(o[form_plain_wide], o[form_floor]))) {
                std::printf("  %s, %s: plain %s, floor %s: DIFFERENT\n", kRuleNames[r],
                            kIntegrands[i].name, hex(o[form_plain]).c_str(),
                            hex(o[form_floor]).c_str());
                ok = false;
            }
            quadratic q = kIntegrands[i].q;
            double scalar = 0;
            integrate64(kRules[r], INTEG_COMPENSATED, f_quad, &q, kIntegrands[i].a,
                        kIntegrands[i].b, n, &scalar);
            if (differ(o[form_compensated], scalar) ||
                (wide != nullptr && differ(o[form_compensated_wide], o[form_compensated]))) {
                std::printf("  %s, %s: compensated batch %s, scalar %s: DIFFERENT\n",
                            kRuleNames[r], kIntegrands[i].name, hex(o[form_compensated]).c_str(),
                            hex(scalar).c_str());
                ok = false;
            }
            if (child) { // for the parent, which compares the versions
                std::printf("bits %llu %s %s %s\n", (unsigned long long)n, kRuleNames[r],
                            kIntegrands[i].name, hex(o[form_compensated]).c_str());
            }
        }
    }
    std::printf("plain batch, goal <= %.2f of the floor: %s (at most %.3f)\n", kPlainGoal,
                v.plain ? "met" : "missed", v.plain_worst);
    std::printf("compensated batch, goal <= %.2f of the floor, integrand compiled for baseline "
                "x86-64: %s (at most %.3f)\n",
                goal, v.compensated ? "met" : "missed", v.compensated_worst);
    if (wide != nullptr) {
        std::printf("compensated batch, goal <= %.2f of the floor, integrand compiled for %s: %s "
                    "(at most %.3f)\n",
                    goal, isa, v.compensated_wide ? "met" : "missed", v.compensated_wide_worst);
    }
    std::printf("compensated batch, baseline integrand: %.3f to %.3f ns per point, %.2f to %.2f "
                "times %.2f ns per term (published, exact summation of doubles already in "
                "memory; not run here)\n",
                v.ns_lo, v.ns_hi, v.ns_lo / kPublishedNsPerTerm, v.ns_hi / kPublishedNsPerTerm,
                kPublishedNsPerTerm);
    std::printf("bits: %s\n", ok ? "plain batch = floor, compensated batch = scalar, both "
                                   "integrand builds alike"
                                 : "DIFFERENT (see above)");
    return ok;
}

struct options {
    std::vector<uint64_t> counts;
    int rounds = 0; // 0: the default per n
    bool this_version = false;
};

bool parse(int argc, char **argv, options &o)
{
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if ((arg == "--n" || arg == "--rounds") && k + 1 < argc) {
            char *end = nullptr;
            const unsigned long long value = std::strtoull(argv[++k], &end, 10);
            if (*end != '\0' || value == 0) {
                return false;
            }
            if (arg == "--n") {
                o.counts.push_back(value);
            } else {
                o.rounds = int(value);
            }
        } else if (arg == "--this-version" || arg == "--child") {
            o.this_version = true;
        } else {
            return false;
        }
    }
    if (o.counts.empty()) {
        o.counts = {1000000, 4194304};
    }
    for (uint64_t n : o.counts) {
        if (n % 2 != 0 || n > INTEG_MAX_N64) {
            return false; // Simpson needs an even n
        }
    }
    return true;
}

// The measurement in this process, for the version that runs.  Exit status:
// 0 with every goal met, 2 with one missed, 1 when a check failed.
int run_this_version(const options &o, bool child)
{
    const integ_detail::isa_t running = integ_detail::isa_in_use();
    std::printf("binary64, compensated loops: %s\n", integ_detail::isa_name(running));
    bool ok = true, met_plain = true, met = true, met_wide = true;
    verdicts all;
    for (uint64_t n : o.counts) {
        const int rounds = o.rounds > 0 ? o.rounds : n <= 1000000 ? 100 : 50;
        verdicts v;
        ok = measure(running, n, rounds, child, v) && ok;
        met_plain = met_plain && v.plain;
        met = met && v.compensated;
        met_wide = met_wide && v.compensated_wide;
        all.plain_worst = std::fmax(all.plain_worst, v.plain_worst);
        all.compensated_worst = std::fmax(all.compensated_worst, v.compensated_worst);
        all.compensated_wide_worst = std::fmax(all.compensated_wide_worst, v.compensated_wide_worst);
        all.ns_lo = std::fmin(all.ns_lo, v.ns_lo);
        all.ns_hi = std::fmax(all.ns_hi, v.ns_hi);
    }
    if (child) {
        std::printf("summary %s %.3f %.3f %.3f %.3f %.3f %s %s %s %s\n",
                    integ_detail::isa_name(running), all.plain_worst, all.compensated_worst,
                    all.compensated_wide_worst, all.ns_lo, all.ns_hi, met_plain ? "met" : "missed",
                    met ? "met" : "missed", met_wide ? "met" : "missed", ok ? "ok" : "DIFFERENT");
    } else {
        std::printf("\ngoals (%s loops): plain %s, compensated with the baseline integrand %s\n",
                    integ_detail::isa_name(running), met_plain ? "met" : "missed",
                    met ? "met" : "missed");
    }
    std::fflush(stdout);
    return !ok ? 1 : met_plain && met ? 0 : 2;
}

// Runs this program once per version the CPU has, INTEG_ISA set to its
// name, relays what each prints, compares their bits and sums up.
int run_every_version(int argc, char **argv)
{
    std::vector<std::string> names, bits;
    for (int isa = integ_detail::isa_portable; isa <= integ_detail::isa_avx512; ++isa) {
        if (integ_detail::isa_available(integ_detail::isa_t(isa))) {
            names.push_back(integ_detail::isa_name(integ_detail::isa_t(isa)));
        }
    }
    std::printf("binary64 batch rules, one process per version of the compensated loops "
                "(this CPU has");
    for (const std::string &name : names) {
        std::printf(" %s", name.c_str());
    }
    std::printf("; INTEG_ISA forces one)\n");
    std::fflush(stdout);

    std::vector<std::string> summaries;
    bool ok = true;
    for (const std::string &name : names) {
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "INTEG_ISA=", 10) != 0) {
                env.push_back(*e);
            }
        }
        env.push_back("INTEG_ISA=" + name);
        std::vector<char *> envp, args;
        for (std::string &e : env) {
            envp.push_back(&e[0]);
        }
        envp.push_back(nullptr);
        std::string child_flag = "--child";
        args.push_back(argv[0]);
        for (int k = 1; k < argc; ++k) {
            args.push_back(argv[k]);
        }
        args.push_back(&child_flag[0]);
        args.push_back(nullptr);

        int fd[2];
        if (pipe(fd) != 0) {
            std::perror("pipe");
            return 1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fd[0]);
        posix_spawn_file_actions_addclose(&actions, fd[1]);
        pid_t pid;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fd[1]);
        if (spawned != 0) {
            std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(spawned));
            close(fd[0]);
            return 1;
        }
        std::printf("\n== INTEG_ISA=%s\n", name.c_str());
        FILE *in = fdopen(fd[0], "r");
        char line[1024];
        bool summarised = false;
        while (std::fgets(line, sizeof line, in) != nullptr) {
            if (std::strncmp(line, "bits ", 5) == 0) {
                bits.push_back(line + 5);
            } else if (std::strncmp(line, "summary ", 8) == 0) {
                summaries.push_back(line + 8);
                summarised = true;
            } else {
                std::fputs(line, stdout);
            }
        }
        std::fclose(in);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 1 || !summarised) {
            std::printf("INTEG_ISA=%s: the run failed\n", name.c_str());
            ok = false;
        }
        std::fflush(stdout);
    }

    // Every version must give the same bits: the lines of the first version
    // recur in every other.
    const size_t per_version = names.empty() ? 0 : bits.size() / names.size();
    bool same = per_version * names.size() == bits.size();
    for (size_t k = 0; same && k < bits.size(); ++k) {
        same = bits[k] == bits[k % per_version];
    }
    std::printf("\nsummary: worst ratio to the floor of each goal over n and the rules; "
                "compensated ns per point (baseline integrand)\n");
    std::printf("%-9s %6s %6s %6s %9s %6s %11s %11s   %s\n", "version", "plain", "goal", "comp",
                "comp/wide", "goal", "ns/point", "/ 0.77 ns", "goals: plain, comp, comp/wide");
    for (const std::string &s : summaries) {
        char version[32], met_plain[16], met[16], met_wide[16], bits_ok[16];
        double plain, comp, comp_wide, lo, hi;
        if (std::sscanf(s.c_str(), "%31s %lf %lf %lf %lf %lf %15s %15s %15s %15s", version, &plain,
                        &comp, &comp_wide, &lo, &hi, met_plain, met, met_wide, bits_ok) != 10) {
            continue;
        }
        integ_detail::isa_t isa = integ_detail::isa_portable;
        for (int k = 0; k <= integ_detail::isa_avx512; ++k) {
            if (std::strcmp(version, integ_detail::isa_name(integ_detail::isa_t(k))) == 0) {
                isa = integ_detail::isa_t(k);
            }
        }
        const bool has_wide = isa != integ_detail::isa_portable;
        char wide_text[16] = "-";
        if (has_wide) {
            std::snprintf(wide_text, sizeof wide_text, "%.3f", comp_wide);
        }
        std::printf("%-9s %6.3f %6.2f %6.3f %9s %6.2f %5.3f-%5.3f %5.2f-%5.2f   %s, %s, %s\n",
                    version, plain, kPlainGoal, comp, wide_text, compensated_goal(isa), lo, hi,
                    lo / kPublishedNsPerTerm, hi / kPublishedNsPerTerm, met_plain, met,
                    has_wide ? met_wide : "-");
    }
    std::printf("compensated bits: %s\n",
                same ? "the same in every version" : "DIFFERENT between versions");
    return ok && same ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_rules64 [--n N (even)]... [--rounds R] [--this-version]\n");
        return 2;
    }
    bool child = false;
    for (int k = 1; k < argc; ++k) {
        child = child || std::strcmp(argv[k], "--child") == 0;
    }
    if (o.this_version || std::getenv("INTEG_ISA") != nullptr) {
        const int status = run_this_version(o, child);
        return child ? status : status == 1 ? 1 : 0;
    }
    return run_every_version(argc, argv);
}
