// integrate_tol's results, bit for bit, on integrands computed with float
// arithmetic and square roots alone (no math library, whose functions may
// differ from one platform to the next): one line per integrand, tolerance
// and entry point, value and error in %a.  Not a test: CI compares its
// output between every build of .ci/matrix and every target of .ci/cross.

#include "integrate.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

namespace {

const float kInf = std::numeric_limits<float>::infinity();
float c_at = 0.3f;

float step(float x, void *) { return x < c_at ? 0.0f : 1.0f; }
float kink(float x, void *) { return std::fabs(x - 1.0f / 3.0f); }
float runge(float x, void *) { return 1.0f / (1.0f + 25.0f * (x * x)); }
float inv_sqrt(float x, void *) { return 1.0f / std::sqrt(x); }
float circle(float x, void *) { return std::sqrt(1.0f - x * x); }
float lorentz(float x, void *) { return 1.0f / (1.0f + x * x); }
float reciprocal(float x, void *) { return 1.0f / x; }
float cube(float x, void *) { return x * x * x; }
float inv_root_distance(float x, void *) { return 1.0f / std::sqrt(std::fabs(x - c_at)); }
float spike(float x, void *) { return x == 0.5f ? kInf : 1.0f; }

struct integrand {
    const char *name;
    integrand_f f;
    float a, b;
};

const integrand kIntegrands[] = {
    {"step", step, 0.0f, 1.0f},          {"kink", kink, 0.0f, 1.0f},
    {"runge", runge, -1.0f, 1.0f},       {"inv_sqrt", inv_sqrt, 0.0f, 1.0f},
    {"circle", circle, -1.0f, 1.0f},     {"lorentz", lorentz, 0.0f, kInf},
    {"lorentz_line", lorentz, -kInf, kInf}, {"reciprocal", reciprocal, 0.0f, 1.0f},
    {"cube", cube, -1.0f, 1.0f},         {"inv_root_distance", inv_root_distance, 0.0f, 1.0f},
    {"spike", spike, 0.0f, 1.0f},        {"runge_reversed", runge, 1.0f, -3.0f},
};

integrand_f g_scalar;

void as_batch(const float *x, float *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = g_scalar(x[i], ctx);
    }
}

void print(const char *name, float tol, const char *entry, integ_status_t st, const integ_estimate_t &e)
{
    // A NaN's sign and payload are the processor's: printed as "nan".
    char value[32];
    if (std::isnan(e.value)) {
        std::snprintf(value, sizeof value, "nan");
    } else {
        std::snprintf(value, sizeof value, "%a", double(e.value));
    }
    std::printf("%s %g %s: %d %s %a %u\n", name, double(tol), entry, int(st), value, double(e.error),
                unsigned(e.evaluations));
}

} // namespace

int main()
{
    for (const integrand &c : kIntegrands) {
        for (const float tol : {1e-3f, 1e-6f}) {
            integ_estimate_t e;
            print(c.name, tol, "scalar", integrate_tol(c.f, nullptr, c.a, c.b, 0.0f, tol, 0, &e), e);
            g_scalar = c.f;
            print(c.name, tol, "batch", integrate_tol_batch(as_batch, nullptr, c.a, c.b, 0.0f, tol, 0, &e), e);
        }
    }
    return 0;
}
