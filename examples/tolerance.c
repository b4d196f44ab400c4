/* The everyday call: the integral of f to a tolerance, with an error that
 * covers the true one.  Prints, for three integrals, the status, the value,
 * the error estimate and the number of evaluations.
 *
 *   tolerance
 */
#include "integrate.h"

#include <math.h>
#include <stdio.h>

/* exp(-x^2): its integral over the whole line is sqrt(pi). */
static float gaussian(float x, void *ctx)
{
    (void)ctx;
    return expf(-(x * x));
}

/* x^-1/2, infinite at 0: the integral over [0, 1] is 2.  The library never
 * evaluates f at a bound. */
static float inverse_root(float x, void *ctx)
{
    (void)ctx;
    return 1.0f / sqrtf(x);
}

/* A step at *(float *)ctx: 0 before, 1 after. */
static float step(float x, void *ctx)
{
    return x < *(const float *)ctx ? 0.0f : 1.0f;
}

static int report(const char *what, integ_status_t status, const integ_estimate_t *e)
{
    if (status < 0) {
        fprintf(stderr, "%s: refused (%d)\n", what, (int)status);
        return 1;
    }
    printf("%-28s %-8s %.7f +- %.1e (%u evaluations)\n", what,
           status == INTEG_OK ? "ok" : "not met", (double)e->value, (double)e->error,
           (unsigned)e->evaluations);
    return 0;
}

int main(void)
{
    integ_estimate_t e;
    int failures = 0;
    float at = 0.3f;

    /* Relative tolerance 1e-6, the default budget. */
    failures += report("exp(-x^2) over the line",
                       integrate_tol(gaussian, NULL, -INFINITY, INFINITY, 0.0f, 1e-6f, 0, &e), &e);
    failures += report("x^-1/2 over [0, 1]",
                       integrate_tol(inverse_root, NULL, 0.0f, 1.0f, 0.0f, 1e-6f, 0, &e), &e);
    /* A step cannot be resolved below the float grid: asked for 1e-9, the
     * answer is "not met", with an error that still covers the truth. */
    failures += report("step at 0.3 over [0, 1]",
                       integrate_tol(step, &at, 0.0f, 1.0f, 0.0f, 1e-9f, 0, &e), &e);
    return failures == 0 ? 0 : 1;
}
