// What a call of each rule costs, per integrand call, against two floors:
//
// - interface floor: the least any implementation of this callback interface
//   must do: call the integrand through a function pointer the optimiser cannot
//   see through, add its value to a running sum and step the abscissa;
// - arithmetic floor: the same strictly ordered float loop with the integrand
//   inlined, i.e. the cost of the arithmetic alone.
//
// After the runs it prints each rule's time relative to the interface floor.
// Usage: bench_rules [Google Benchmark flags]

#include "integrate.h"

#include <benchmark/benchmark.h>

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

// The driver's integrand: ((a2*x)*x + a1*x) + a0.
float f_quad(float x, void *ctx)
{
    const quadratic *q = static_cast<const quadratic *>(ctx);
    const float square = (q->a2 * x) * x;
    const float linear = q->a1 * x;
    const float sum = square + linear;
    return sum + q->a0;
}

quadratic g_q = {1.0f, 0.0f, 0.0f};
const float kA = 0.0f, kB = 1.0f;

void set_counter(benchmark::State &state, uint64_t calls_per_iteration)
{
    state.counters["per_call"] = benchmark::Counter(
        double(calls_per_iteration), benchmark::Counter::kIsIterationInvariantRate |
                                         benchmark::Counter::kInvert);
}

template <integ_status_t (*rule)(integrand_f, void *, float, float, uint32_t, float *)>
void bm_rule(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    for (auto _ : state) {
        float out;
        rule(f_quad, &g_q, kA, kB, n, &out);
        benchmark::DoNotOptimize(out);
    }
    set_counter(state, rule == midpoint ? n : uint64_t{n} + 1);
}

void interface_floor(benchmark::State &state)
{
    const uint32_t n = uint32_t(state.range(0));
    integrand_f f = f_quad;
    void *ctx = &g_q;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f); // from here on the target is unknown
        const float h = (kB - kA) / float(n);
        float sum = 0.0f;
        float x = kA;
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
    quadratic q = g_q;
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        const float h = (kB - kA) / float(n);
        float sum = 0.0f;
        float x = kA;
        for (uint32_t i = 0; i < n; ++i) {
            sum = sum + f_quad(x, &q);
            x = x + h;
        }
        benchmark::DoNotOptimize(sum);
    }
    set_counter(state, n);
}

#define COUNTS Arg(10)->Arg(1000)->Arg(1000000)
BENCHMARK(bm_rule<midpoint>)->Name("midpoint")->COUNTS;
BENCHMARK(bm_rule<trapezoid>)->Name("trapezoid")->COUNTS;
BENCHMARK(bm_rule<simpson>)->Name("simpson")->COUNTS;
BENCHMARK(interface_floor)->COUNTS;
BENCHMARK(arithmetic_floor)->COUNTS;

// Keeps every run's time per integrand call, to print the ratios afterwards.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    explicit ratio_reporter(bool color)
        : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular)
    {
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto counter = run.counters.find("per_call");
            if (run.run_type == Run::RT_Iteration && counter != run.counters.end()) {
                per_call[run.benchmark_name()] = counter->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> per_call; // seconds
};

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

    const double goal = 1.10;
    const char *const counts[] = {"10", "1000", "1000000"};
    std::printf("\nTime per integrand call relative to the interface floor"
                " (goal: every rule <= %.2f at n=1000000)\n%-18s", goal, "");
    for (const char *n : counts) {
        std::printf(" %10s", (std::string("n=") + n).c_str());
    }
    std::printf("\n");
    bool met = true;
    for (const std::string name : {"midpoint", "trapezoid", "simpson", "arithmetic_floor"}) {
        std::printf("%-18s", name.c_str());
        for (const std::string n : counts) {
            const auto rule = reporter.per_call.find(name + "/" + n);
            const auto floor = reporter.per_call.find("interface_floor/" + n);
            if (rule == reporter.per_call.end() || floor == reporter.per_call.end()) {
                std::printf(" %10s", "-");
                continue;
            }
            const double ratio = rule->second / floor->second;
            std::printf(" %10.3f", ratio);
            if (n == "1000000" && name != "arithmetic_floor" && ratio > goal) {
                met = false;
            }
        }
        std::printf("\n");
    }
    std::printf("goal %s\n", met ? "met" : "missed");
    return 0;
}
