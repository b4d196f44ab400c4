// integrate_tol on the battery of tests/battery.h, as CSV on stdout.
//
//   tolerance_battery [--cases]
//
// Every fixed integrand and the three families (100 lambdas each) at relative
// tolerances 1e-3, 1e-4, 1e-5, 1e-6 and 1e-9, abs_tol 0, the default budget.
// Columns: integrand,tolerance,status,evaluations,value,error,true_error,met,honest
// with met = (status is INTEG_OK), honest = (true_error <= error), both 0 or 1,
// and true_error = |value - integral| in binary64.  Names are quoted (they
// hold commas).
//
// A family gives one aggregate row per tolerance: integrand is the family's
// name, status "100 cases", evaluations the median, value empty, error and
// true_error the largest over the lambdas, met and honest the counts of cases.
// With --cases it gives instead one row per (family, lambda, tolerance), named
// "NAME, lambda=L" (L printed %.9g), with the fixed integrands' columns.
// Not a test: it only measures.

#include "battery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const float kTolerances[] = {1e-3f, 1e-4f, 1e-5f, 1e-6f, 1e-9f};
const char *const kTolNames[] = {"1e-03", "1e-04", "1e-05", "1e-06", "1e-09"};
constexpr int kLambdas = 100;

struct run {
    integ_status_t status;
    integ_estimate_t e;
    double true_error;
    bool met() const { return status == INTEG_OK; }
    bool honest() const { return true_error <= double(e.error); }
};

run integrate_to(integrand_f f, void *ctx, float a, float b, double integral, float tol)
{
    run r{};
    r.status = integrate_tol(f, ctx, a, b, 0.0f, tol, 0, &r.e);
    r.true_error = std::fabs(double(r.e.value) - integral);
    return r;
}

void print_status(integ_status_t s)
{
    if (s == INTEG_OK)
        std::fputs("ok", stdout);
    else if (s == INTEG_TOL_NOT_MET)
        std::fputs("not met", stdout);
    else
        std::printf("%d", int(s));
}

void print_row(const char *name, int t, const run &r)
{
    std::printf("\"%s\",%s,", name, kTolNames[t]);
    print_status(r.status);
    std::printf(",%u,%.9g,%.9g,%.17g,%d,%d\n", unsigned(r.e.evaluations), double(r.e.value),
                double(r.e.error), r.true_error, int(r.met()), int(r.honest()));
}

} // namespace

int main(int argc, char **argv)
{
    bool cases = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cases") == 0) {
            cases = true;
        } else {
            std::fprintf(stderr, "usage: %s [--cases]\n", argv[0]);
            return 2;
        }
    }

    std::puts("integrand,tolerance,status,evaluations,value,error,true_error,met,honest");
    for (const auto &c : battery::kFixed)
        for (int t = 0; t < 5; ++t)
            print_row(c.name, t, integrate_to(c.f, nullptr, c.a, c.b, c.integral, kTolerances[t]));

    for (const auto &fam : battery::kFamilies) {
        for (int t = 0; t < 5; ++t) {
            std::vector<uint32_t> evals;
            double max_error = 0, max_true = 0;
            int met = 0, honest = 0;
            for (int k = 0; k < kLambdas; ++k) {
                float lambda = battery::lambda(k);
                const run r =
                    integrate_to(fam.f, &lambda, 0.0f, 1.0f, fam.integral(lambda), kTolerances[t]);
                if (cases) {
                    char name[96];
                    std::snprintf(name, sizeof name, "%s, lambda=%.9g", fam.name, double(lambda));
                    print_row(name, t, r);
                }
                evals.push_back(r.e.evaluations);
                max_error = std::max(max_error, double(r.e.error));
                max_true = std::max(max_true, r.true_error);
                met += r.met();
                honest += r.honest();
            }
            if (cases)
                continue;
            std::sort(evals.begin(), evals.end());
            const double median = (evals[kLambdas / 2 - 1] + evals[kLambdas / 2]) / 2.0;
            std::printf("\"%s\",%s,%d cases,%g,,%.9g,%.17g,%d,%d\n", fam.name, kTolNames[t],
                        kLambdas, median, max_error, max_true, met, honest);
        }
    }
    return 0;
}
