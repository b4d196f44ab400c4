// Must not compile under -Werror=unused-result: a result thrown away is
// almost always a status not looked at.  DISCARD names the call (a ctest
// per call).
#include "integrate.hpp"

int main()
{
    const auto square = [](double x) { return x * x; };
#if DISCARD == 1
    integ::integrate(INTEG_MIDPOINT, INTEG_PLAIN, square, 0.0, 1.0, 10);
#elif DISCARD == 2
    integ::integrate_partial(INTEG_MIDPOINT, square, 0.0, 1.0, 10, 0, 1);
#elif DISCARD == 3
    integ_partial64_t p = {}, q = {};
    integ::merge(p, q);
#elif DISCARD == 4
    const integ_partial64_t p = {};
    integ::partial_result(p);
#elif DISCARD == 5
    integ::integrate_tol(square, 0.0, 1.0, 0.0, 1e-9);
#elif DISCARD == 6
    integ::integrate_tol(square, 0.0, 1.0, {0.5}, 0.0, 1e-9);
#endif
    (void)square;
    return 0;
}
