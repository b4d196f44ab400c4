/* The public header as a C11 program sees it: it compiles cleanly under
 * -std=c11 -pedantic, the library links without any C++ runtime call, and the
 * library linked reports the header's version. */
#include "integrate.h"

#include <stdio.h>
#include <string.h>

static float square(float x, void *ctx)
{
    (void)ctx;
    return x * x;
}

int main(void)
{
    float out = -1.0f;
    int failures = 0;

    /* Simpson is exact for x^2 on [0, 1] with n = 2 up to the rounding of
     * h / 3: (0 + 4 * 0.25 + 1) * (0.5f / 3) = 2 * (float nearest 1/6), which
     * is the float nearest 1/3.  ISO C may evaluate 1.0f / 3.0f in double
     * (FLT_EVAL_METHOD 1 on s390x); the assignment rounds it to float. */
    const float third = 1.0f / 3.0f;
    if (simpson(square, NULL, 0.0f, 1.0f, 2, &out) != INTEG_OK || out != third) {
        fprintf(stderr, "simpson: got %.9g\n", (double)out);
        ++failures;
    }
    if (midpoint(square, NULL, 1.0f, 0.0f, 4, &out) != INTEG_ERR_BAD_ARGS) {
        fprintf(stderr, "midpoint accepted a reversed interval\n");
        ++failures;
    }
    if (trapezoid(NULL, NULL, 0.0f, 1.0f, 4, &out) != INTEG_ERR_BAD_ARGS) {
        fprintf(stderr, "trapezoid accepted a null integrand\n");
        ++failures;
    }
    if (simpson(square, NULL, 0.0f, 1.0f, 3, &out) != INTEG_ERR_N_EVEN_REQUIRED) {
        fprintf(stderr, "simpson accepted an odd count\n");
        ++failures;
    }
    /* integrate_tol links without libm or a C++ runtime: x^2 on [0, 1] to
     * 1e-6, whose error must cover the distance to 1/3. */
    {
        integ_estimate_t e;
        const integ_status_t st = integrate_tol(square, NULL, 0.0f, 1.0f, 0.0f, 1e-6f, 0, &e);
        const double off = (double)e.value - 1.0 / 3.0;
        if (st != INTEG_OK || off > (double)e.error || -off > (double)e.error) {
            fprintf(stderr, "integrate_tol: %s, %.9g +- %g\n", integ_status_str(st), (double)e.value,
                    (double)e.error);
            ++failures;
        }
    }
    /* The library linked must be the one this header describes. */
    char expected[32];
    snprintf(expected, sizeof expected, "%d.%d.%d", INTEG_VERSION_MAJOR, INTEG_VERSION_MINOR,
             INTEG_VERSION_PATCH);
    if (strcmp(integ_version(), expected) != 0) {
        fprintf(stderr, "integ_version() is %s, the header says %s\n", integ_version(), expected);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
