// integrate_tol's results, bit for bit, on integrands computed with float
// arithmetic and square roots alone (no math library, whose functions may
// differ from one platform to the next): one line per integrand, tolerance
// and entry point, value and error in %a; in binary32 and binary64, without
// and with breakpoints.  Not a test: CI compares its
// output between every build of .ci/matrix and every target of .ci/cross.

#include "integrate.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

namespace {

const float kInf = std::numeric_limits<float>::infinity();
// The jump of step and the pole of inv_root_distance. main passes its own c32, also 0.3f, as the
// breakpoint, so the two values must change together or the "points" lines no longer split at the
// jump.
float c_at = 0.3f;

float step(float x, void *) { return x < c_at ? 0.0f : 1.0f; }
float kink(float x, void *) { return std::fabs(x - 1.0f / 3.0f); }
float runge(float x, void *) { return 1.0f / (1.0f + 25.0f * (x * x)); }
float inv_sqrt(float x, void *) { return 1.0f / std::sqrt(x); }
// For x in [-1, 1] the square x * x is at most 1, so the root's argument never goes negative;
// wider bounds in the table would give NaN.
float circle(float x, void *) { return std::sqrt(1.0f - x * x); }
float lorentz(float x, void *) { return 1.0f / (1.0f + x * x); }
// Over 0 to 1 this integral diverges, so its lines record the status and estimate returned when
// there is no finite answer.
float reciprocal(float x, void *) { return 1.0f / x; }
float cube(float x, void *) { return x * x * x; }
float inv_root_distance(float x, void *) { return 1.0f / std::sqrt(std::fabs(x - c_at)); }
float spike(float x, void *) { return x == 0.5f ? kInf : 1.0f; }

struct integrand {
    const char *name;
    integrand_f f;
    // Either bound may be infinite, and a may exceed b: runge_reversed goes from 1 down to -3,
    // which makes its integral negative.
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

// The binary64 integrands, as above; c64 is a breakpoint where given.
const double kInf64 = std::numeric_limits<double>::infinity();
const double c64 = 0.41234567;
double step64(double x, void *) { return x < c64 ? 0.0 : 1.0; }
double kink64(double x, void *) { return std::fabs(x - c64); }
double runge64(double x, void *) { return 1.0 / (1.0 + 25.0 * (x * x)); }
double inv_sqrt64(double x, void *) { return 1.0 / std::sqrt(x); }
double lorentz64(double x, void *) { return 1.0 / (1.0 + x * x); }
double root_distance64(double x, void *) { return std::sqrt(std::fabs(x - c64)); }
double inv_root_distance64(double x, void *) { return 1.0 / std::sqrt(std::fabs(x - c64)); }
double spike64(double x, void *) { return x == 0.5 ? kInf64 : 1.0; }

struct integrand64 {
    const char *name;
    integrand64_f f;
    double a, b;
    bool at_c; // also with the breakpoint c64
};

// at_c is set on just the rows whose function uses c64. A row prints four lines (two tolerances,
// scalar and batch), or eight with at_c, so these ten rows give 4 * 8 + 6 * 4 = 56 lines.
const integrand64 kIntegrands64[] = {
    {"step", step64, 0.0, 1.0, true},
    {"kink", kink64, 0.0, 1.0, true},
    {"runge", runge64, -1.0, 1.0, false},
    {"inv_sqrt", inv_sqrt64, 0.0, 1.0, false},
    {"lorentz", lorentz64, 0.0, kInf64, false},
    {"lorentz_line", lorentz64, -kInf64, kInf64, false},
    {"root_distance", root_distance64, 0.0, 1.0, true},
    {"inv_root_distance", inv_root_distance64, 0.0, 1.0, true},
    {"spike", spike64, 0.0, 1.0, false},
    {"runge_reversed", runge64, 1.0, -3.0, false},
};

// The function as_batch forwards to. It travels through this global, not through ctx, so it has to
// be set before each batch call that needs a different integrand.
integrand_f g_scalar;
integrand64_f g_scalar64;

void as_batch64(const double *x, double *fx, uint32_t count, void *ctx)
{
    for (uint32_t i = 0; i < count; ++i) {
        fx[i] = g_scalar64(x[i], ctx);
    }
}

void print64(const char *name, double tol, const char *entry, integ_status_t st, const integ_estimate64_t &e)
{
    char value[32];
    if (std::isnan(e.value)) {
        std::snprintf(value, sizeof value, "nan");
    } else {
        std::snprintf(value, sizeof value, "%a", e.value);
    }
    // The cast makes the argument match %llu whatever type the count has on the platform. %a shows
    // every bit of the error and l1, while %g is enough for the tolerance, which is only a label.
    std::printf("%s %g %s: %d %s %a %a %llu\n", name, tol, entry, int(st), value, e.error, e.l1,
                static_cast<unsigned long long>(e.evaluations));
}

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
        // Widening a float to double is exact, so %a still shows the binary32 result: 0.1f comes
        // out as 0x1.99999ap-4.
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
            // The order in which arguments are evaluated doesn't matter here, because print takes
            // e by reference and reads it only after integrate_tol has returned. With e taken by
            // value, the copy could be made before the call.
            print(c.name, tol, "scalar", integrate_tol(c.f, nullptr, c.a, c.b, 0.0f, tol, 0, &e), e);
            g_scalar = c.f;
            print(c.name, tol, "batch", integrate_tol_batch(as_batch, nullptr, c.a, c.b, 0.0f, tol, 0, &e), e);
        }
    }
    const float c32 = 0.3f;
    for (const float tol : {1e-3f, 1e-6f}) {
        integ_estimate_t e;
        print("step at 0.3", tol, "points", integrate_tol_points(step, nullptr, 0.0f, 1.0f, &c32, 1, 0.0f, tol, 0, &e), e);
        // After the table loop g_scalar still holds runge, from the last row, so it must be set
        // again here.
        g_scalar = step;
        print("step at 0.3", tol, "points batch",
              integrate_tol_points_batch(as_batch, nullptr, 0.0f, 1.0f, &c32, 1, 0.0f, tol, 0, &e), e);
    }
    for (const integrand64 &c : kIntegrands64) {
        for (const double tol : {1e-6, 1e-10}) {
            integ_estimate64_t e;
            print64(c.name, tol, "scalar", integrate64_tol(c.f, nullptr, c.a, c.b, 0.0, tol, 0, &e), e);
            g_scalar64 = c.f;
            print64(c.name, tol, "batch", integrate64_tol_batch(as_batch64, nullptr, c.a, c.b, 0.0, tol, 0, &e), e);
            if (c.at_c) {
                print64(c.name, tol, "points",
                        integrate64_tol_points(c.f, nullptr, c.a, c.b, &c64, 1, 0.0, tol, 0, &e), e);
                // as_batch64 still forwards to c.f, set above for the plain batch call.
                print64(c.name, tol, "points batch",
                        integrate64_tol_points_batch(as_batch64, nullptr, c.a, c.b, &c64, 1, 0.0, tol, 0, &e), e);
            }
        }
    }
    // Statuses are printed and never reach the exit code, so a failed integration shows only in
    // the output.
    return 0;
}
