// Convergence of the three rules on the four demonstration quadratics: for
// n = 2, 4, ..., 2^24 prints, as CSV on standard output, the signed error
// value - exact of each rule, computed in single precision, in the plain and
// in the compensated arithmetic.  "%.9g" prints every float so that it reads
// back to the same bits.
//
//   case,n,midpoint_err,trapezoid_err,simpson_err,
//   midpoint_compensated_err,trapezoid_compensated_err,simpson_compensated_err

#include "integrate.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {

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

} // namespace

int main()
{
    std::printf("case,n,midpoint_err,trapezoid_err,simpson_err,midpoint_compensated_err,"
                "trapezoid_compensated_err,simpson_compensated_err\n");
    const integ_rule_t rules[] = {INTEG_MIDPOINT, INTEG_TRAPEZOID, INTEG_SIMPSON};
    for (const demo &c : kCases) {
        quadratic q = c.q;
        for (uint32_t n = 2; n <= (1u << 24); n *= 2) {
            std::printf("%s,%u", c.label, unsigned(n));
            for (const integ_arith_t arith : {INTEG_PLAIN, INTEG_COMPENSATED}) {
                for (const integ_rule_t rule : rules) {
                    float r = 0.0f;
                    if (integrate(rule, arith, eval, &q, c.a, c.b, n, &r) != INTEG_OK) {
                        std::fprintf(stderr, "convergence: %s refused at n=%u\n", c.label, unsigned(n));
                        return 1;
                    }
                    const float err = r - c.exact;
                    std::printf(",%.9g", double(err));
                }
            }
            std::printf("\n");
        }
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
