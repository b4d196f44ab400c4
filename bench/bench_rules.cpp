// What a call of each rule costs, per integrand point, against two floors:
//
// - interface floor: the least any implementation of the scalar callback
//   interface must do: call the integrand through a function pointer the
//   optimiser cannot see through, add its value to a running sum and step the
//   abscissa;
// - arithmetic floor: the same strictly ordered float loop with the integrand
//   inlined, i.e. the cost of the plain arithmetic alone.
//
// Each is measured on two integrands, x^2 on [0, 1] and -x^2+3x+50 on
// [-3, 15].  The batch integrand is a plain loop over the block, compiled as
// this file is.  After the runs it prints each form's time relative to the
// floor its goal is stated against, and whether the goals are met.  Then
// it times the compensated batch rules at n = 10^6 in pairs with the path
// they replaced, which folded eight TwoSum lanes into binary64 every 4096
// points (binary64_fold.cpp: the same abscissae, blocks, batch calls and
// TwoSum, but for the lanes and the fold); that path also has rows of its
// own in the table.
// With --benchmark_repetitions each form counts by its fastest repetition;
// on a shared machine --benchmark_enable_random_interleaving=true spreads
// the noise over all of them.
// Usage: bench_rules [Google Benchmark flags]

#include "binary64_fold.h"
#include "integrate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct quadratic {
    float a2, a1, a0;
};

// ((a2*x)*x + a1*x) + a0, rounded after each operation.
inline float eval(const quadratic &q, float x)
{
    const float square = (q.a2 * x) * x;
    const float linear = q.a1 * x;
    const float sum = square + linear;
    return sum + q.a0;
}

float f_quad(float x, void *ctx) { return eval(*static_cast<const quadratic *>(ctx), x); }

void f_quad_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    const quadratic q = *static_cast<const quadratic *>(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = eval(q, x[i]);
    }
}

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

void interface_floor(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    quadratic q = c.q;
    integrand_f f = f_quad;
    void *ctx = &q;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f); // from here on the target is unknown
        const float h = (c.b - c.a) / float(n);
        float sum = 0.0f;
        float x = c.a;
        for (uint32_t i = 0; i < n; ++i) {
            sum = sum + f(x, ctx);
            x = x + h;
        }
        benchmark::DoNotOptimize(sum);
    }
    set_counter(state, n);
}

void arithmetic_floor(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    const integrand_case &c = kIntegrands[state.range(1)];
    quadratic q = c.q;
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        const float h = (c.b - c.a) / float(n);
        float sum = 0.0f;
        float x = c.a;
        for (uint32_t i = 0; i < n; ++i) {
            sum = sum + eval(q, x);
            x = x + h;
        }
        benchmark::DoNotOptimize(sum);
    }
    set_counter(state, n);
}

void counts(benchmark::internal::Benchmark *b)
{
    for (int64_t integrand = 0; integrand < 2; ++integrand) {
        for (int64_t n : {10, 1000, 1000000}) {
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
// at n = 10^6 (0 for none).
struct goal_row {
    const char *name;
    const char *floor;
    double goal;
};

const goal_row kRows[] = {
    {"midpoint", "interface_floor", 1.10},
    {"trapezoid", "interface_floor", 1.10},
    {"simpson", "interface_floor", 1.10},
    {"arithmetic_floor", "interface_floor", 0},
    {"batch_midpoint", "arithmetic_floor", 1.20},
    {"batch_trapezoid", "arithmetic_floor", 1.20},
    {"batch_simpson", "arithmetic_floor", 1.20},
    {"compensated_midpoint", "interface_floor", 1.20},
    {"compensated_trapezoid", "interface_floor", 1.20},
    {"compensated_simpson", "interface_floor", 1.20},
    {"batch_compensated_midpoint", "arithmetic_floor", 0.80},
    {"batch_compensated_trapezoid", "arithmetic_floor", 0.80},
    {"batch_compensated_simpson", "arithmetic_floor", 0.80},
    {"binary64_fold_midpoint", "arithmetic_floor", 0},
    {"binary64_fold_trapezoid", "arithmetic_floor", 0},
    {"binary64_fold_simpson", "arithmetic_floor", 0},
};

// The library's exact fold against the binary64 fold at n = 10^6, timed in
// pairs: the two alternate call by call, round after round over every rule
// and integrand, and each counts by its fastest round, so that a slow spell
// of a shared machine falls on both alike.
void compare_folds(int rounds)
{
    using clock = std::chrono::steady_clock;
    const uint32_t n = 1000000;
    const integ_rule_t rules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};
    double best[3][2][2]; // rule, integrand, library or binary64 fold
    for (auto &r : best) {
        for (auto &c : r) {
            c[0] = c[1] = 1e30;
        }
    }
    bool agree = true;
    for (int round = 0; round < rounds; ++round) {
        for (int r = 0; r < 3; ++r) {
            for (int integrand = 0; integrand < 2; ++integrand) {
                const integrand_case &c = kIntegrands[integrand];
                quadratic q = c.q;
                float out[2];
                for (int k = 0; k < 2; ++k) {
                    const int form = (round + k) % 2; // each goes first in turn
                    const auto t0 = clock::now();
                    if (form == 0) {
                        integrate_batch(rules[r], INTEG_COMPENSATED, f_quad_batch, &q, c.a, c.b, n,
                                        &out[0]);
                    } else {
                        out[1] = binary64_fold_batch(rules[r], f_quad_batch, &q, c.a, c.b, n);
                    }
                    const double t = std::chrono::duration<double>(clock::now() - t0).count();
                    double &b = best[r][integrand][form];
                    b = t < b ? t : b;
                }
                const float ulp = std::nextafter(std::fabs(out[0]), INFINITY) - std::fabs(out[0]);
                agree = agree && std::fabs(out[1] - out[0]) <= 2.0f * ulp;
            }
        }
    }
    std::printf("\ncompensated batch at n=1000000, ns per point, timed in pairs (fastest of %d "
                "rounds):\nthe library's exact fold against the binary64 fold it replaced\n"
                "%-12s %-12s %9s %9s %9s\n",
                rounds, "rule", "integrand", "exact", "binary64", "ratio");
    const char *const names[] = {"midpoint", "trapezoid", "simpson"};
    for (int r = 0; r < 3; ++r) {
        for (int integrand = 0; integrand < 2; ++integrand) {
            const double now = best[r][integrand][0] / n, then = best[r][integrand][1] / n;
            std::printf("%-12s %-12s %9.3f %9.3f %9.3f\n", names[r], kIntegrands[integrand].name,
                        now * 1e9, then * 1e9, now / then);
        }
    }
    if (!agree) {
        std::printf("the binary64 fold disagrees with the library by more than two ulps\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ratio_reporter reporter(isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool met = true;
    for (int integrand = 0; integrand < 2; ++integrand) {
        std::printf("\n%s on [%g, %g]: time per point relative to the floor\n%-28s %-17s",
                    kIntegrands[integrand].name, double(kIntegrands[integrand].a),
                    double(kIntegrands[integrand].b), "", "against");
        const char *const ns[] = {"10", "1000", "1000000"};
        for (const char *n : ns) {
            std::printf(" %9s", (std::string("n=") + n).c_str());
        }
        std::printf("  goal at n=1000000\n");
        for (const goal_row &row : kRows) {
            std::printf("%-28s %-17s", row.name, row.floor);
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
                if (n == "1000000" && row.goal > 0 && ratio > row.goal) {
                    met = false;
                }
            }
            if (row.goal > 0) {
                std::printf("  <= %.2f", row.goal);
            }
            std::printf("\n");
        }
    }
    std::printf("goals %s\n", met ? "met" : "missed");

    // The pairs only when the filter let either form through at n = 10^6.
    bool folds = false;
    for (const auto &run : reporter.per_point) {
        const std::string &name = run.first;
        folds = folds || ((name.rfind("batch_compensated_", 0) == 0 ||
                           name.rfind("binary64_fold_", 0) == 0) &&
                          name.find("/1000000/") != std::string::npos);
    }
    if (folds) {
        compare_folds(30);
    }
    return 0;
}
