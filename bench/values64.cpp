// The binary64 rules' results on the quadratics of bench_rules64, for
// bench/accuracy64.py: for each n given, each integrand and each rule, the
// result of integrate64_batch with INTEG_PLAIN and with INTEG_COMPENSATED,
// as CSV with the values in C99 hexadecimal (%a), so that they read back to
// the same bits:
//   case,rule,n,plain,compensated
// Usage: values64 N...   (each N even, for Simpson)

#include "integrate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct quadratic {
    double a2, a1, a0;
};

// ((a2*x)*x + a1*x) + a0, rounded after each operation: the integrand of
// bench_rules64 and of the NumPy route in accuracy64.py.
void f_quad_batch(const double *x, double *fx, uint32_t count, void *ctx)
{
    const quadratic q = *static_cast<const quadratic *>(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        const double square = (q.a2 * x[i]) * x[i];
        const double linear = q.a1 * x[i];
        fx[i] = (square + linear) + q.a0;
    }
}

struct integrand_case {
    const char *name;
    quadratic q;
    double a, b;
};

const integrand_case kIntegrands[] = {
    {"x^2", {1.0, 0.0, 0.0}, 0.0, 1.0},
    {"-x^2+3x+50", {-1.0, 3.0, 50.0}, -3.0, 15.0},
};

const integ_rule_t kRules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};
const char *const kRuleNames[] = {"midpoint", "trapezoid", "simpson"};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: values64 N...\n");
        return 2;
    }
    std::printf("case,rule,n,plain,compensated\n");
    for (int k = 1; k < argc; ++k) {
        char *end = nullptr;
        const unsigned long long n = std::strtoull(argv[k], &end, 10);
        if (*end != '\0' || n == 0 || n % 2 != 0) {
            std::fprintf(stderr, "values64: %s is not an even count\n", argv[k]);
            return 2;
        }
        for (const integrand_case &c : kIntegrands) {
            for (int r = 0; r < 3; ++r) {
                quadratic q = c.q;
                double plain = 0, compensated = 0;
                if (integrate64_batch(kRules[r], INTEG_PLAIN, f_quad_batch, &q, c.a, c.b, n,
                                      &plain) != INTEG_OK ||
                    integrate64_batch(kRules[r], INTEG_COMPENSATED, f_quad_batch, &q, c.a, c.b, n,
                                      &compensated) != INTEG_OK) {
                    std::fprintf(stderr, "values64: refused at n = %llu\n", n);
                    return 1;
                }
                std::printf("%s,%s,%llu,%a,%a\n", c.name, kRuleNames[r], n, plain, compensated);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
