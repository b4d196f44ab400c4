// Convergence of the three rules, for n = 2, 4, ..., 2^24, in the plain and
// in the compensated arithmetic, printed as CSV on standard output.
//
// `convergence`: the four demonstration quadratics, each error the signed
// float difference value - exact, printed with "%.9g" so that it reads back to
// the same bits:
//
//   case,n,midpoint_err,trapezoid_err,simpson_err,
//   midpoint_compensated_err,trapezoid_compensated_err,simpson_compensated_err
//
// `convergence smooth`: e^x on [0, 1] and 1/(1 + 25 x^2) on [-1, 1], each
// error value - nearest in ulp of nearest, the float nearest the exact
// integral (so a correctly rounded result shows 0), computed exactly in
// double:
//
//   case,n,midpoint_ulp,trapezoid_ulp,simpson_ulp,
//   midpoint_compensated_ulp,trapezoid_compensated_ulp,simpson_compensated_ulp

#include "integrate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

const integ_rule_t kRules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};

// Integrates f over [a, b] with every rule and arithmetic; false if refused.
bool integrate_all(integrand_f f, void *ctx, float a, float b, uint32_t n, float (&r)[6])
{
    int k = 0;
    for (const integ_arith_t arith : {INTEG_PLAIN, INTEG_COMPENSATED}) {
        for (const integ_rule_t rule : kRules) {
            if (integrate(rule, arith, f, ctx, a, b, n, &r[k++]) != INTEG_OK)
                return false;
        }
    }
    return true;
}

struct quadratic {
    float a2, a1, a0;
};

// ((a2*x)*x + a1*x) + a0, rounded after each operation.
float eval(float x, void *ctx)
{
    const quadratic *q = static_cast<const quadratic *>(ctx);
    const float square = (q->a2 * x) * x;
    const float linear = q->a1 * x;
    const float sum = square + linear;
    return sum + q->a0;
}

struct demo {
    const char *label;
    quadratic q;
    float a, b, exact;
};

const demo kCases[] = {
    {"x^2", {1.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f / 3.0f},
    {"-x^2+3x+50", {-1.0f, 3.0f, 50.0f}, -3.0f, 15.0f, 90.0f},
    {"-9x^2+3x-100", {-9.0f, 3.0f, -100.0f}, 12.0f, 15.0f, -5119.5f},
    {"6x^2-10x", {6.0f, -10.0f, 0.0f}, -50.0f, -5.0f, 262125.0f},
};

int quadratics()
{
    std::printf("case,n,midpoint_err,trapezoid_err,simpson_err,midpoint_compensated_err,"
                "trapezoid_compensated_err,simpson_compensated_err\n");
    for (const demo &c : kCases) {
        quadratic q = c.q;
        for (uint32_t n = 2; n <= (1u << 24); n *= 2) {
            float r[6];
            if (!integrate_all(eval, &q, c.a, c.b, n, r)) {
                std::fprintf(stderr, "convergence: %s refused at n=%u\n", c.label, unsigned(n));
                return 1;
            }
            std::printf("%s,%u", c.label, unsigned(n));
            for (const float v : r)
                std::printf(",%.9g", double(v - c.exact));
            std::printf("\n");
        }
    }
    return 0;
}

float exp_f(float x, void *)
{
    return std::exp(x); // expf
}

float runge(float x, void *)
{
    return 1.0f / (1.0f + 25.0f * (x * x));
}

struct smooth_case {
    const char *label;
    integrand_f f;
    float a, b;
    double exact;
};

const smooth_case kSmooth[] = {
    {"e^x", exp_f, 0.0f, 1.0f, 1.718281828459045},           // e - 1
    {"1/(1+25x^2)", runge, -1.0f, 1.0f, 0.5493603067780064}, // 0.4 atan 5
};

int smooth()
{
    std::printf("case,n,midpoint_ulp,trapezoid_ulp,simpson_ulp,midpoint_compensated_ulp,"
                "trapezoid_compensated_ulp,simpson_compensated_ulp\n");
    for (const smooth_case &c : kSmooth) {
        const float nearest = float(c.exact);
        const double ulp = std::ldexp(1.0, std::ilogb(nearest) - 23);
        for (uint32_t n = 2; n <= (1u << 24); n *= 2) {
            float r[6];
            if (!integrate_all(c.f, nullptr, c.a, c.b, n, r)) {
                std::fprintf(stderr, "convergence: %s refused at n=%u\n", c.label, unsigned(n));
                return 1;
            }
            std::printf("%s,%u", c.label, unsigned(n));
            // A difference of two floats, and a division by a power of two, are exact.
            for (const float v : r)
                std::printf(",%.17g", (double(v) - double(nearest)) / ulp);
            std::printf("\n");
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int status;
    if (argc == 1)
        status = quadratics();
    else if (argc == 2 && std::strcmp(argv[1], "smooth") == 0)
        status = smooth();
    else {
        std::fprintf(stderr, "usage: convergence [smooth]\n");
        return 2;
    }
    if (status != 0)
        return status;
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
