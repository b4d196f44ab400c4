// Must not compile: one bound is a float and the other a double, so no format
// is chosen, and the header says so in words (a ctest checks the message).
// The integrand is generic, so that the bounds are the only fault.
#include "integrate.hpp"

int main()
{
    const auto square = [](auto x) { return x * x; };
    return integ::integrate(INTEG_MIDPOINT, INTEG_PLAIN, square, 0.0f, 1.0, 10) ? 0 : 1;
}
