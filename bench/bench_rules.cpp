// What a call of each rule costs, per integrand point, against three floors:
//
// - interface floor: the least any implementation of the scalar callback
//   interface must do: call the integrand through a function pointer the
//   optimiser cannot see through, add its value to a running sum and step the
//   abscissa;
// - arithmetic floor: the same strictly ordered float loop with the integrand
//   inlined, i.e. the cost of the plain arithmetic alone;
// - unordered floors, one per version of the compensated loops the CPU has
//   (portable, avx2, avx512): the same integrand inlined at the midpoints
//   a + (i + 1/2) h formed from the index, summed in float with no
//   compensation and in no particular order, in as many accumulators and as
//   wide vectors as the version allows: what the hardware does with the
//   float operations alone when no order binds them;
// - the batch integrand floor: the batch integrand alone, called on the n
//   points in blocks of INTEG_BATCH_MAX, nothing summed: what every form of
//   the batch interface spends in the caller's code.
//
// Each is measured on two integrands, x^2 on [0, 1] and -x^2+3x+50 on
// [-3, 15].  The batch integrand is a plain loop over the block, compiled as
// this file is.  It prints which version of the compensated loops ran, then
// each form's time relative to the floor its goal is stated against, and
// whether the goals are met at n = 10^6 and 2^22.  Then it times the
// compensated batch rules at n = 10^6 in pairs with the path they replaced,
// which folded eight TwoSum lanes into binary64 every 4096 points
// (binary64_fold.cpp: the same abscissae, blocks, batch calls and TwoSum, but
// for the lanes and the fold); that path also has rows of its own in the
// table.  Last, at n = 10^6 and 2^22, it judges the compensated batch rules'
// goal in interleaved rounds against the arithmetic floor and the batch
// integrand floor timed in the same rounds, with the batch integrand compiled
// for baseline x86-64 and the same loop compiled for the running version's
// instruction set (as a caller's -march=native would).
// With --benchmark_repetitions each form counts by its fastest repetition;
// on a shared machine --benchmark_enable_random_interleaving=true spreads
// the noise over all of them.
// It calls the library's internal isa_in_use(), so it links the static
// library only.
// Usage: bench_rules [Google Benchmark flags]

#include "binary64_fold.h"
#include "integrate.h"
#include "simd.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct quadratic {
    float a2, a1, a0;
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
BENCH_INLINE float eval(const quadratic &q, float x)
{
    const float square = (q.a2 * x) * x;
    const float linear = q.a1 * x;
    const float sum = square + linear;
    return sum + q.a0;
}

float f_quad(float x, void *ctx) { return eval(*static_cast<const quadratic *>(ctx), x); }

// The batch integrand's loop, compiled for the instruction set of the
// function it is inlined into.
BENCH_INLINE void quad_block(const float *x, float *fx, uint32_t count, void *ctx)
{
    const quadratic q = *static_cast<const quadratic *>(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = eval(q, x[i]);
    }
}

void f_quad_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    quad_block(x, fx, count, ctx);
}

// The same loop compiled as a caller's -march=native would for the wider
// versions: the same values (the build contracts nothing), wider vectors.
#ifdef BENCH_X86
__attribute__((target("avx2"))) void f_quad_batch_avx2(const float *x, float *fx, uint32_t count,
                                                      void *ctx)
{
    quad_block(x, fx, count, ctx);
}
__attribute__((target("avx512f"))) void f_quad_batch_avx512(const float *x, float *fx,
                                                            uint32_t count, void *ctx)
{
    quad_block(x, fx, count, ctx);
}
#endif

struct integrand_case {
    const char *name;
    quadratic q;
    float a, b;
};

const integrand_case kIntegrands[] = {
    {"x^2", {1.0f, 0.0f, 0.0f}, 0.0f, 1.0f},
    {"-x^2+3x+50", {-1.0f, 3.0f, 50.0f}, -3.0f, 15.0f},
};

void set_counter(benchmark::State &state, uint64_t points_per_iteration)
{
    state.counters["per_point"] = benchmark::Counter(
        double(points_per_iteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

uint64_t points(integ_rule_t rule, uint32_t n) { return rule == INTEG_MIDPOINT ? n : uint64_t{n} + 1; }

// The three specified rules, called directly.
template <integ_status_t (*rule)(integrand_f, void *, float, float, uint32_t, float *),
          integ_rule_t which>
void bm_rule(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    quadratic q = c.q;
    for (auto _ : state) {
        float out;
        rule(f_quad, &q, c.a, c.b, n, &out);
        benchmark::DoNotOptimize(out);
    }
    set_counter(state, points(which, n));
}

template <integ_rule_t rule, integ_arith_t arith, bool batch>
void bm_integrate(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    quadratic q = c.q;
    for (auto _ : state) {
        float out;
        const integ_status_t st = batch ? integrate_batch(rule, arith, f_quad_batch, &q, c.a, c.b, n, &out)
                                        : integrate(rule, arith, f_quad, &q, c.a, c.b, n, &out);
        if (st != INTEG_OK) {
            state.SkipWithError("refused");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    set_counter(state, points(rule, n));
}

// The former compensated batch path (binary64_fold.cpp), checked against the
// library first: the two sum the same values but round differently (the
// binary64 totals, then their product with h, against one rounding of the
// exact sum), so they need not agree to the bit, only within two ulps.
template <integ_rule_t rule>
void bm_binary64_fold(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    quadratic q = c.q;
    float now;
    integrate_batch(rule, INTEG_COMPENSATED, f_quad_batch, &q, c.a, c.b, n, &now);
    const float then = binary64_fold_batch(rule, f_quad_batch, &q, c.a, c.b, n);
    const float ulp = std::nextafter(std::fabs(now), INFINITY) - std::fabs(now);
    if (!(std::fabs(then - now) <= 2.0f * ulp)) {
        state.SkipWithError("the binary64 fold disagrees with the library");
        return;
    }
    for (auto _ : state) {
        float out = binary64_fold_batch(rule, f_quad_batch, &q, c.a, c.b, n);
        benchmark::DoNotOptimize(out);
    }
    set_counter(state, points(rule, n));
}

// The strictly ordered float loop of both floors: one running sum of g(x),
// the abscissa stepped by h.
template <class G>
BENCH_INLINE float ordered_pass(const integrand_case &c, uint32_t n, G g)
{
    const float h = (c.b - c.a) / float(n);
    float sum = 0.0f;
    float x = c.a;
    for (uint32_t i = 0; i < n; ++i) {
        sum = sum + g(x);
        x = x + h;
    }
    return sum;
}

void interface_floor(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    quadratic q = c.q;
    integrand_f f = f_quad;
    void *ctx = &q;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f); // from here on the target is unknown
        float sum = ordered_pass(c, n, [f, ctx](float x) { return f(x, ctx); });
        benchmark::DoNotOptimize(sum);
    }
    set_counter(state, n);
}

// One pass of the arithmetic floor: the ordered loop with the integrand
// inlined.
float arithmetic_pass(const integrand_case &c, uint32_t n)
{
    quadratic q = c.q;
    benchmark::DoNotOptimize(q);
    return ordered_pass(c, n, [&q](float x) { return eval(q, x); });
}

void arithmetic_floor(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    for (auto _ : state) {
        float sum = arithmetic_pass(c, n);
        benchmark::DoNotOptimize(sum);
    }
    set_counter(state, n);
}

// The batch integrand alone: the n points in calls of INTEG_BATCH_MAX, on
// abscissae formed once beforehand, with nothing summed.  Every form of the
// batch interface calls the integrand on every point, so none can take less.
float integrand_pass(integrand_batch_f f, const integrand_case &c, uint32_t n)
{
    quadratic q = c.q;
    float x[INTEG_BATCH_MAX], fx[INTEG_BATCH_MAX];
    const float h = (c.b - c.a) / float(n);
    for (uint32_t i = 0; i < INTEG_BATCH_MAX; ++i) {
        x[i] = c.a + (float(i) + 0.5f) * h;
    }
    benchmark::DoNotOptimize(f); // from here on the target is unknown
    for (uint32_t i = 0; i < n; i += INTEG_BATCH_MAX) {
        const uint32_t count = n - i < INTEG_BATCH_MAX ? n - i : INTEG_BATCH_MAX;
        f(x, fx, count, &q);
        benchmark::ClobberMemory();
    }
    return fx[0];
}

void batch_integrand_floor(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    for (auto _ : state) {
        float last = integrand_pass(f_quad_batch, c, n);
        benchmark::DoNotOptimize(last);
    }
    set_counter(state, n);
}

// The unordered floors.  The vector types have fixed widths (GCC ignores a
// vector_size that depends on a template parameter); each version's function
// is compiled for its instruction set, which lowers them to its registers.
typedef float v4 __attribute__((vector_size(16)));
typedef float v8 __attribute__((vector_size(32)));
typedef float v16 __attribute__((vector_size(64)));

// The sum of eval(q, a + (i + 1/2) h) over i < n, in K accumulators of
// vectors of W floats: element e of accumulator k takes the indices
// i = W (K m + k) + e.  The index is a float, exact below 2^24.  The
// vectors go by reference: a vector argument by value would change the ABI.
template <class vec, int K>
BENCH_INLINE float unordered_sum(const quadratic &q, float a, float h, uint32_t n)
{
    constexpr int W = int(sizeof(vec) / sizeof(float));
    const vec va = vec{} + a, vh = vec{} + h, step = vec{} + float(W * K);
    const vec a2 = vec{} + q.a2, a1 = vec{} + q.a1, a0 = vec{} + q.a0;
    vec index[K], acc[K];
    for (int k = 0; k < K; ++k) {
        float first[W];
        for (int e = 0; e < W; ++e) {
            first[e] = float(W * k + e) + 0.5f;
        }
        std::memcpy(&index[k], first, sizeof first);
        acc[k] = vec{};
    }
    uint32_t i = 0;
    for (; n - i >= uint32_t(W * K); i += W * K) {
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
    float sum = 0.0f;
    for (int e = 0; e < W; ++e) {
        sum = sum + total[e];
    }
    for (; i < n; ++i) {
        sum = sum + eval(q, a + (float(i) + 0.5f) * h);
    }
    return sum;
}

// One function per version: 16 vector registers for SSE2 and AVX2, 32 for
// AVX-512.  Four accumulators (eight with AVX-512) hide the latency of the
// additions; the loop is then bound by their throughput (five per vector),
// and from 2 to 16 accumulators measured alike.
float unordered_portable(const quadratic &q, float a, float h, uint32_t n)
{
    return unordered_sum<v4, 4>(q, a, h, n);
}
#ifdef BENCH_X86
__attribute__((target("avx2"))) float unordered_avx2(const quadratic &q, float a, float h,
                                                     uint32_t n)
{
    return unordered_sum<v8, 4>(q, a, h, n);
}
__attribute__((target("avx512f"))) float unordered_avx512(const quadratic &q, float a, float h,
                                                          uint32_t n)
{
    return unordered_sum<v16, 8>(q, a, h, n);
}
#endif

template <float (*sum)(const quadratic &, float, float, uint32_t)>
void unordered_floor(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    quadratic q = c.q;
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        const float h = (c.b - c.a) / float(n);
        float out = sum(q, c.a, h, n) * h;
        benchmark::DoNotOptimize(out);
    }
    set_counter(state, n);
}

// The versions of the compensated loops, their unordered floors, and
// whether the CPU has each.
struct version {
    integ_detail::isa_t isa;
    void (*floor)(benchmark::State &);
    bool available;
};

std::vector<version> versions()
{
    std::vector<version> v = {
        {integ_detail::isa_portable, unordered_floor<unordered_portable>, true}};
#ifdef BENCH_X86
    __builtin_cpu_init();
    v.push_back({integ_detail::isa_avx2, unordered_floor<unordered_avx2>,
                 __builtin_cpu_supports("avx2") != 0});
    v.push_back({integ_detail::isa_avx512, unordered_floor<unordered_avx512>,
                 __builtin_cpu_supports("avx512f") != 0});
#endif
    return v;
}

std::string floor_name(integ_detail::isa_t isa)
{
    return std::string("unordered_floor_") + integ_detail::isa_name(isa);
}

void counts(benchmark::internal::Benchmark *b)
{
    for (int64_t integrand = 0; integrand < 2; ++integrand) {
        for (int64_t n : {10, 1000, 1000000, 4194304}) {
            b->Args({n, integrand});
        }
    }
}

BENCHMARK(bm_rule<midpoint, INTEG_MIDPOINT>)->Name("midpoint")->Apply(counts);
BENCHMARK(bm_rule<trapezoid, INTEG_TRAPEZOID>)->Name("trapezoid")->Apply(counts);
BENCHMARK(bm_rule<simpson, INTEG_SIMPSON>)->Name("simpson")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_MIDPOINT, INTEG_PLAIN, true>)->Name("batch_midpoint")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_TRAPEZOID, INTEG_PLAIN, true>)->Name("batch_trapezoid")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_SIMPSON, INTEG_PLAIN, true>)->Name("batch_simpson")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_MIDPOINT, INTEG_COMPENSATED, false>)->Name("compensated_midpoint")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_TRAPEZOID, INTEG_COMPENSATED, false>)->Name("compensated_trapezoid")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_SIMPSON, INTEG_COMPENSATED, false>)->Name("compensated_simpson")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_MIDPOINT, INTEG_COMPENSATED, true>)->Name("batch_compensated_midpoint")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_TRAPEZOID, INTEG_COMPENSATED, true>)->Name("batch_compensated_trapezoid")->Apply(counts);
BENCHMARK(bm_integrate<INTEG_SIMPSON, INTEG_COMPENSATED, true>)->Name("batch_compensated_simpson")->Apply(counts);
BENCHMARK(bm_binary64_fold<INTEG_MIDPOINT>)->Name("binary64_fold_midpoint")->Apply(counts);
BENCHMARK(bm_binary64_fold<INTEG_TRAPEZOID>)->Name("binary64_fold_trapezoid")->Apply(counts);
BENCHMARK(bm_binary64_fold<INTEG_SIMPSON>)->Name("binary64_fold_simpson")->Apply(counts);
BENCHMARK(interface_floor)->Apply(counts);
BENCHMARK(arithmetic_floor)->Apply(counts);
BENCHMARK(batch_integrand_floor)->Apply(counts);

// Keeps every form's time per point, to print the ratios afterwards.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    explicit ratio_reporter(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto counter = run.counters.find("per_point");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                counter != run.counters.end()) {
                // The fastest of the repetitions, if there are several.
                const auto seen = per_point.emplace(run.benchmark_name(), counter->second.value);
                if (!seen.second && counter->second.value < seen.first->second) {
                    seen.first->second = counter->second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> per_point; // seconds
};

// One row of the summary: a form, the floor it is measured against, its goal
// at n = 10^6 and 2^22 (0 for none).
struct goal_row {
    std::string name, floor;
    double goal;
};

// The compensated batch rules' goal against the arithmetic floor depends on
// the version of the compensated loops that runs.
double batch_compensated_goal(integ_detail::isa_t isa)
{
    switch (isa) {
    case integ_detail::isa_avx512:
        return 0.25;
    case integ_detail::isa_avx2:
        return 0.35;
    default:
        return 0.80;
    }
}

std::vector<goal_row> summary_rows(integ_detail::isa_t running, const std::vector<version> &all)
{
    std::vector<goal_row> rows = {
        {"midpoint", "interface_floor", 1.10},
        {"trapezoid", "interface_floor", 1.10},
        {"simpson", "interface_floor", 1.10},
        {"arithmetic_floor", "interface_floor", 0},
        {"batch_integrand_floor", "arithmetic_floor", 0},
    };
    for (const version &v : all) {
        if (v.available) {
            rows.push_back({floor_name(v.isa), "arithmetic_floor", 0});
        }
    }
    const std::vector<goal_row> forms = {
        {"batch_midpoint", "arithmetic_floor", 1.20},
        {"batch_trapezoid", "arithmetic_floor", 1.20},
        {"batch_simpson", "arithmetic_floor", 1.20},
        {"compensated_midpoint", "interface_floor", 1.20},
        {"compensated_trapezoid", "interface_floor", 1.20},
        {"compensated_simpson", "interface_floor", 1.20},
        {"batch_compensated_midpoint", "arithmetic_floor", 0}, // its goal: in rounds, below
        {"batch_compensated_trapezoid", "arithmetic_floor", 0},
        {"batch_compensated_simpson", "arithmetic_floor", 0},
        {"binary64_fold_midpoint", "arithmetic_floor", 0},
        {"binary64_fold_trapezoid", "arithmetic_floor", 0},
        {"binary64_fold_simpson", "arithmetic_floor", 0},
    };
    rows.insert(rows.end(), forms.begin(), forms.end());
    // How close the compensated batch rules come to what the hardware does
    // with the plain arithmetic in the same vectors.
    for (const char *rule : {"midpoint", "trapezoid", "simpson"}) {
        rows.push_back({std::string("batch_compensated_") + rule, floor_name(running), 0});
    }
    // How much of it is the caller's integrand.
    for (const char *rule : {"midpoint", "trapezoid", "simpson"}) {
        rows.push_back({std::string("batch_compensated_") + rule, "batch_integrand_floor", 0});
    }
    return rows;
}

const char *const kRuleNames[] = {"midpoint", "trapezoid", "simpson"};

// Two forms of each compensated batch rule timed in pairs: they alternate
// call by call, round after round over every rule and integrand, and each
// counts by its fastest round, so that a slow spell of a shared machine
// falls on both alike.  form(k, rule, integrand) runs form k (0 or 1) once
// and returns its result; seconds[rule][integrand][k] is its fastest time,
// out[rule][integrand][k] its last result.
template <class Form>
void time_in_pairs(int rounds, Form form, double (&seconds)[3][2][2], float (&out)[3][2][2])
{
    using clock = std::chrono::steady_clock;
    const integ_rule_t rules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};
    for (auto &r : seconds) {
        for (auto &c : r) {
            c[0] = c[1] = 1e30;
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (int r = 0; r < 3; ++r) {
            for (int integrand = 0; integrand < 2; ++integrand) {
                for (int k = 0; k < 2; ++k) {
                    const int which = (round + k) % 2; // each goes first in turn
                    const auto t0 = clock::now();
                    out[r][integrand][which] = form(which, rules[r], kIntegrands[integrand]);
                    const double t = std::chrono::duration<double>(clock::now() - t0).count();
                    double &b = seconds[r][integrand][which];
                    b = t < b ? t : b;
                }
            }
        }
    }
}

void print_pairs(uint32_t n, int rounds, const char *what, const char *first, const char *second,
                 const double (&seconds)[3][2][2])
{
    std::printf("\ncompensated batch at n=%u, ns per point, timed in pairs (fastest of %d "
                "rounds):\n%s\n%-12s %-12s %9s %9s %9s\n",
                unsigned(n), rounds, what, "rule", "integrand", first, second, "ratio");
    for (int r = 0; r < 3; ++r) {
        for (int integrand = 0; integrand < 2; ++integrand) {
            const double a = seconds[r][integrand][0] / n, b = seconds[r][integrand][1] / n;
            std::printf("%-12s %-12s %9.3f %9.3f %9.3f\n", kRuleNames[r],
                        kIntegrands[integrand].name, a * 1e9, b * 1e9, a / b);
        }
    }
}

// The library's exact fold against the binary64 fold at n = 10^6.
void compare_folds(int rounds)
{
    constexpr uint32_t n = 1000000;
    double seconds[3][2][2];
    float out[3][2][2];
    time_in_pairs(
        rounds,
        [](int k, integ_rule_t rule, const integrand_case &c) {
            quadratic q = c.q;
            float v = 0;
            if (k == 0) {
                integrate_batch(rule, INTEG_COMPENSATED, f_quad_batch, &q, c.a, c.b, n, &v);
            } else {
                v = binary64_fold_batch(rule, f_quad_batch, &q, c.a, c.b, n);
            }
            return v;
        },
        seconds, out);
    print_pairs(n, rounds, "the library's exact fold against the binary64 fold it replaced",
                "exact", "binary64", seconds);
    bool agree = true;
    for (const auto &r : out) {
        for (const auto &c : r) {
            const float ulp = std::nextafter(std::fabs(c[0]), INFINITY) - std::fabs(c[0]);
            agree = agree && std::fabs(c[1] - c[0]) <= 2.0f * ulp;
        }
    }
    if (!agree) {
        std::printf("the binary64 fold disagrees with the library by more than two ulps\n");
    }
}

// The goal of the compensated batch rules, timed in interleaved rounds at
// one n: in every round, for each rule and integrand, the arithmetic floor,
// the batch integrand alone, and the compensated batch rule with the
// integrand compiled for baseline x86-64 and (on x86-64, where the running
// version is wider) for the running version's instruction set, as a caller's
// -march=native would compile it.  Each form counts by its fastest round, so
// that a slow spell of a shared machine cannot fall on one form alone.
// Returns whether the goal was met with the baseline integrand.
bool compensated_goal(integ_detail::isa_t running, uint32_t n, int rounds)
{
    integrand_batch_f wide = nullptr;
#ifdef BENCH_X86
    wide = running == integ_detail::isa_avx512 ? f_quad_batch_avx512
           : running == integ_detail::isa_avx2 ? f_quad_batch_avx2
                                               : nullptr;
#endif
    const int forms = wide != nullptr ? 4 : 3;
    const integ_rule_t rules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};
    double best[3][2][4];
    float out[3][2][4];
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
            for (int i = 0; i < 2; ++i) {
                const integrand_case &c = kIntegrands[i];
                for (int k = 0; k < forms; ++k) {
                    const int form = (round + k) % forms; // each goes first in turn
                    quadratic q = c.q;
                    float v = 0;
                    const auto t0 = clock::now();
                    if (form == 0) {
                        v = arithmetic_pass(c, n);
                    } else if (form == 1) {
                        v = integrand_pass(f_quad_batch, c, n);
                    } else {
                        integrate_batch(rules[r], INTEG_COMPENSATED, form == 2 ? f_quad_batch : wide, &q,
                                        c.a, c.b, n, &v);
                    }
                    const double t = std::chrono::duration<double>(clock::now() - t0).count();
                    best[r][i][form] = t < best[r][i][form] ? t : best[r][i][form];
                    out[r][i][form] = v;
                }
            }
        }
    }
    const double goal = batch_compensated_goal(running);
    const char *isa = integ_detail::isa_name(running);
    std::printf("\ncompensated batch against the arithmetic floor at n=%u, ns per point, fastest of %d "
                "interleaved rounds:\n%-10s %-11s %7s %9s %9s %6s",
                unsigned(n), rounds, "rule", "integrand", "floor", "integrand", "baseline", "ratio");
    if (wide != nullptr) {
        std::printf(" %9s %6s", isa, "ratio");
    }
    std::printf("   goal\n");
    bool met = true, met_wide = true, same = true;
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 2; ++i) {
            const double *t = best[r][i];
            const double ratio = t[2] / t[0];
            met = met && ratio <= goal;
            std::printf("%-10s %-11s %7.3f %9.3f %9.3f %6.3f", kRuleNames[r], kIntegrands[i].name,
                        t[0] / n * 1e9, t[1] / n * 1e9, t[2] / n * 1e9, ratio);
            if (wide != nullptr) {
                const double ratio_wide = t[3] / t[0];
                met_wide = met_wide && ratio_wide <= goal;
                same = same && std::memcmp(&out[r][i][2], &out[r][i][3], sizeof(float)) == 0;
                std::printf(" %9.3f %6.3f", t[3] / n * 1e9, ratio_wide);
            }
            std::printf("   <= %.2f\n", goal);
        }
    }
    std::printf("goal with the integrand compiled for baseline x86-64: %s\n", met ? "met" : "missed");
    if (wide != nullptr) {
        std::printf("goal with the integrand compiled for %s: %s (results: %s)\n", isa,
                    met_wide ? "met" : "missed", same ? "the same bits" : "DIFFERENT");
    }
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    const integ_detail::isa_t running = integ_detail::isa_in_use();
    const std::vector<version> all = versions();
    std::string has;
    for (const version &v : all) {
        if (v.available) {
            has += std::string(has.empty() ? "" : ", ") + integ_detail::isa_name(v.isa);
        }
    }
    const std::string ran = std::string(integ_detail::isa_name(running)) + " (this CPU has " + has +
                            "; INTEG_ISA forces one)";
    benchmark::AddCustomContext("compensated loops", ran);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (const version &v : all) {
        if (v.available) {
            benchmark::RegisterBenchmark(floor_name(v.isa).c_str(), v.floor)->Apply(counts);
        }
    }
    ratio_reporter reporter(isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::vector<goal_row> rows = summary_rows(running, all);
    const char *const ns[] = {"10", "1000", "1000000", "4194304"};
    bool met = true, checked = false;
    for (int integrand = 0; integrand < 2; ++integrand) {
        std::printf("\n%s on [%g, %g]: time per point relative to the floor\n%-28s %-23s",
                    kIntegrands[integrand].name, double(kIntegrands[integrand].a),
                    double(kIntegrands[integrand].b), "", "against");
        for (const char *n : ns) {
            std::printf(" %9s", (std::string("n=") + n).c_str());
        }
        std::printf("  goal at n=1000000, 4194304\n");
        for (const goal_row &row : rows) {
            bool row_met = true;
            std::printf("%-28s %-23s", row.name.c_str(), row.floor.c_str());
            for (const std::string n : ns) {
                const std::string args = "/" + n + "/" + std::to_string(integrand);
                const auto form = reporter.per_point.find(row.name + args);
                const auto floor = reporter.per_point.find(row.floor + args);
                if (form == reporter.per_point.end() || floor == reporter.per_point.end()) {
                    std::printf(" %9s", "-");
                    continue;
                }
                const double ratio = form->second / floor->second;
                std::printf(" %9.3f", ratio);
                if ((n == "1000000" || n == "4194304") && row.goal > 0) {
                    checked = true;
                    row_met = row_met && ratio <= row.goal;
                }
            }
            met = met && row_met;
            if (row.goal > 0) {
                std::printf("  <= %.2f%s", row.goal, row_met ? "" : " missed");
            }
            std::printf("\n");
        }
    }
    // The pairs and rounds only when the filter let their forms through at their n.
    bool folds = false, rounds_mid = false, rounds_large = false;
    for (const auto &run : reporter.per_point) {
        const std::string &name = run.first;
        const bool compensated = name.rfind("batch_compensated_", 0) == 0;
        folds = folds || ((compensated || name.rfind("binary64_fold_", 0) == 0) &&
                          name.find("/1000000/") != std::string::npos);
        rounds_mid = rounds_mid || (compensated && name.find("/1000000/") != std::string::npos);
        rounds_large = rounds_large || (compensated && name.find("/4194304/") != std::string::npos);
    }
    if (folds) {
        compare_folds(30);
    }
    if (rounds_mid) {
        checked = true;
        met = compensated_goal(running, 1000000, 100) && met;
    }
    if (rounds_large) {
        checked = true;
        met = compensated_goal(running, 4194304, 50) && met;
    }
    std::printf("\ncompensated loops: %s\n", ran.c_str());
    std::printf("goals %s\n", !checked ? "not measured (n=1000000 and 4194304 filtered out)"
                                       : met ? "met" : "missed");
    return 0;
}
