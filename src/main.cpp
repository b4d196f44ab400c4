// quad_compare: integrates four fixed quadratics with the midpoint, trapezoid
// and Simpson rules and prints, for each, the exact integral and every rule's
// result and absolute error.  It reads nothing and ignores its arguments.
//
// Exit status: 0 when the report was written; 1, with one line on standard
// error, when standard output could not take it.

#include "integrate.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// A named namespace: glibc's <sys/types.h> already declares ::quad_t, so the
// driver's record keeps its name only in a scope of its own.
namespace driver {

// The quadratic a2*x^2 + a1*x + a0.
struct quad_t {
    float a2;
    float a1;
    float a0;
};

// ctx points at a quad_t.  Evaluated as ((a2*x)*x + a1*x) + a0, each
// operation rounded to float in that order.
static float f_quad(float x, void *ctx)
{
    const quad_t *q = static_cast<const quad_t *>(ctx);
    const float square = (q->a2 * x) * x;
    const float linear = q->a1 * x;
    const float sum = square + linear;
    return sum + q->a0;
}

// Runs the three rules on one case and prints its block.  A refused rule leaves
// its result at +0, which is then printed with the error |exact|.
static void run_one(const char *name, integrand_f f, void *ctx, float a, float b, float exact,
                    uint32_t n)
{
    float r = +0.0f;
    float t = +0.0f;
    float s = +0.0f;
    midpoint(f, ctx, a, b, n, &r);
    trapezoid(f, ctx, a, b, n, &t);
    const integ_status_t stS = simpson(f, ctx, a, b, n, &s);

    // Each error is rounded to float before its absolute value is taken; every
    // float widens exactly to double for printing.
    std::printf("\n%s on [%.6f, %.6f], n=%u\n", name, static_cast<double>(a),
                static_cast<double>(b), static_cast<unsigned>(n));
    std::printf("Exact:      %.9f\n", static_cast<double>(exact));
    std::printf("Midpoint:   %.9f  err=%.9f\n", static_cast<double>(r),
                static_cast<double>(std::fabs(r - exact)));
    std::printf("Trapezoid:  %.9f  err=%.9f\n", static_cast<double>(t),
                static_cast<double>(std::fabs(t - exact)));
    if (stS == INTEG_OK) {
        std::printf("Simpson:    %.9f  err=%.9f\n", static_cast<double>(s),
                    static_cast<double>(std::fabs(s - exact)));
    } else {
        std::printf("Simpson:    not computed (n must be even)\n");
    }
}

} // namespace driver

int main()
{
    const driver::quad_t q = {1.0f, 0.0f, 0.0f};
    const driver::quad_t q2 = {-1.0f, 3.0f, 50.0f};
    const driver::quad_t q3 = {-9.0f, 3.0f, -100.0f};
    const driver::quad_t q4 = {6.0f, -10.0f, 0.0f};

    // The exact integrals are constants; the first is the float nearest 1/3.
    driver::run_one("x^2", driver::f_quad, const_cast<driver::quad_t *>(&q), 0.0f, 1.0f,
                    1.0f / 3.0f, 10);
    driver::run_one("-x^2+3x+50", driver::f_quad, const_cast<driver::quad_t *>(&q2), -3.0f, 15.0f,
                    90.0f, 22);
    driver::run_one("-9x^2+3x-100", driver::f_quad, const_cast<driver::quad_t *>(&q3), 12.0f,
                    15.0f, -5119.5f, 2);
    driver::run_one("6x^2-10x", driver::f_quad, const_cast<driver::quad_t *>(&q4), -50.0f, -5.0f,
                    262125.0f, 6);

    // A report that could not be written must not pass for success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "quad_compare: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
